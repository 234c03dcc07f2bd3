/*
 * Builds M-Bus frames in the global MBUS_message buffer that the parser also fills. Each builder
 * sets MBUS_parser_message_pointer to the built frame's length, so MBUS_get_raw_frame returns that
 * frame. A long frame is made either in one call or piecewise (header, add_data calls, finish).
 * The piecewise form keeps L in MBUS_message[1] and [2] between calls, so no other build or parse
 * may run in between.
 */
#include "mbus/mbus_frame.h"

#include <cstring>

uint8_t MBUS_message[MBUS_MESSAGE_SIZE];
// Bytes held: the built frame's length, or while parsing the next position to write.
uint16_t MBUS_parser_message_pointer = 0;
uint8_t MBUS_parser_state = 0;
uint8_t MBUS_parser_long_frame_length_to_expect = 0;

namespace {

constexpr uint8_t kLongStart = 0x68;
constexpr uint8_t kShortStart = 0x10;
constexpr uint8_t kStop = 0x16;
constexpr uint8_t kMaxLongData = 253;       // keeps L = n + 2 within one byte
constexpr uint8_t kMaxPiecewiseLength = 251;  // keeps L + 4 within one byte

}  // namespace

uint8_t MBUS_calc_checksum(const uint8_t* data, uint8_t length) {
  uint8_t sum = 0;
  for (unsigned i = 0; i < length; ++i) sum = static_cast<uint8_t>(sum + data[i]);
  return sum;
}

bool MBUS_check_frame_checksum(uint8_t expected, const uint8_t* data, uint8_t length) {
  return MBUS_calc_checksum(data, length) == expected;
}

void MBUS_create_long_frame(uint8_t address, uint8_t control, const uint8_t* data, uint8_t length) {
  // Example: length 253 gives L 255, the checksum at 259, the stop at 260 and a frame length of
  // 261.
  if (length > kMaxLongData) length = kMaxLongData;
  const uint8_t l = static_cast<uint8_t>(length + 2);
  MBUS_message[0] = kLongStart;
  MBUS_message[1] = l;
  MBUS_message[2] = l;
  MBUS_message[3] = kLongStart;
  MBUS_message[4] = control;
  MBUS_message[5] = address;
  if (length > 0) std::memcpy(&MBUS_message[6], data, length);
  // The checksum is the byte sum of C, A and the data, L bytes from index 4.
  MBUS_message[l + 4] = MBUS_calc_checksum(&MBUS_message[4], l);
  MBUS_message[l + 5] = kStop;
  MBUS_parser_message_pointer = static_cast<uint16_t>(length + 8);
}

void MBUS_create_long_frame_header(uint8_t address, uint8_t control) {
  MBUS_message[0] = kLongStart;
  MBUS_message[1] = 2;
  MBUS_message[2] = 2;
  MBUS_message[3] = kLongStart;
  MBUS_message[4] = control;
  MBUS_message[5] = address;
}

void MBUS_long_frame_add_data(const uint8_t* data, uint8_t length) {
  const uint8_t l = MBUS_message[1];
  // Once L has reached 251, nothing more is added.
  if (l >= kMaxPiecewiseLength) return;
  // Example: with L at 240, a length of 20 copies only 11 bytes, giving L 251.
  if (length > kMaxPiecewiseLength - l) length = static_cast<uint8_t>(kMaxPiecewiseLength - l);
  if (length > 0) std::memcpy(&MBUS_message[l + 4], data, length);
  MBUS_message[1] = MBUS_message[2] = static_cast<uint8_t>(l + length);
}

void MBUS_long_frame_finish() {
  const uint8_t l = MBUS_message[1];
  // L + 4 in 8 bits, as the frame layout counts it.
  const uint8_t checksum_pos = static_cast<uint8_t>(l + 4);
  MBUS_message[checksum_pos] = MBUS_calc_checksum(&MBUS_message[4], l);
  MBUS_message[checksum_pos + 1] = kStop;
  // Example: L 251 puts the checksum at 255, the stop at 256 and the length at 257.
  MBUS_parser_message_pointer = static_cast<uint16_t>(checksum_pos + 2);
}

void MBUS_create_short_frame(uint8_t address, uint8_t control) {
  MBUS_message[0] = kShortStart;
  MBUS_message[1] = control;
  MBUS_message[2] = address;
  // The short-frame checksum is C + A modulo 256.
  MBUS_message[3] = static_cast<uint8_t>(control + address);
  MBUS_message[4] = kStop;
  MBUS_parser_message_pointer = 5;
}

uint8_t* MBUS_get_raw_frame(uint16_t* length) {
  *length = MBUS_parser_message_pointer;
  return MBUS_message;
}
