/*
 * Checks the frame builder byte for byte and, where a frame is built, that the parser accepts it
 * back. Each builder call replaces the single frame buffer that MBUS_get_raw_frame exposes. The
 * parser writes received bytes into that same buffer, so a built frame is copied before it is fed
 * back. The piecewise builder reports its new length only once MBUS_long_frame_finish runs.
 */
#include <gtest/gtest.h>

#include "hex_bytes.h"
#include "mbus/mbus_frame.h"

namespace {

// Renders whatever buffer and length the last builder or parser call left, as spaced upper-case
// hex.
std::string built_frame() {
  uint16_t length = 0;
  const uint8_t* frame = MBUS_get_raw_frame(&length);
  return hex_of(frame, length);
}

// Feeds the built frame to a reset parser; returns the result of the last byte.
uint8_t parse_built_frame() {
  uint16_t length = 0;
  const uint8_t* built = MBUS_get_raw_frame(&length);
  // The copy is needed because resetting and parsing write into the buffer that built points at.
  const std::vector<uint8_t> copy(built, built + length);
  MBUS_reset_parser();
  uint8_t result = MBUS_PARSE_REJECTED;
  for (uint8_t c : copy) result = MBUS_parse_byte(c);
  return result;
}

TEST(MbusFrame, ShortFrame) {
  // The checksum is the byte sum of control and address: 0x5B + 0xFB = 0x156, kept as 0x56.
  MBUS_create_short_frame(0xFB, 0x5B);
  EXPECT_EQ(built_frame(), "10 5B FB 56 16");
  MBUS_create_short_frame(0xFF, 0x40);  // checksum wraps modulo 256
  EXPECT_EQ(built_frame(), "10 40 FF 3F 16");
}

TEST(MbusFrame, LongFrames) {
  struct Case {
    uint8_t address, control;
    const char* data;
    const char* frame;
  };
  // Each frame is 68, L, L, 68, control, address, data, checksum, 16, where L counts control,
  // address and data: one data byte gives L = 3. The checksum sums from control to the last data
  // byte.
  const Case cases[] = {
      {0xFB, 0x53, "7A", "68 03 03 68 53 FB 7A C8 16"},
      {0xFB, 0x53, "", "68 02 02 68 53 FB 4E 16"},
      {0x01, 0x73, "51 0F 01 FF 80", "68 07 07 68 73 01 51 0F 01 FF 80 54 16"},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> data = bytes_from_hex(c.data);
    MBUS_create_long_frame(c.address, c.control, data.data(), static_cast<uint8_t>(data.size()));
    EXPECT_EQ(built_frame(), c.frame) << c.data;
    EXPECT_EQ(parse_built_frame(), MBUS_PARSE_LONG_FRAME) << c.data;
  }
}

// Building in pieces, 4 data bytes then 1, must give the same bytes as a single call.
TEST(MbusFrame, PiecewiseEqualsWhole) {
  const std::vector<uint8_t> data = bytes_from_hex("7A 01 02 03 0F");
  MBUS_create_long_frame(0xFB, 0x53, data.data(), 5);
  const std::string whole = built_frame();

  MBUS_create_long_frame_header(0xFB, 0x53);
  MBUS_long_frame_add_data(data.data(), 4);
  MBUS_long_frame_add_data(data.data() + 4, 1);
  MBUS_long_frame_finish();
  EXPECT_EQ(built_frame(), whole);
}

// The header and add-data calls leave the reported length at the earlier short frame's 5. Only
// finish sets it, here 6 head bytes, 3 data bytes, checksum and stop: 11.
TEST(MbusFrame, HeaderAndAddDataLeaveTheLengthAlone) {
  MBUS_create_short_frame(0xFB, 0x5B);
  const uint8_t data[3] = {1, 2, 3};
  MBUS_create_long_frame_header(0xFB, 0x53);
  MBUS_long_frame_add_data(data, 3);
  uint16_t length = 0;
  MBUS_get_raw_frame(&length);
  EXPECT_EQ(length, 5);
  MBUS_long_frame_finish();
  MBUS_get_raw_frame(&length);
  EXPECT_EQ(length, 11);
}

// Oversized data is cut so that the frame stays legal and inside the buffer.
TEST(MbusFrame, OversizedDataIsCutToALegalFrame) {
  uint8_t data[255];
  for (unsigned i = 0; i < sizeof data; ++i) data[i] = static_cast<uint8_t>(i);
  uint16_t length = 0;

  // 255 data bytes are cut to 253: L = 255, and 4 + 255 + 2 = 261 bytes.
  MBUS_create_long_frame(0xFB, 0x53, data, 255);
  const uint8_t* frame = MBUS_get_raw_frame(&length);
  EXPECT_EQ(length, 261);
  EXPECT_EQ(frame[1], 255);
  EXPECT_EQ(parse_built_frame(), MBUS_PARSE_LONG_FRAME);

  // The piecewise path cuts at a different place: after 200 + 200 + 1 bytes L is 251, so 249 data
  // bytes and 257 in all.
  MBUS_create_long_frame_header(0xFB, 0x53);
  MBUS_long_frame_add_data(data, 200);
  MBUS_long_frame_add_data(data, 200);
  MBUS_long_frame_add_data(data, 1);
  MBUS_long_frame_finish();
  frame = MBUS_get_raw_frame(&length);
  EXPECT_EQ(frame[1], 251);
  EXPECT_EQ(length, 257);
  EXPECT_EQ(parse_built_frame(), MBUS_PARSE_LONG_FRAME);
}

// Zero bytes sum to 0. A checksum one off from the sum, 0xC9 against 0xC8, fails the check.
TEST(MbusFrame, Checksum) {
  const uint8_t bytes[] = {0x53, 0xFB, 0x7A};
  EXPECT_EQ(MBUS_calc_checksum(bytes, 0), 0);
  EXPECT_EQ(MBUS_calc_checksum(bytes, 3), 0xC8);
  EXPECT_TRUE(MBUS_check_frame_checksum(0xC8, bytes, 3));
  EXPECT_FALSE(MBUS_check_frame_checksum(0xC9, bytes, 3));
}

// The expected values read raw as a signed byte, halve it toward zero and subtract 74: 0x7F is
// 127, halves to 63 and gives -11; 0xFD is -3, halves to -1 and gives -75.
TEST(MbusFrame, ConvertRssi) {
  const struct {
    uint8_t raw;
    int dbm;
  } cases[] = {{0x00, -74}, {0xFF, -74}, {0x7F, -11}, {0x80, -138},
               {0xFE, -75}, {0x3C, -44}, {0x01, -74}, {0xFD, -75}};
  for (const auto& c : cases) EXPECT_EQ(convert_RSSI(c.raw), c.dbm) << int(c.raw);
}

}  // namespace
