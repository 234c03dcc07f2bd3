#include "cli/line_frames.h"

#include "mbus/mbus_frame.h"

void take_frames(const uint8_t* bytes, int n, std::vector<Bytes>& frames) {
  for (int i = 0; i < n; ++i) {
    const uint8_t result = MBUS_parse_byte(bytes[i]);
    if (result == MBUS_PARSE_LONG_FRAME) {
      uint16_t length = 0;
      const uint8_t* raw = MBUS_get_raw_frame(&length);
      frames.emplace_back(raw, raw + length);
    } else if (result == MBUS_PARSE_ACK) {
      frames.push_back({MBUS_ACK});
    }
    if (result != MBUS_PARSE_ACCEPTED && result != MBUS_PARSE_ZERO) MBUS_reset_parser();
  }
}
