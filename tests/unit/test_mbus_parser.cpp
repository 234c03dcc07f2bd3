/*
 * Checks the byte-at-a-time frame parser: the result code each byte returns, and how many bytes it
 * keeps, read back as the length from MBUS_get_raw_frame. The parser carries its state and write
 * position across calls, so every case starts with MBUS_reset_parser. One test shows what the
 * parser does before any reset, and one what happens once 262 bytes are stored.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "hex_bytes.h"
#include "mbus/mbus_frame.h"

namespace {

// Returns one result per byte, as int, so it compares with the literal result lists.
std::vector<int> feed(const std::vector<uint8_t>& bytes) {
  std::vector<int> results;
  for (uint8_t c : bytes) results.push_back(MBUS_parse_byte(c));
  return results;
}

struct ParseCase {
  const char* name;
  const char* bytes;
  std::vector<int> results;
  uint16_t pointer;
};

TEST(MbusParser, ResultSequences) {
  // Codes as the cases use them: 1 accepted byte, 3 short frame, 4 long frame, 5 acknowledgement
  // E5, 6 long frame with bad checksum, 0 refused byte, 2 a 00 byte while idle. The last column is
  // the stored length afterwards, for example 0 when only idle junk came.
  const ParseCase cases[] = {
      {"empty long frame", "68 00 00 68 00 16", {1, 1, 1, 1, 1, 4}, 6},
      {"long frame", "68 03 03 68 53 FB 7A C8 16", {1, 1, 1, 1, 1, 1, 1, 1, 4}, 9},
      {"long frame bad checksum", "68 03 03 68 53 FB 7A C9 16", {1, 1, 1, 1, 1, 1, 1, 1, 6}, 9},
      {"length repeat differs", "68 05 06 05", {1, 1, 0, 1}, 3},
      {"second start differs", "68 00 00 67 68", {1, 1, 1, 0, 1}, 4},
      {"long stop differs", "68 00 00 68 00 15 16", {1, 1, 1, 1, 1, 0, 4}, 6},
      {"two acknowledgements", "E5 E5", {5, 5}, 2},
      {"zero and junk while idle", "00 55 FF 16", {2, 0, 0, 0}, 0},
      {"short frame", "10 5B FB 56 16", {1, 1, 1, 1, 3}, 5},
      {"short frame bad checksum", "10 5B FB 00 16", {1, 1, 1, 1, 0}, 5},
      {"short stop differs", "10 5B FB 56 00 17 16", {1, 1, 1, 1, 0, 0, 3}, 5},
      {"ack not reset", "E5 10 5B FB 56 16", {5, 1, 1, 1, 0, 0}, 5},
  };
  for (const ParseCase& c : cases) {
    MBUS_reset_parser();
    EXPECT_EQ(feed(bytes_from_hex(c.bytes)), c.results) << c.name;
    uint16_t pointer = 0;
    MBUS_get_raw_frame(&pointer);
    EXPECT_EQ(pointer, c.pointer) << c.name;
  }
}

TEST(MbusParser, ReceivedFrameIsInTheBuffer) {
  MBUS_reset_parser();
  // A long frame fed into the parser comes back unchanged from MBUS_get_raw_frame.
  const std::vector<uint8_t> frame = bytes_from_hex("68 03 03 68 08 FB 72 75 16");
  EXPECT_EQ(feed(frame).back(), MBUS_PARSE_LONG_FRAME);
  uint16_t length = 0;
  const uint8_t* buffer = MBUS_get_raw_frame(&length);
  EXPECT_EQ(hex_of(buffer, length), hex_of(frame));
}

TEST(MbusParser, RejectsEverythingBeforeTheFirstReset) {
  // State 0 is not the state MBUS_reset_parser sets. So before any reset, even a start byte 68 or
  // an acknowledgement E5 gets result 0.
  MBUS_parser_state = 0;  // as at program start
  MBUS_parser_message_pointer = 0;
  EXPECT_EQ(feed(bytes_from_hex("68 10 E5 00")), (std::vector<int>{0, 0, 0, 0}));
}

// After 262 stored bytes without a reset the next byte starts afresh at position 0.
TEST(MbusParser, LengthGuardResetsAfter262Bytes) {
  std::vector<uint8_t> acks(262, 0xE5);
  std::vector<uint8_t> bad_short_then_junk = bytes_from_hex("10 5B FB 00 16");
  bad_short_then_junk.resize(262, 0x33);
  // Both runs store exactly 262 bytes without a completed frame. One is 262 acknowledgements; the
  // other is a short frame with a bad checksum followed by filler bytes.
  for (const auto& run : {acks, bad_short_then_junk}) {
    MBUS_reset_parser();
    feed(run);
    uint16_t pointer = 0;
    MBUS_get_raw_frame(&pointer);
    ASSERT_EQ(pointer, 262);
    // The next byte, 0x10, is taken as the start of a new short frame at position 0.
    EXPECT_EQ(MBUS_parse_byte(0x10), MBUS_PARSE_ACCEPTED);
    const uint8_t* buffer = MBUS_get_raw_frame(&pointer);
    EXPECT_EQ(pointer, 1);
    EXPECT_EQ(buffer[0], 0x10);
    EXPECT_EQ(MBUS_parser_state, MBUS_STATE_SHORT_FRAME);
  }
}

TEST(MbusParser, LongestFrameFitsTheBuffer) {
  // 253 data bytes give L = 255 and 261 frame bytes, the longest frame the builder makes. Every
  // byte but the last returns ACCEPTED.
  std::vector<uint8_t> data(253, 0xAA);
  MBUS_create_long_frame(0x01, 0x08, data.data(), 253);
  uint16_t length = 0;
  const uint8_t* built = MBUS_get_raw_frame(&length);
  const std::vector<uint8_t> frame(built, built + length);
  ASSERT_EQ(length, 261);
  MBUS_reset_parser();
  const std::vector<int> results = feed(frame);
  EXPECT_EQ(results.back(), MBUS_PARSE_LONG_FRAME);
  EXPECT_EQ(std::count(results.begin(), results.end(), MBUS_PARSE_ACCEPTED), 260);
}

}  // namespace
