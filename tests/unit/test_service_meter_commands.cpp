// Records, plain and secure data of the commands to a meter's option board, and the meter slot
// that decides the form.
#include <gtest/gtest.h>

#include "crypto/aes_text.h"
#include "hex_bytes.h"
#include "mbus/mbus_frame.h"
#include "codec/meter_commands.h"

namespace {

// The same key encrypts and decrypts the secure block, so the round trip needs no known
// ciphertext.
constexpr const char* kKey = "000102030405060708090A0B0C0D0E0F";
// 1 January 2024 12:34:56 as opened the secure block in these tests.
constexpr DateTimeRecord kNow = {0x06, 0x6D, 0x38, 0x22, 0x0C, 0x01, 0x31, 0x00};

// MBUS_get_raw_frame takes no frame argument, so it is called after MBUS_create_long_frame and
// returns the frame just built. The data size is cast to one byte.
std::string long_frame(uint8_t address, const std::vector<uint8_t>& data) {
  MBUS_create_long_frame(address, CONTROL_SND_UD, data.data(), static_cast<uint8_t>(data.size()));
  uint16_t length = 0;
  const uint8_t* frame = MBUS_get_raw_frame(&length);
  return hex_of(frame, length);
}

// The record fills both the plain and the secure member of the command, and kNow opens the secure
// block. access_02fd puts 02 FD into the secure header in place of 00 00.
MeterCommand same_record(const std::vector<uint8_t>& record, bool access_02fd = false) {
  return {record, kNow, record, access_02fd};
}

struct PlainCase {
  const char* name;
  std::vector<uint8_t> data;
  const char* frame;
};

// Each frame is 68 L L 68, control 53, address 01, the data, a checksum and 16. L counts control,
// address and data, and the checksum is their sum modulo 256. For Reset App the data is one byte,
// so L = 3 and 0x53 + 0x01 + 0x50 = 0xA4. In the plain form the access flag of Valve close and
// Read Out leaves no trace.
TEST(ServiceMeterCommands, PlainFramesToAddressOneAreByteExact) {
  DateTimeRecord new_time_record = date_time_record_of_text("30/06-09 14:30");
  std::vector<uint8_t> new_time(new_time_record.begin(), new_time_record.end());
  const PlainCase cases[] = {
      {"Reset App", {CI_APPLICATION_RESET}, "68 03 03 68 53 01 50 A4 16"},
      {"Set NewAddr 5", meter_command_data(same_record(new_address_record(5)), false),
       "68 06 06 68 53 01 51 01 7A 05 25 16"},
      {"Valve close", meter_command_data(same_record(valve_record(0), true), false),
       "68 07 07 68 53 01 51 01 FD 1F 00 C2 16"},
      {"Read Out 0:Vol Corr", meter_command_data(same_record(read_out_record(0), true), false),
       "68 05 05 68 53 01 51 08 13 C0 16"},
      {"F:All with RST",
       meter_command_data(same_record(alarm_reset_record(list_item_value("7:RST alarm"), list_item_value("F:All"))),
                          false),
       "68 08 08 68 53 01 51 01 FD 97 07 FF 40 16"},
      {"BattDays 365", meter_command_data(same_record(battery_days_record(0, "00000365")), false),
       "68 0B 0B 68 53 01 51 8C 30 96 00 65 03 00 00 5F 16"},
      {"Sel device", *device_selection_data("123456782ed20103"),
       "68 0B 0B 68 53 01 52 78 56 34 12 D2 2E 01 03 BE 16"},
      {"Set Date/Time", meter_command_data({new_time, kNow, new_time, false}, false),
       "68 0B 0B 68 53 01 51 06 6D 00 1E 0E 3E 16 00 98 16"},
  };
  for (const PlainCase& c : cases) EXPECT_EQ(long_frame(1, c.data), c.frame) << c.name;
}

struct SecureCase {
  const char* name;
  MeterCommand command;
  const char* plain;  // header and block before encryption
};

// Each secure form is a five-byte header followed by one 16-byte block: the eight-byte time
// record, the command record and 0x2F fill. For the new address that is 8 + 3 + 5 fill bytes;
// Battery days, at 8 + 8, needs no fill. Set Date/Time takes its record from the third member and
// its opening time from the second, whose seconds byte is 00 here instead of kNow's 38.
TEST(ServiceMeterCommands, SecureFormsEncryptOneBlockThatDecryptsBack) {
  const SecureCase cases[] = {
      {"Set NewAddr 5", same_record(new_address_record(5)),
       "5A 00 00 10 04 06 6D 38 22 0C 01 31 00 01 7A 05 2F 2F 2F 2F 2F"},
      {"Valve close", same_record(valve_record(0), true),
       "5A 02 FD 10 04 06 6D 38 22 0C 01 31 00 01 FD 1F 00 2F 2F 2F 2F"},
      {"Read Out 3:Unc volume", same_record(read_out_record(3), true),
       "5A 02 FD 10 04 06 6D 38 22 0C 01 31 00 08 93 3A 2F 2F 2F 2F 2F"},
      {"F:All with RST", same_record(alarm_reset_record(7, 0xFF)),
       "5A 00 00 10 04 06 6D 38 22 0C 01 31 00 01 FD 97 07 FF 2F 2F 2F"},
      {"BattDays 365", same_record(battery_days_record(0, "00000365")),
       "5A 00 00 10 04 06 6D 38 22 0C 01 31 00 8C 30 96 00 65 03 00 00"},
      {"Set Date/Time", {{}, date_time_record_of_text("01/01-24 12:34"), {0x06, 0x6D, 0x00, 0x1E, 0x0E, 0x3E, 0x16, 0x00}, false},
       "5A 00 00 10 04 06 6D 00 22 0C 01 31 00 06 6D 00 1E 0E 3E 16 00"},
  };
  for (const SecureCase& c : cases) {
    std::vector<uint8_t> data = meter_command_data(c.command, true);
    ASSERT_EQ(hex_of(data), c.plain) << c.name;
    std::vector<uint8_t> sent = data;
    // The copy is encrypted in place. Only the 16 bytes after the five header bytes change, and
    // decrypting just those bytes must give the plain data back.
    encrypt_after_header(sent, kKey);
    EXPECT_EQ(hex_of(sent.data(), 5), hex_of(data.data(), 5)) << c.name << ": the header goes in clear";
    EXPECT_NE(sent, data) << c.name;
    decrypt(kKey, sent.data() + 5, 16);
    EXPECT_EQ(sent, data) << c.name;
  }
}

// Each slot holds mbus_address, options and key as text. meter_form takes the first slot whose
// address reads as the number, and a secure form carries that slot's key. Options 2f or 2F choose
// date type F without security.
TEST(ServiceMeterCommands, FirstSlotWithTheAddressNumberDecidesTheForm) {
  MeterSlots slots = {{{"3", "07", "11111111111111111111111111111111"},
                       {"01", "07", "22222222222222222222222222222222"},
                       {"1", "07", "33333333333333333333333333333333"},
                       {"9", "2f", ""}}};
  MeterForm form = meter_form(slots, 1);  // "01" reads as 1 and comes before "1"
  EXPECT_TRUE(form.secure);
  EXPECT_EQ(form.key, "22222222222222222222222222222222");
  EXPECT_FALSE(meter_form(slots, 5).secure) << "an address in no slot goes plain";
  EXPECT_TRUE(meter_form(slots, 9).date_type_f);
  EXPECT_FALSE(meter_form(slots, 9).secure);
  slots[1].options = "47";
  EXPECT_FALSE(meter_form(slots, 1).secure) << "only options reading exactly 07 go secure";
  slots[3].options = "2F";
  EXPECT_TRUE(meter_form(slots, 9).date_type_f);
  // 259 is 0x103, and keeping only the low byte leaves 3, so slot 0 now matches address 3.
  slots[0].mbus_address = "259";  // taken as a byte: 3
  EXPECT_EQ(meter_slot_of_address(slots, 3), 0);
}

TEST(ServiceMeterCommands, RadioVariantsMatchTheAddressAsText) {
  MeterSlots slots = {{{"01", "", ""}, {"2", "", ""}, {"1", "", ""}, {"", "", ""}}};
  // meter_slot_of_address_text compares the texts exactly, so "1" passes over "01" and finds slot
  // 2; an address found in no slot gives -1.
  EXPECT_EQ(meter_slot_of_address_text(slots, "1"), 2) << "\"01\" is not \"1\"";
  EXPECT_EQ(meter_slot_of_address_text(slots, "01"), 0);
  EXPECT_EQ(meter_slot_of_address_text(slots, "3"), -1);
  EXPECT_EQ(meter_slot_of_address(slots, 1), 0) << "the numeric match takes \"01\"";
}

// Digits are taken in pairs from the end of eight characters, so "00000365" gives 65 03 00 00. A
// shorter text is padded at its end, so "365" reads as "36500000" and gives 00 00 50 36. A
// non-digit counts as 0 and characters past the eighth are dropped. The first argument lands in
// the fourth byte: 01 here, 00 in the earlier tests.
TEST(ServiceMeterCommands, BatteryDaysArePackedAsBcdLeastSignificantFirst) {
  const std::pair<const char*, const char*> cases[] = {
      {"00000365", "8C 30 96 01 65 03 00 00"},
      {"12345678", "8C 30 96 01 78 56 34 12"},
      {"365", "8C 30 96 01 00 00 50 36"},  // missing characters at the end count as 0
      {"0000x365", "8C 30 96 01 65 03 00 00"},
      {"", "8C 30 96 01 00 00 00 00"},
      {"1234567890", "8C 30 96 01 78 56 34 12"},
  };
  for (const auto& [digits, record] : cases) EXPECT_EQ(hex_of(battery_days_record(1, digits)), record) << digits;
}

TEST(ServiceMeterCommands, ReadOutRecordsAndListValues) {
  EXPECT_EQ(hex_of(read_out_record(list_item_hex_value("6:Valve pos"))), "88 40 FD 1A");
  EXPECT_EQ(hex_of(read_out_record(list_item_hex_value("a:Date form 1"))), "08 6D");
  EXPECT_EQ(hex_of(read_out_record(list_item_hex_value("9:Days batt"))), "88 30 16");
  EXPECT_TRUE(read_out_record(11).empty());
  // list_item_value reads the character before the colon as a hex digit, except that F:All gives
  // 0xFF; an empty item gives 0. A read-out value of 11 has no record.
  EXPECT_EQ(list_item_value("4:AND alarm"), 4);
  EXPECT_EQ(list_item_value("F:All"), 0xFF);
  EXPECT_EQ(list_item_value("3:Force open"), 3);
  EXPECT_EQ(list_item_value(""), 0);
}

TEST(ServiceMeterCommands, DeviceSelectionNeedsEightOrSixteenCharacters) {
  // Eight characters give 52 and the id bytes reversed. Sixteen characters add manufacturer,
  // version and type, as in the Sel device frame. Any other length gives no data.
  EXPECT_EQ(hex_of(*device_selection_data("12345678")), "52 78 56 34 12");
  EXPECT_EQ(hex_of(*device_selection_data("1234567g")), "52 70 56 34 12") << "a non-hex character counts as 0";
  for (const char* text : {"", "1234567", "123456789", "123456782ed2010", "123456782ed201034"})
    EXPECT_FALSE(device_selection_data(text)) << text;
}

TEST(ServiceMeterCommands, DateTimeTextGivesATypeIRecord) {
  // The fields are day, month, year, hour and minute, each ended by any one character; "1/1-24
  // 0:5" shows that one-digit fields are read as well.
  const std::pair<const char*, const char*> cases[] = {
      {"30/06-09 14:30", "06 6D 00 1E 0E 3E 16 00"},
      {"30.06.09.14.30", "06 6D 00 1E 0E 3E 16 00"},  // any one separating character
      {"1/1-24 0:5", "06 6D 00 05 00 01 31 00"},
      {"31/12-99 23:59", "06 6D 00 3B 17 7F CC 00"},
      {"30/06", "06 6D 00 00 00 1E 06 00"},  // what is missing counts as 0
      {"", "06 6D 00 00 00 00 00 00"},
  };
  for (const auto& [text, record] : cases) {
    DateTimeRecord r = date_time_record_of_text(text);
    EXPECT_EQ(hex_of(r.data(), r.size()), record) << text;
  }
}

}  // namespace
