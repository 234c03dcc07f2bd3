/*
 * Builds M-Bus long and short frames as standalone byte vectors, each with its checksum and stop
 * byte.
 */
#include "codec/frame_bytes.h"

#include "mbus/mbus_frame.h"

std::vector<uint8_t> long_frame_bytes(uint8_t address, uint8_t control, const std::vector<uint8_t>& data) {
  // L counts the C and A bytes plus the data, so 3 data bytes give L = 5; the cast wraps beyond
  // 253 data bytes.
  const auto length = static_cast<uint8_t>(data.size() + 2);
  std::vector<uint8_t> frame;
  frame.reserve(data.size() + 8);
  for (uint8_t byte : {uint8_t{0x68}, length, length, uint8_t{0x68}, control, address}) frame.push_back(byte);
  for (uint8_t byte : data) frame.push_back(byte);
  // The checksum covers exactly L bytes starting at C (index 4), the same span L counts.
  frame.push_back(MBUS_calc_checksum(frame.data() + 4, length));
  frame.push_back(0x16);
  return frame;
}

std::vector<uint8_t> short_frame_bytes(uint8_t address, uint8_t control) {
  const uint8_t body[] = {control, address};
  return {0x10, control, address, MBUS_calc_checksum(body, 2), 0x16};
}
