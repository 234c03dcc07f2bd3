// The reply wait of the receive poll, without a window or a link: it is told what each poll
// tick brought (nothing, junk, a frame and what the dispatcher made of it) and answers with
// what the window shows ("Waiting." and its dots, "  ...Done", "  ...timeout") and what
// happens to the awaited settings reads.
//
// A wait ends on the frame that answers it, or after the link's reload value of ticks that
// brought no frame plus one. Such ticks are the silent ones and also those in which only
// bytes arrived that complete nothing: noise keeps no wait open for ever. A tick that ends
// with a frame still arriving is not counted, as long as no more bytes came since the last
// complete frame than the longest frame holds.
#pragma once

#include <cstdint>
#include <string>

inline constexpr uint8_t kWiredWaitTicks = 20;   // reload of the reply wait, WIRED
inline constexpr uint8_t kStickWaitTicks = 200;  // reload of the reply wait, WIRELESS
inline constexpr int kWiredExtraDots = 3;
inline constexpr int kStickExtraDots = 39;
inline constexpr uint8_t kBoardSearchPending = 16;  // collects several replies: never ends by itself
inline constexpr int kLongestFrameBytes = 261;

// The "Waiting." text after the countdown reached v, or empty when v is not a multiple of 5.
std::string wait_text(uint8_t v, int extra_dots_at_zero);

enum class WaitLink { Wired, Stick };

enum class ReceivedKind { ShortFrame, Ack, LongFrame, BadChecksum };

// What the reply dispatch made of a long frame.
enum class ReplyVerdict {
  Handled,
  Failed,     // a stick error reply or a message it does not support
  LateReply,  // a settings reply whose wait had ended: the current wait goes on
  Unusable,   // a reply whose key does not match: the dispatcher has ended the wait as failed
  NotUsed,    // nothing was decoded or shown from it: the dispatcher has said in the trace what came
};

// What one poll tick brought.
struct TickReport {
  int received = 0;             // bytes read; -1 when the read failed (the line is gone)
  bool frame_completed = false;  // at least one frame or acknowledgement
  bool frame_in_progress = false;  // the parser holds the start of a frame at the tick's end
};

struct WaitActions {
  std::string comm_text;           // new text of the communication status; empty: unchanged
  bool settings_tick = false;      // the awaited settings reads come one tick closer to their end
  bool forget_settings = false;    // the wait ended without its reply
  bool show_not_connected = false;  // the WIRED application has no open port
  bool line_lost = false;          // the read failed for the first time since it last worked
  std::string trace_line;          // a line for the trace (what to check after a time-out); empty: none
};

class ReplyWait {
 public:
  // A frame of the kind `kind` arrived; `verdict` is the dispatcher's for a long frame.
  WaitActions frameReceived(WaitLink link, ReceivedKind kind, ReplyVerdict verdict = ReplyVerdict::Handled);
  // The end of a poll tick of the open link.
  WaitActions tickEnded(WaitLink link, const TickReport& tick);
  // A poll tick of the WIRED application without an open port while a reply is awaited.
  WaitActions noPort();
  // A command went out to the dongle, encrypted or plain.
  void requestSent(bool encrypted) { request_encrypted_ = encrypted; }

  uint8_t pending = 0;  // the awaited reply's tag (pending_reply); 0 when none is awaited
  uint8_t countdown = kWiredWaitTicks;

 private:
  WaitActions countDown(WaitLink link);

  WaitActions endWithoutReply(WaitLink link, const char* comm_text);

  int bytes_since_frame_ = 0;
  bool line_lost_ = false;
  bool request_encrypted_ = false;
};
