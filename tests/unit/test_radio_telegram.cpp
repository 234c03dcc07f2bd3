/*
 * Checks how wireless M-Bus telegrams are parsed and how a mode-5 key is tested against them. Two
 * published telegrams must parse to their id, security mode 5 and block count. Each must fit its
 * own key and miss it when any of three single bits is flipped. The IV is compared byte for byte,
 * and each kind of malformed telegram must give its own problem text. Telegrams in other modes
 * must say why their key was not checked, and the last two tests read the meter address from a CI
 * 0x72 long header and from a listening-log frame.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "hex_bytes.h"
#include "codec/radio_telegram.h"

namespace {

// Parses the hex into a zeroed array; a text shorter than 32 digits leaves the trailing bytes
// zero.
std::array<uint8_t, 16> key_of(const std::string& hex) {
  std::array<uint8_t, 16> key{};
  const std::vector<uint8_t> bytes = bytes_from_hex(hex);
  std::copy(bytes.begin(), bytes.end(), key.begin());
  return key;
}

// Published mode-5 telegrams with their keys: the example of OMS volume 2 (annex N.2.1) and a
// Techem heat cost allocator from wmbusmeters' driver tests.
const struct {
  const char* name;
  const char* telegram;
  const char* key;
  // The meter id expected in the parsed address.
  uint32_t id;
  // The number of encrypted blocks the telegram's header names.
  int blocks;
} kPublished[] = {
    {"OMS annex N.2.1",
     "2E4493157856341233037A2A0020255923C95AAA26D1B2E7493B013EC4A6F6D3529B520EDFF0EA6DEFC99D6D69EBF3",
     "0102030405060708090A0B0C0D0E0F11", 0x12345678, 2},
    {"Techem FHKV data IV",
     "4E4468507620541494087AAD004005089D86B62A329B3439873999738F82461ABDE3C7AC78692B363F3B41EB68607F9C9160F550769B"
     "065B6EA00A2E44346E29FF5DC5CB86283C69324AD33D137F6F",
     "FCF41938F63432975B52505F547FCEDF", 0x14542076, 4},
};

TEST(RadioTelegram, PublishedTelegramsFitTheirKeysAndNotAKeyWithOneBitChanged) {
  for (const auto& c : kPublished) {
    const std::vector<uint8_t> bytes = bytes_from_hex(c.telegram);
    RadioTelegram telegram;
    std::string problem;
    ASSERT_TRUE(parse_radio_telegram(bytes.data(), bytes.size(), telegram, problem)) << c.name << ": " << problem;
    EXPECT_EQ(telegram.address.id, c.id) << c.name;
    EXPECT_EQ(security_mode(telegram), 5) << c.name;
    EXPECT_EQ(encrypted_blocks(telegram), c.blocks) << c.name;
    EXPECT_EQ(mode5_key_fits(telegram, key_of(c.key), problem), KeyFit::Fits) << c.name;
    for (int bit : {0, 77, 127}) {
      std::array<uint8_t, 16> changed = key_of(c.key);
      // Bit 0 flips 0x80 of byte 0, bit 77 flips 0x04 of byte 9 (0x80 >> 5), and bit 127 flips
      // 0x01 of byte 15. This tries the first key bit, one in the middle and the last.
      changed[bit / 8] ^= static_cast<uint8_t>(0x80 >> (bit % 8));
      EXPECT_EQ(mode5_key_fits(telegram, changed, problem), KeyFit::DoesNotFit) << c.name << " bit " << bit;
    }
  }
}

TEST(RadioTelegram, IvOfMode5) {
  const std::vector<uint8_t> bytes = bytes_from_hex(kPublished[0].telegram);
  RadioTelegram telegram;
  std::string problem;
  ASSERT_TRUE(parse_radio_telegram(bytes.data(), bytes.size(), telegram, problem));
  // The IV is the eight bytes after the C field (93 15 78 56 34 12 33 03) followed by the access
  // number 0x2A eight times.
  EXPECT_EQ(hex_of(mode5_iv(telegram).data(), 16), "93 15 78 56 34 12 33 03 2A 2A 2A 2A 2A 2A 2A 2A");
}

TEST(RadioTelegram, WhatIsWrongWithATelegram) {
  const std::string oms = kPublished[0].telegram;
  const struct {
    const char* name;
    std::string hex;
    const char* problem;
  } cases[] = {
      {"too short", "0A44931578", "too short for a telegram (5 bytes)"},
      {"cut off", oms.substr(0, oms.size() - 4), "shorter than its L field says (46 bytes should follow, 44 do)"},
      {"with CRCs", oms + "ABCD",
       "longer than its L field says (46 bytes should follow, 48 do): give the telegram without its CRCs"},
      {"no security header", "0B44931578563412330378AA", "CI 0x78: no header with a security mode (0x7A or 0x72 expected)"},
      {"short header cut", "0C44931578563412330372AABB", "too short for its CI 0x72 header"},
  };
  // Lengths count the bytes after the L field: 0x2E asks for 46, dropping four hex digits leaves
  // 44, and appending ABCD gives 48. The first case has only 5 bytes in all.
  for (const auto& c : cases) {
    const std::vector<uint8_t> bytes = bytes_from_hex(c.hex);
    RadioTelegram telegram;
    std::string problem;
    EXPECT_FALSE(parse_radio_telegram(bytes.data(), bytes.size(), telegram, problem)) << c.name;
    EXPECT_EQ(problem, c.problem) << c.name;
  }
}

// The four telegrams differ only in the two configuration bytes after status 00, read low byte
// first. 00 00 is plain, 10 07 is mode 7, 00 05 is mode 5 with no block, and 10 05 names one block
// while only four bytes follow. All four still parse; only the key check declines.
TEST(RadioTelegram, ModesThatAreNotChecked) {
  const auto key = key_of(kPublished[0].key);
  const struct {
    const char* name;
    const char* hex;
    KeyFit fit;
    const char* problem;
  } cases[] = {
      {"plain", "1244AE4C9956341268077A3600000004131800", KeyFit::NotEncrypted, ""},
      {"mode 7", "1244AE4C9956341268077A3600100704131800", KeyFit::Unchecked,
       "security mode 7: only mode 5 (AES-128-CBC) is checked"},
      {"mode 5 without blocks", "1244AE4C9956341268077A3600000504131800", KeyFit::Unchecked,
       "mode 5 without encrypted blocks"},
      {"fewer bytes than blocks", "1244AE4C9956341268077A3600100504131800", KeyFit::Unchecked,
       "shorter than the 1 encrypted block its header names (4 bytes)"},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> bytes = bytes_from_hex(c.hex);
    RadioTelegram telegram;
    std::string problem;
    ASSERT_TRUE(parse_radio_telegram(bytes.data(), bytes.size(), telegram, problem)) << c.name << ": " << problem;
    EXPECT_EQ(mode5_key_fits(telegram, key, problem), c.fit) << c.name;
    EXPECT_EQ(problem, c.problem) << c.name;
  }
}

TEST(RadioTelegram, LongHeaderNamesTheMeter) {
  // CI 0x72: the meter's address is the long header's, not the sender's (a repeater).
  const std::vector<uint8_t> bytes = bytes_from_hex("1644FFFF11111111010772785634122D2C1B072A000000");
  RadioTelegram telegram;
  std::string problem;
  ASSERT_TRUE(parse_radio_telegram(bytes.data(), bytes.size(), telegram, problem)) << problem;
  // The id comes from 78 56 34 12 after CI 0x72, read low byte first, and not from the sender's
  // 11111111. Likewise the manufacturer is 2D 2C, giving 0x2C2D, not FFFF.
  EXPECT_EQ(telegram.address.id, 0x12345678u);
  EXPECT_EQ(telegram.address.manufacturer, 0x2C2D);
  EXPECT_EQ(telegram.access_number, 0x2A);
  // The configuration bytes after access number 2A and status 00 are 00 00, which gives mode 0.
  EXPECT_EQ(security_mode(telegram), 0);
}

TEST(RadioTelegram, ListeningLogFrame) {
  // 68 L L 68 08 FB 72, manufacturer, id, version, type, four bytes, 0F 16, rssi, C, access,
  // signature, data, checksum, stop.
  const std::vector<uint8_t> frame = bytes_from_hex(
      "68 1A 1A 68 08 FB 72 2D 2C 78 56 34 12 1B 07 05 00 00 00 0F 16 3C 44 05 10 05 AA BB CC DD 00 16");
  RadioTelegram telegram;
  int rssi = 0;
  ASSERT_TRUE(parse_logged_telegram(frame.data(), frame.size(), telegram, rssi));
  EXPECT_EQ(telegram.address.id, 0x12345678u);
  EXPECT_EQ(telegram.address.manufacturer, 0x2C2D);
  EXPECT_EQ(telegram.c_field, 0x44);
  EXPECT_EQ(telegram.access_number, 0x05);
  // The two signature bytes 10 05 are read low byte first as 0x0510; the payload is what lies
  // between them and the checksum.
  EXPECT_EQ(telegram.config_word, 0x0510);
  EXPECT_EQ(hex_of(telegram.payload), "AA BB CC DD");
  EXPECT_EQ(rssi, -44);
  std::vector<uint8_t> other = frame;
  // Byte 20 is the 16 of the 0F 16 pair. Replacing it with 0A makes the frame fail to parse.
  other[20] = 0x0A;
  EXPECT_FALSE(parse_logged_telegram(other.data(), other.size(), telegram, rssi));
}

}  // namespace
