/*
 * Recognises M-Bus frames one byte at a time, storing each accepted byte in MBUS_message and
 * dispatching on MBUS_parser_state. Idle picks the frame kind from the start byte. Short and long
 * frames then check their fixed bytes by position and verify the checksum once the stop byte
 * arrives. A rejection leaves the held bytes and the state as they were, for the caller to reset.
 */
#include "mbus/mbus_frame.h"

namespace {

constexpr uint8_t kLongStart = 0x68;
constexpr uint8_t kShortStart = 0x10;
constexpr uint8_t kStop = 0x16;
constexpr uint16_t kLastPosition = MBUS_MESSAGE_SIZE - 1;

uint8_t store(uint8_t c) {
  MBUS_message[MBUS_parser_message_pointer++] = c;
  return MBUS_PARSE_ACCEPTED;
}

uint8_t parse_idle(uint8_t c) {
  switch (c) {
    case 0x00:
      return MBUS_PARSE_ZERO;
    case kShortStart:
      MBUS_parser_state = MBUS_STATE_SHORT_FRAME;
      return store(c);
    case kLongStart:
      MBUS_parser_state = MBUS_STATE_LONG_FRAME;
      return store(c);
    case MBUS_ACK:
      // The acknowledgement is held as one byte while the state stays idle; the caller resets
      // before the next frame.
      store(c);
      return MBUS_PARSE_ACK;
    default:
      return MBUS_PARSE_REJECTED;
  }
}

uint8_t parse_short_frame(uint8_t c) {
  // C, A and the checksum at positions 1 to 3 are stored unchecked; only position 4 must be the
  // stop byte.
  if (MBUS_parser_message_pointer != 4) return store(c);
  if (c != kStop) return MBUS_PARSE_REJECTED;
  store(c);
  // A bad checksum rejects a short frame, whereas a long frame gets a result of its own.
  return MBUS_check_frame_checksum(MBUS_message[3], &MBUS_message[1], 2) ? MBUS_PARSE_SHORT_FRAME
                                                                        : MBUS_PARSE_REJECTED;
}

uint8_t parse_long_frame(uint8_t c) {
  const uint8_t l = MBUS_parser_long_frame_length_to_expect;
  const uint16_t pos = MBUS_parser_message_pointer;
  if (pos == 1) {
    // The first L is remembered; the second L must equal it.
    MBUS_parser_long_frame_length_to_expect = c;
    return store(c);
  }
  if (pos == 2) return c == l ? store(c) : MBUS_PARSE_REJECTED;
  if (pos == 3) return c == kLongStart ? store(c) : MBUS_PARSE_REJECTED;
  // Example: L 3 puts the checksum at 7 and expects the stop byte at 8.
  if (pos == l + 5u) {
    if (c != kStop) return MBUS_PARSE_REJECTED;
    store(c);
    return MBUS_check_frame_checksum(MBUS_message[l + 4], &MBUS_message[4], l)
               ? MBUS_PARSE_LONG_FRAME
               : MBUS_PARSE_LONG_FRAME_BAD_CHECKSUM;
  }
  return store(c);
}

}  // namespace

void MBUS_reset_parser() {
  MBUS_parser_state = MBUS_STATE_IDLE;
  MBUS_parser_message_pointer = 0;
}

uint8_t MBUS_parse_byte(uint8_t c) {
  // Restarts once all 262 positions are used, so store never writes past the buffer.
  if (MBUS_parser_message_pointer > kLastPosition) MBUS_reset_parser();
  switch (MBUS_parser_state) {
    case MBUS_STATE_IDLE:
      return parse_idle(c);
    case MBUS_STATE_SHORT_FRAME:
      return parse_short_frame(c);
    case MBUS_STATE_LONG_FRAME:
      return parse_long_frame(c);
    default:
      return MBUS_PARSE_REJECTED;
  }
}
