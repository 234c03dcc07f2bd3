// The receive poll's rules that need no window: feeding a block of received bytes to the
// frame parser, the answers Kelvaro gives on the wired bus in a meter's place and the line
// of the stick's listening log. The reply wait is in session/reply_wait.h.
#pragma once

#include <cstdint>
#include <string>

inline constexpr int kPollReadMax = 256;  // bytes taken from the link per read

// Feeds the block to MBUS_parse_byte while it accepts bytes; returns the last result and,
// in `consumed`, how many bytes the parser took. With reset_on_rejected_first a rejected
// first byte resets the parser (the rest is dropped).
uint8_t feed_block(const uint8_t* bytes, int n, bool reset_on_rejected_first, int* consumed = nullptr);

// True while the parser holds the start of a frame that later bytes may complete.
bool frame_in_progress();

// True when the result ends a frame or an acknowledgement: bytes after it in the same block
// begin the next frame and are fed on, so two replies read in one tick are both handled.
bool ends_frame(uint8_t result);

// What Kelvaro answers to a short frame with control field `c`, or null for no answer.
// SND_NKE gets the acknowledgement; REQ_UD2 (0x5B, or 0x7B with the frame count bit set)
// gets the canned meter telegram.
const uint8_t* short_frame_answer(uint8_t c, int* length);

// True when the reply wait tag `pending` is that of a Set or Remove, which the dongle acknowledges.
bool awaits_set_acknowledgement(uint8_t pending);

// True for the two long frames that are acknowledged with 0xE5 instead of being dispatched.
bool is_acknowledged_long_frame(const uint8_t* frame, int length);

// A telegram of the stick's listening log: a long frame with 0x0F at 19 and 0x16 at 20.
bool is_listening_log_frame(const uint8_t* frame, int length);
std::string listening_log_line(const uint8_t* frame, int length);
