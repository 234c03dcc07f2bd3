/*
 * Checks the converter's pure functions: how typed hex text is cleaned and split into bytes, how
 * AES output, CRC-16 and checksum values are turned into text, and where the byte-count limits
 * refuse input. Each typed case goes through clean_converter_input first, and both converter_bytes
 * and converter_byte_count read that cleaned text, so the two must agree on every case.
 */
#include <gtest/gtest.h>

#include "codec/converter_core.h"
#include "hex_bytes.h"

namespace {

TEST(ConverterInput, CleaningAndConversion) {
  const struct {
    const char* typed;
    const char* bytes;
  } cases[] = {
      {"0x31 0x32 0x33 0x34 0x35 0x36 0x37 0x38 0x39", "31 32 33 34 35 36 37 38 39"},
      {"", ""},
      {"31 32\r\n0x33\n34", "31 32 33 34"},  // lines, prefixes and blanks are all removed
      {"0X12", "00 12"},                      // an upper-case prefix stays: X counts as 0
      {"abcDEF1", "AB CD EF"},                // a last odd digit is ignored
      {"1\t23", "10 23"},                     // a tab is not removed and counts as 0
      {"0\nx41", "41"},                       // line feeds go first, then "0x"
  };
  for (const auto& c : cases) {
    const std::string cleaned = clean_converter_input(c.typed);
    EXPECT_EQ(hex_of(converter_bytes(cleaned)), c.bytes) << c.typed;
    // The count is compared with the length of the expected bytes, so converter_byte_count must
    // drop an odd last digit as converter_bytes does: the seven digits of abcDEF1 give three
    // bytes.
    EXPECT_EQ(converter_byte_count(cleaned), bytes_from_hex(c.bytes).size()) << c.typed;
  }
}

TEST(ConverterOutput, AesBytesInRowsOf32) {
  EXPECT_EQ(format_aes_output({}), "");
  EXPECT_EQ(format_aes_output({0x69, 0xC4, 0x0a}), "69 C4 0A ");

  std::vector<uint8_t> sixty_four(64);
  for (std::size_t i = 0; i < sixty_four.size(); ++i) sixty_four[i] = static_cast<uint8_t>(i);
  const std::string text = format_aes_output(sixty_four);
  // Each byte prints as two upper-case digits and a blank, and a line feed follows every 32nd
  // byte, so 64 bytes make two rows of 32 × 3 + 1 = 97 characters.
  ASSERT_EQ(text.size(), 2 * (32 * 3 + 1));
  EXPECT_EQ(text.substr(0, 6), "00 01 ");
  // Byte 31 starts at 31 × 3 = 93, so 1F and its blank are followed by the first row's line feed.
  EXPECT_EQ(text.substr(93, 4), "1F \n");
  EXPECT_EQ(text.substr(text.size() - 4), "3F \n");
}

TEST(ConverterOutput, CrcAndChecksumTexts) {
  // The CRC is padded to four digits and the checksum to two, both after 0x in upper case, as
  // 0x000A and 0x00 show.
  EXPECT_EQ(format_crc16(0xC2B7), "0xC2B7");
  EXPECT_EQ(format_crc16(0x000A), "0x000A");
  EXPECT_EQ(format_checksum(0xDD), "0xDD");
  EXPECT_EQ(format_checksum(0x00), "0x00");
}

TEST(ConverterInput, CapacityIsRefusedBeyondTheLimitOnly) {
  // An empty string means the size is accepted: 160 bytes pass the AES limit and 161 do not, and
  // for the sums 255 pass and 256 do not.
  EXPECT_EQ(converter_capacity_error(160, kConverterAesCapacity, "AES128"), "");
  EXPECT_NE(converter_capacity_error(161, kConverterAesCapacity, "AES128").find("161 bytes"), std::string::npos);
  EXPECT_EQ(converter_capacity_error(255, kConverterSumCapacity, "Crc16"), "");
  EXPECT_NE(converter_capacity_error(256, kConverterSumCapacity, "Crc16"), "");
}

}  // namespace
