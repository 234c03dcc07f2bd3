// Decoding of the dongle's replies into the texts of the tabs: golden frames beside their
// expected decode, one table per decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "protocol_bytes.h"
#include "codec/dongle_record.h"
#include "codec/eeprom_dump.h"
#include "codec/meter_record.h"
#include "codec/stats_record.h"

namespace {

using namespace protocol_test;

// Dongle record: options, wired copy, radio copy (2324:HYD, 12345678, 01, 0E), key.
const char* const DONGLE_HEAD = "FF FF FF FF FF FF FF FF 24 23 78 56 34 12 01 0E";
// Sixteen key bytes in hex; the decoders show them as they stand only in service mode, and
// otherwise as 32 asterisks.
const char* const CLEAR_KEY = "00112233445566778899AABBCCDDEEFF";
// Fourteen 0x2A bytes and then 34 12: the decoders read the last two bytes low byte first and show
// the CRC 0x1234 instead of a key.
const char* const MASKED_KEY = "2A2A2A2A2A2A2A2A2A2A2A2A2A2A 34 12";

// Each record is one options byte, the 16 head bytes and 16 key bytes, 33 in all. Options 85 go
// with the masked key and 05 with the clear key. The masked key shows its CRC text in both modes,
// while the clear key appears only when service_mode is true.
TEST(ProtocolReplies, DongleSettingsRecord) {
  struct Case {
    std::string record;
    bool service_mode;
    const char* options_text;
    const char* key;
  } cases[] = {
      {std::string("85 ") + DONGLE_HEAD + MASKED_KEY, false, "85", "Crc16 for AES: 0x1234 "},
      {std::string("05 ") + DONGLE_HEAD + CLEAR_KEY, false, "05", "********************************"},
      {std::string("05 ") + DONGLE_HEAD + CLEAR_KEY, true, "05", CLEAR_KEY},
      {std::string("85 ") + DONGLE_HEAD + MASKED_KEY, true, "85", "Crc16 for AES: 0x1234 "},
  };
  for (const Case& c : cases) {
    Bytes record = hex(c.record);
    ASSERT_EQ(record.size(), 33u);
    auto view = decode_dongle_record(record.data(), 33, c.service_mode);
    ASSERT_TRUE(view.has_value());
    EXPECT_EQ(view->options_text, c.options_text);
    EXPECT_EQ(view->key, c.key);
    // The wired copy in DONGLE_HEAD is all FF, so the expected address is the radio copy's; its
    // manufacturer bytes 24 23, read low byte first, give 0x2324.
    EXPECT_EQ(view->address.manufacturer, "0x2324:HYD");
    EXPECT_EQ(view->address.id, "12345678");
    EXPECT_EQ(view->address.version, "01");
    EXPECT_EQ(view->address.media, "0x0e:Bus / System component");
  }
  Bytes record = hex(std::string("85 ") + DONGLE_HEAD + CLEAR_KEY);
  // A length of 32, one byte short of 33, yields no view even in service mode.
  EXPECT_FALSE(decode_dongle_record(record.data(), 32, true).has_value());
}

// Slot byte, then a meter record: options 0x43, install 1, M-Bus address 5, wired copy
// 78 56 34 12 24 23 01 07, radio copy, T1 900, T2 4, IEK and KEY.
Bytes meter_reply(uint8_t slot, int size, const char* iek, const char* key) {
  // The slot byte, 24 fixed bytes, 16 IEK bytes and 16 key bytes make 57 in all. T1 is 84 03 read
  // low byte first, 0x0384 = 900, and T2 is 04 00 = 4.
  Bytes p = Bytes{slot} + hex("43 01 05 00 78 56 34 12 24 23 01 07 24 23 78 56 34 12 01 07 84 03 04 00") + hex(iek) +
            hex(key);
  // Sizes above 57 are padded with zeros, which the board-data tests then overwrite; smaller sizes
  // cut off the tail.
  p.resize(static_cast<size_t>(size), 0x00);
  return p;
}

TEST(ProtocolReplies, MeterSettingsRecord) {
  Bytes p = meter_reply(2, 57, MASKED_KEY, CLEAR_KEY);
  // 74 is the L field; the size table further down shows that it needs 57 bytes, which is exactly
  // what meter_reply builds here.
  auto view = decode_meter_reply(p.data(), 74, 57, false);
  ASSERT_TRUE(view.has_value());
  EXPECT_EQ(view->slot, 2);
  EXPECT_EQ(view->options_text, "43");
  EXPECT_EQ(view->install_state, "1");
  EXPECT_EQ(view->mbus_address, "5");
  EXPECT_EQ(view->address.manufacturer, "0x2324:HYD");
  EXPECT_EQ(view->address.id, "12345678");
  EXPECT_EQ(view->address.media, "0x07:Water");
  EXPECT_EQ(view->t1, "900");
  EXPECT_EQ(view->t2, "4");
  // The IEK was given masked, so its CRC shows. The clear key stays hidden because service mode is
  // off.
  EXPECT_EQ(view->iek, "Crc16 for IEK: 0x1234 ");
  EXPECT_EQ(view->key, std::string(32, '*'));
  EXPECT_FALSE(view->has_board_data);

  auto service = decode_meter_reply(p.data(), 74, 57, true);
  EXPECT_EQ(service->key, CLEAR_KEY);
  p = meter_reply(0, 57, CLEAR_KEY, MASKED_KEY);
  // With the roles swapped, the masked key shows its own CRC label even in service mode.
  EXPECT_EQ(decode_meter_reply(p.data(), 74, 57, true)->key, "Crc16 for key: 0x1234 ");
}

// Offsets count within the record, so 1 is added for the slot byte in front. The text is copied
// without its terminating zero.
Bytes with_board_data(int record_offset_of_text, uint8_t byte_74, const char* text, int size) {
  Bytes p = meter_reply(0, size, CLEAR_KEY, CLEAR_KEY);
  p[1 + 74] = byte_74;
  std::memcpy(p.data() + 1 + record_offset_of_text, text, std::strlen(text));
  return p;
}

// For L 126, a 23-character text at record offset 75 is split into groups of 3, 1, 2, 1, 8 and 8
// joined by dashes and one dot, but only while record byte 74 is zero. A nonzero byte 74, or a
// text of 22 characters, is shown as it stands. L 104 reads a shorter text from offset 57.
TEST(ProtocolReplies, OptionBoardTextByLayout) {
  struct Case {
    const char* name;
    int l_field;
    int size;
    int text_offset;
    uint8_t byte_74;
    const char* text;
    const char* shown;
  } cases[] = {
      {"L 126 formatted", 126, 109, 75, 0, "ABCDEFGHIJKLMNOPQRSTUVW", "ABC-D.EF-G-HIJKLMNO-PQRSTUVW"},
      {"L 126, byte 74 set", 126, 109, 75, 1, "ABCDEFGHIJKLMNOPQRSTUVW", "ABCDEFGHIJKLMNOPQRSTUVW"},
      {"L 126, 22 characters", 126, 109, 75, 0, "ABCDEFGHIJKLMNOPQRSTUV", "ABCDEFGHIJKLMNOPQRSTUV"},
      {"L 104, short layout", 104, 87, 57, 0, "OB-1.00", "OB-1.00"},
  };
  for (const Case& c : cases) {
    Bytes p = with_board_data(c.text_offset, c.byte_74, c.text, c.size);
    auto view = decode_meter_reply(p.data(), c.l_field, c.size, false);
    ASSERT_TRUE(view.has_value()) << c.name;
    EXPECT_TRUE(view->has_board_data) << c.name;
    EXPECT_EQ(view->board_text, c.shown) << c.name;
  }
}

// The seconds come from their own byte, of which only the low 6 bits count: 0xC5 & 0x3F is 0x05.
// An all-zero clock gives an empty date.
TEST(ProtocolReplies, OptionBoardClock) {
  Bytes clock = hex("1E 0A 6F 1B");
  EXPECT_EQ(option_board_date(clock.data(), 0x05), "15/11 2011 10:30:05");
  EXPECT_EQ(option_board_date(clock.data(), 0xC5), "15/11 2011 10:30:05");  // only 6 bits of seconds
  Bytes zero = hex("00 00 00 00");
  EXPECT_EQ(option_board_date(zero.data(), 0x05), "");

  // In an L 126 reply the four clock bytes sit at record offset 101 and the seconds byte at offset
  // 100; each is one further along in the buffer because of the slot byte.
  Bytes p = meter_reply(1, 109, CLEAR_KEY, CLEAR_KEY);
  std::memcpy(p.data() + 1 + 101, clock.data(), 4);
  p[1 + 100] = 0x05;
  EXPECT_EQ(decode_meter_reply(p.data(), 126, 109, false)->board_date, "15/11 2011 10:30:05");
}

// Reply sizes needed per L field: 74 needs 57, 75 and 106 need 87, and 107 and 126 need 106. One
// byte fewer than needed yields no view.
TEST(ProtocolReplies, MeterReplyTooShortForItsLayoutDecodesNothing) {
  struct Case {
    int l_field;
    int needed;
  } cases[] = {{74, 57}, {75, 87}, {106, 87}, {107, 106}, {126, 106}};
  for (const Case& c : cases) {
    EXPECT_EQ(meter_reply_size_needed(c.l_field), c.needed) << c.l_field;
    Bytes p = meter_reply(0, c.needed, CLEAR_KEY, CLEAR_KEY);
    EXPECT_TRUE(decode_meter_reply(p.data(), c.l_field, c.needed, false).has_value()) << c.l_field;
    EXPECT_FALSE(decode_meter_reply(p.data(), c.l_field, c.needed - 1, false).has_value()) << c.l_field;
  }
}

// A 14-byte entry holds four time bytes read low byte first (0x3B9ACA00 = 1 000 000 000 seconds
// after 1970), then the manufacturer, six address bytes, the RSSI byte and the C field. With
// cnv_hyd set, a HYD entry reads the six bytes as version, media and then the id, so 34 12 01 07
// gives id 07011234.
TEST(ProtocolReplies, StatisticsEntry) {
  Bytes entry = hex("00 CA 9A 3B 24 23 78 56 34 12 01 07 9C 44");
  struct Case {
    bool cnv_hyd;
    const char* id;
    const char* version;
    const char* media;
  } cases[] = {
      {false, "12345678", "01", "0x07:Water"},
      {true, "07011234", "78", "0x56:Reserved"},
  };
  for (const Case& c : cases) {
    StatsRow row = decode_stats_entry(entry.data(), c.cnv_hyd);
    EXPECT_EQ(row.time, "2001-09-09 01:46:40");
    EXPECT_EQ(row.c_field, "0x44:T1  ");
    EXPECT_EQ(row.manufacturer, "0x2324:HYD");
    EXPECT_EQ(row.id, c.id);
    EXPECT_EQ(row.version, c.version);
    EXPECT_EQ(row.media, c.media);
    EXPECT_EQ(row.rssi, "-124");
  }
  // A manufacturer other than 0x2324 keeps the plain order even with cnv_hyd set.
  Bytes other_maker = hex("00 CA 9A 3B F5 16 78 56 34 12 01 07 9C 44");
  EXPECT_EQ(decode_stats_entry(other_maker.data(), true).id, "12345678");
}

// Only the four tagged C fields get a name. The two-character names are padded with two spaces to
// the width of T1_U, and 0x08 gets no name.
TEST(ProtocolReplies, CFieldTags) {
  const std::pair<uint8_t, const char*> cases[] = {
      {0x44, "0x44:T1  "}, {0x46, "0x46:T1_U"}, {0x48, "0x48:T2  "}, {0x06, "0x06:T2_U"}, {0x08, "0x08:"}};
  for (const auto& [c, text] : cases) EXPECT_EQ(c_field_text(c), text);
}

// STATS_DATA_SIZE holds ten entries. All-zero bytes still decode, while one byte fewer yields no
// rows.
TEST(ProtocolReplies, StatisticsNeedAllTenEntries) {
  Bytes data(STATS_DATA_SIZE, 0);
  auto rows = decode_statistics(data.data(), STATS_DATA_SIZE, false);
  ASSERT_TRUE(rows.has_value());
  EXPECT_EQ((*rows)[9].c_field, "0x00:");
  EXPECT_FALSE(decode_statistics(data.data(), STATS_DATA_SIZE - 1, false).has_value());
}

// The first two bytes give the start address low byte first, 0x0180. The 128 data bytes then make
// eight rows of 16, from 0x0180 to 0x01F0; with the leading newline that is nine newlines.
TEST(ProtocolReplies, EepromDump) {
  Bytes data = hex("80 01");
  for (int i = 0; i < 128; ++i) data.push_back(static_cast<uint8_t>(i));
  auto text = eeprom_dump_text(data.data(), static_cast<int>(data.size()));
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->substr(0, 1), "\n");
  EXPECT_NE(text->find("\n0x0180: 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F \n"), std::string::npos);
  EXPECT_NE(text->find("\n0x01F0: 70 71 72 73 74 75 76 77 78 79 7A 7B 7C 7D 7E 7F \n"), std::string::npos);
  EXPECT_EQ(std::count(text->begin(), text->end(), '\n'), 9);
  // A length of 129, meaning two address bytes and 127 data bytes, gives no text.
  EXPECT_FALSE(eeprom_dump_text(data.data(), 129).has_value());
}

}  // namespace
