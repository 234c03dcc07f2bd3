// Arbitrary bytes into the M-Bus parser; every complete long frame into the record scanner.
// Also builds a long frame from the input and checks that it parses back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "mbus/mbus_frame.h"
#include "codec/telegram_text.h"

namespace {

void require(bool condition) {
  if (!condition) __builtin_trap();
}

// The frame goes into a buffer of exactly its length, so reading past it is caught.
void scan_records(const uint8_t* frame, uint16_t length) {
  std::unique_ptr<uint8_t[]> exact(new uint8_t[length]);
  std::memcpy(exact.get(), frame, length);
  std::unique_ptr<char[]> text(new char[RECORDS_TEXT_SIZE]);
  data_records_to_text(exact.get(), length, 0, text.get());
  require(std::strlen(text.get()) < RECORDS_TEXT_SIZE);
}

void parse_stream(const uint8_t* data, size_t size) {
  MBUS_reset_parser();
  for (size_t i = 0; i < size; ++i) {
    const uint8_t result = MBUS_parse_byte(data[i]);
    require(result <= MBUS_PARSE_LONG_FRAME_BAD_CHECKSUM);
    uint16_t length = 0;
    const uint8_t* frame = MBUS_get_raw_frame(&length);
    require(length <= MBUS_MESSAGE_SIZE);
    switch (result) {
      case MBUS_PARSE_LONG_FRAME:
      case MBUS_PARSE_LONG_FRAME_BAD_CHECKSUM:
        require(length == frame[1] + 6u && frame[length - 1] == 0x16);
        scan_records(frame, length);
        MBUS_reset_parser();
        break;
      case MBUS_PARSE_SHORT_FRAME:
        require(length == 5);
        MBUS_reset_parser();
        break;
      case MBUS_PARSE_ACK:
        MBUS_reset_parser();
        break;
      default:  // rejected bytes are kept out without a reset, so the length guard is exercised
        break;
    }
  }
}

void build_and_parse_back(const uint8_t* data, size_t size) {
  if (size < 2) return;
  const uint8_t length = static_cast<uint8_t>(size - 2 > 255 ? 255 : size - 2);
  MBUS_create_long_frame(data[0], data[1], data + 2, length);
  uint16_t frame_length = 0;
  const uint8_t* built = MBUS_get_raw_frame(&frame_length);
  std::unique_ptr<uint8_t[]> copy(new uint8_t[frame_length]);
  std::memcpy(copy.get(), built, frame_length);
  MBUS_reset_parser();
  uint8_t result = MBUS_PARSE_REJECTED;
  for (uint16_t i = 0; i < frame_length; ++i) result = MBUS_parse_byte(copy[i]);
  require(result == MBUS_PARSE_LONG_FRAME);
  require(std::memcmp(MBUS_message, copy.get(), frame_length) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  parse_stream(data, size);
  build_and_parse_back(data, size);
  return 0;
}
