// The wired link's receiver: it takes the block a poll tick read, feeds it to the frame
// parser and hands on every complete frame and acknowledgement, and the stray 0x00 bytes that
// the trace shows. It resynchronises after noise:
//  - 0x00 and 0xFF where a frame could start are line noise (a break, or a lone start bit as
//    the line turns round): they are skipped up to the next byte that can start a frame;
//  - any other byte that cannot start a frame is the inside of a frame whose start was lost
//    (an 0x41 is the length of a meter telegram): the rest of the block is dropped, as start
//    bytes found among a frame's data bytes would give false frames and acknowledgements;
//  - a byte that cannot continue a frame abandons it: what followed its start byte is searched
//    again for the next 0x68 or 0x10 (not for 0xE5, which stands in frame data as often as
//    any byte), so a frame behind a false start is still received.
#pragma once

#include <cstdint>
#include <functional>

struct WiredBlockHandlers {
  // A complete frame or acknowledgement (MBUS_PARSE_SHORT_FRAME, _LONG_FRAME, _ACK or
  // _LONG_FRAME_BAD_CHECKSUM) that the parser holds; it is reset afterwards.
  std::function<void(uint8_t result)> frame;
  // Stray 0x00 bytes up to the next frame start, shown in the trace as they came.
  std::function<void(const uint8_t* bytes, int n)> zeros;
};

// Takes the n bytes of one tick. Returns how many complete frames and acknowledgements it
// handed on.
int receive_wired_block(const uint8_t* bytes, int n, const WiredBlockHandlers& handlers);
