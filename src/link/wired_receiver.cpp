/*
 * Splits one tick's bytes into M-Bus frames by feeding them to the shared frame parser, handing
 * each complete frame to handlers.frame and resetting the parser after it. A frame still
 * incomplete at the block's end stays in the parser, so the next call continues it. Between
 * frames, noise is skipped and zeros are reported. A rejected byte makes the loop search the
 * abandoned frame's bytes again, starting after its start byte.
 */
#include "link/wired_receiver.h"

#include <vector>

#include "link/poll_rules.h"
#include "mbus/mbus_frame.h"

namespace {

constexpr uint8_t kLongStart = 0x68;
constexpr uint8_t kShortStart = 0x10;

bool starts_frame(uint8_t b, bool hunting) {
  return b == kLongStart || b == kShortStart || (!hunting && b == MBUS_ACK);
}
bool is_line_noise(uint8_t b) { return b == 0x00 || b == 0xFF; }

size_t next_start(const std::vector<uint8_t>& bytes, size_t from, bool hunting) {
  while (from < bytes.size() && !starts_frame(bytes[from], hunting)) ++from;
  return from;
}

}  // namespace

int receive_wired_block(const uint8_t* bytes, int n, const WiredBlockHandlers& handlers) {
  std::vector<uint8_t> work(bytes, bytes + n);
  size_t at = 0;
  bool hunting = false;  // searching what followed an abandoned frame's start
  int frames = 0;
  while (at < work.size()) {
    uint16_t held = 0;
    const uint8_t* frame = MBUS_get_raw_frame(&held);
    // Only with nothing held does the next byte need to start a frame; a frame carried over from
    // the last block is fed on directly.
    if (held == 0) {
      const size_t start = next_start(work, at, hunting);
      if (start != at) {
        // Any byte other than 0x00 or 0xFF here drops the rest of the block and any partial frame.
        if (!hunting && !is_line_noise(work[at])) {
          MBUS_reset_parser();
          return frames;
        }
        // While hunting, the skipped bytes are old frame data, so they are not reported as zeros.
        if (!hunting && work[at] == 0x00) handlers.zeros(work.data() + at, static_cast<int>(start - at));
        at = start;
        continue;
      }
      hunting = false;
    }
    int consumed = 0;
    const uint8_t result = feed_block(work.data() + at, static_cast<int>(work.size() - at), false, &consumed);
    if (ends_frame(result)) {
      handlers.frame(result);
      MBUS_reset_parser();
      ++frames;
      at += consumed;
      continue;
    }
    if (result == MBUS_PARSE_ACCEPTED) return frames;  // the rest of the frame comes later
    // The last byte fed cannot continue the frame: search again from the byte after its start.
    const size_t rejected = at + consumed - 1;
    // Example: a fresh 68 05 06 gives held 0 and consumed 3 (06 rejected), so kept is 2 and the
    // search restarts on 05 06 and what follows.
    const size_t kept = held + consumed - 1;  // the frame's bytes before the rejected one
    std::vector<uint8_t> again;
    // A kept of 1 means only the start byte was held, and it is not searched again.
    if (kept > 1) again.assign(frame + 1, frame + kept);
    again.insert(again.end(), work.begin() + static_cast<long>(rejected), work.end());
    MBUS_reset_parser();
    work.swap(again);
    at = 0;
    hunting = true;
  }
  return frames;
}
