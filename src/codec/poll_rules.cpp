/*
 * Byte-level rules of the receive poll. feed_block pushes received bytes into the MBUS parser's
 * shared state, and frame_in_progress and ends_frame then tell the caller whether to wait or to
 * feed on. short_frame_answer picks a canned reply by control field. The listening-log helpers
 * recognise the stick's overheard telegrams and format them as text. The parser keeps its state
 * between calls, so blocks must be fed in the order they arrived.
 */
#include "codec/poll_rules.h"

#include <cstdio>
#include <cstring>

#include "codec/command_codes.h"
#include "mbus/mbus_frame.h"
#include "codec/telegram_text.h"

namespace {

constexpr uint8_t kControlSndNke = 0x40;
constexpr uint8_t kControlReqUd2 = 0x5B;
constexpr uint8_t kFrameCountBit = 0x20;

constexpr uint8_t kMeterTelegram[] = {
    0x68, 0x41, 0x41, 0x68, 0x08, 0x00, 0x72, 0xD0, 0x62, 0xD0, 0x94, 0xD2, 0x2E, 0x07, 0x03, 0x01, 0x52, 0x00,
    0x00, 0x0D, 0x78, 0x11, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
    0x20, 0x20, 0x20, 0x46, 0x6D, 0x00, 0x00, 0x03, 0x65, 0x03, 0x00, 0x4C, 0x13, 0x08, 0x01, 0x00, 0x00, 0x4C,
    0x93, 0x3A, 0x17, 0x01, 0x00, 0x00, 0x89, 0x40, 0xFD, 0x1A, 0x00, 0x01, 0xFD, 0x67, 0x07, 0x26, 0x16};
static_assert(sizeof kMeterTelegram == 71, "the meter telegram is 71 bytes");

constexpr uint8_t kAcknowledgement[] = {MBUS_ACK};
constexpr uint8_t kAckedMeterFrame[] = {0x68, 0x05, 0x05, 0x68, 0x08, 0x00, 0x72, 0x06, 0x6D, 0xED, 0x16};
constexpr uint8_t kAckedAddressFrame[] = {0x68, 0x06, 0x06, 0x68, 0x53, 0xFE, 0x51, 0x01, 0x7A, 0x00, 0x1D, 0x16};

constexpr int kLogMarkerPos = 19;
constexpr int kLogCodePos = 20;
constexpr uint8_t kLogCode = 0x16;
constexpr int kLogMinLength = 26;  // through the signature at 24 and 25
constexpr int kLogDataPos = 26;

// False when the frame is shorter than the prefix, so memcmp never reads beyond `length`.
bool starts_with(const uint8_t* frame, int length, const uint8_t* expected, int expected_length) {
  return length >= expected_length && std::memcmp(frame, expected, expected_length) == 0;
}

}  // namespace

uint8_t feed_block(const uint8_t* bytes, int n, bool reset_on_rejected_first, int* consumed) {
  if (consumed) *consumed = 0;
  // An empty block leaves the parser untouched and `consumed` at 0.
  if (n <= 0) return MBUS_PARSE_REJECTED;
  uint8_t result = MBUS_parse_byte(bytes[0]);
  // Only the first byte's rejection can reset the parser. Later bytes are fed only while the
  // previous result was ACCEPTED, and the byte that ends the run still counts. Example: ACCEPTED
  // for bytes 0 to 3 and LONG_FRAME at byte 4 gives consumed 5, so the caller feeds on from byte
  // 5.
  if (result == MBUS_PARSE_REJECTED && reset_on_rejected_first) MBUS_reset_parser();
  int i = 1;
  for (; i < n && result == MBUS_PARSE_ACCEPTED; ++i) result = MBUS_parse_byte(bytes[i]);
  if (consumed) *consumed = i;
  return result;
}

bool frame_in_progress() {
  uint16_t held = 0;
  // Only the held length is used: any byte in the parser's buffer means a frame has begun.
  MBUS_get_raw_frame(&held);
  return held > 0;
}

bool ends_frame(uint8_t result) {
  return result == MBUS_PARSE_SHORT_FRAME || result == MBUS_PARSE_LONG_FRAME || result == MBUS_PARSE_ACK ||
         result == MBUS_PARSE_LONG_FRAME_BAD_CHECKSUM;
}

// `length` is written on every path, 0 when null is returned.
const uint8_t* short_frame_answer(uint8_t c, int* length) {
  if (c == kControlSndNke) {
    *length = sizeof kAcknowledgement;
    return kAcknowledgement;
  }
  // Clearing bit 5 lets 0x5B and 0x7B both match; every other control value gets no answer.
  if ((c & ~kFrameCountBit) == kControlReqUd2) {
    *length = sizeof kMeterTelegram;
    return kMeterTelegram;
  }
  *length = 0;
  return nullptr;
}

bool awaits_set_acknowledgement(uint8_t pending) {
  // Meter Set tags form a run of METER_SLOTS values starting at PENDING_SET_METER_FIRST; the upper
  // bound is exclusive.
  return pending == PENDING_SET_DONGLE || pending == PENDING_REMOVE_ENCRYPTION ||
         (pending >= PENDING_SET_METER_FIRST && pending < PENDING_SET_METER_FIRST + METER_SLOTS);
}

bool is_acknowledged_long_frame(const uint8_t* frame, int length) {
  // Only the prefixes are compared, so bytes after them may be anything.
  return starts_with(frame, length, kAckedMeterFrame, sizeof kAckedMeterFrame) ||
         starts_with(frame, length, kAckedAddressFrame, sizeof kAckedAddressFrame);
}

bool is_listening_log_frame(const uint8_t* frame, int length) {
  // The length is checked first so that positions 19 to 25 are readable.
  return length >= kLogMinLength && frame[kLogMarkerPos] == 0x0F && frame[kLogCodePos] == kLogCode;
}

std::string listening_log_line(const uint8_t* frame, int length) {
  char manufacturer[MANUFACTURER_TEXT_SIZE];
  manufacturer_code(frame + 7, manufacturer);
  char head[160];
  std::snprintf(head, sizeof head,
                "ID %02X%02X%02X%02X, MF %s, V %02X, M %02X, C %02X, S %02X%02X, RSSI:%03d, L %03d, Data ", frame[12],
                frame[11], frame[10], frame[9], manufacturer + 2, frame[13], frame[14], frame[22], frame[25], frame[24],
                convert_RSSI(frame[21]), frame[1] - 19);
  std::string line = head;
  char hex[3];
  // Every byte from 26 up to `length` is appended as two uppercase hex digits.
  for (int i = kLogDataPos; i < length; ++i) {
    std::snprintf(hex, sizeof hex, "%02X", frame[i]);
    line += hex;
  }
  return line + "\n";
}
