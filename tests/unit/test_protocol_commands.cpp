// Command payloads and frames of the dongle protocol, byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypto/aes_text.h"
#include "mbus/mbus_frame.h"
#include "protocol_bytes.h"
#include "codec/command_codes.h"
#include "codec/command_payload.h"
#include "codec/dongle_record.h"
#include "codec/eeprom_dump.h"
#include "codec/meter_record.h"

namespace {

using namespace protocol_test;

// Wraps a command payload in a long frame to the dongle address with SND_UD control; the expected
// frames show these as FB and 53.
Bytes frame_of(const Bytes& payload) {
  MBUS_create_long_frame(DONGLE_ADDRESS, CONTROL_SND_UD, payload.data(), static_cast<uint8_t>(payload.size()));
  uint16_t length = 0;
  uint8_t* raw = MBUS_get_raw_frame(&length);
  return Bytes(raw, raw + length);
}

// A 16-byte AES key written as 32 hex digits.
const char* const KEY = "000102030405060708090A0B0C0D0E0F";

struct PlainCase {
  const char* name;
  uint8_t code;
  Bytes data;
  Bytes frame;
};

TEST(ProtocolCommands, PlainCommandsFrameAsOnTheWire) {
  // A plain payload is 7A 00 00 00 00 0F, the command code, then the data. The 7 bytes of get
  // dongle settings give L = 9 and checksum 53 + FB + 7A + 0F + 01 = 0x1D8, kept as D8.
  const PlainCase cases[] = {
      {"get dongle settings", CMD_GET_DONGLE_SETTINGS, {}, hex("68 09 09 68 53 FB 7A 00 00 00 00 0F 01 D8 16")},
      {"get meter 2 settings", CMD_GET_METER_SETTINGS, {0x01}, hex("68 0A 0A 68 53 FB 7A 00 00 00 00 0F 03 01 DB 16")},
      {"eeprom page 3", CMD_READ_EEPROM, {0x80, 0x01}, hex("68 0B 0B 68 53 FB 7A 00 00 00 00 0F 05 80 01 5D 16")},
  };
  for (const PlainCase& c : cases) {
    CommandPayload payload = build_command_payload(c.code, c.data.data(), static_cast<int>(c.data.size()), 0);
    EXPECT_FALSE(payload.encrypted) << c.name;
    EXPECT_EQ(frame_of(payload.bytes), c.frame) << c.name;
  }
}

TEST(ProtocolCommands, EncryptionRuleNeedsBit2AndTheWiredApplication) {
  // Encryption needs bit 2 (0x04) of the options byte and wired application 1. 0x84 with 1
  // qualifies; 0x80, 0x84 with 0, and an empty options text do not.
  EXPECT_FALSE(encryption_rule(options_byte_of_text("80"), 1));
  EXPECT_TRUE(encryption_rule(options_byte_of_text("84"), 1));
  EXPECT_FALSE(encryption_rule(options_byte_of_text("84"), 0));
  EXPECT_FALSE(encryption_rule(options_byte_of_text(""), 1));
  EXPECT_EQ(options_byte_of_text("8"), 0);  // an odd last digit counts for nothing
}

TEST(ProtocolCommands, EncryptedGetDongleSettingsIsFilledEchoedAndEncrypted) {
  CommandPayload payload = build_command_payload(CMD_GET_DONGLE_SETTINGS, nullptr, 0, ENCRYPT_ONE_BLOCK);
  // The byte after 00 00 is the count of encrypted bytes, 0x10 for one 16-byte block, followed by
  // 04. Encryption starts at payload offset 5, so 0F 01 plus 14 fill bytes 2F make the block, 21
  // bytes in all.
  Bytes plain = hex("7A 00 00 10 04 0F 01") + repeat(0x2F, 14);
  ASSERT_EQ(payload.bytes, plain);
  // The echo is the frame head plus the payload: L = 0x17 = 23 covers control, address and the 21
  // payload bytes.
  EXPECT_EQ(encryption_echo_bytes(payload.bytes.data(), 21, DONGLE_ADDRESS), hex("68 17 17 68 53 FB") + plain);

  encrypt_command_payload(payload, KEY);
  Bytes frame = frame_of(payload.bytes);
  // 29 = 4 + 23 + 2. Frame bytes 0 to 10 stay plain, and bytes 11 to 26 hold the ciphertext.
  ASSERT_EQ(frame.size(), 29u);
  EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 11), hex("68 17 17 68 53 FB 7A 00 00 10 04"));
  Bytes block(frame.begin() + 11, frame.begin() + 27);
  EXPECT_NE(block, Bytes(plain.begin() + 5, plain.end()));
  decrypt(KEY, block.data(), 16);
  EXPECT_EQ(block, Bytes(plain.begin() + 5, plain.end()));
}

TEST(ProtocolCommands, StatisticsRequestIsAShortFrame) {
  MBUS_create_short_frame(DONGLE_ADDRESS, CONTROL_REQ_UD2);
  uint16_t length = 0;
  uint8_t* raw = MBUS_get_raw_frame(&length);
  EXPECT_EQ(Bytes(raw, raw + length), hex("10 5B FB 56 16"));
}

TEST(ProtocolCommands, EepromPageAddressWrapsAt16Bits) {
  // A page number maps to page × 128 in 16 bits. 3 gives 0x0180; 512 gives 65536, which wraps to
  // 0; text that is not a number gives 0.
  EXPECT_EQ(eeprom_page_address("0"), 0x0000);
  EXPECT_EQ(eeprom_page_address("3"), 0x0180);
  EXPECT_EQ(eeprom_page_address("255"), 0x7F80);
  EXPECT_EQ(eeprom_page_address("512"), 0x0000);
  EXPECT_EQ(eeprom_page_address("x"), 0x0000);
}

// The address texts are manufacturer 0x2ed2, 12345678, 01 and media 0x0E, in the order
// DongleTabTexts takes them.
DongleTabTexts example_dongle(const char* options, const char* key) {
  return {{"0x2ed2", "12345678", "01", "0x0E"}, options, key};
}

TEST(ProtocolCommands, SetDongleSettingsPlainWithUnchangedKey) {
  // A key text showing only a CRC leaves the key unchanged. With options 07 and wired mode 0 the
  // record still goes plain.
  DongleSetRecord set = dongle_set_record(example_dongle("07", "Crc16 for AES: 0x1234 "), false, 0);
  ASSERT_EQ(set.error, DongleSetError::None);
  EXPECT_FALSE(set.encrypted);
  std::vector<int> key_offsets;
  for (int i = 0; i < 16; ++i) key_offsets.push_back(DONGLE_RECORD_KEY + i);
  CommandPayload payload =
      build_command_payload(CMD_SET_DONGLE_SETTINGS, set.record, DONGLE_RECORD_SIZE, 0, key_offsets);
  // The 33-byte record: options 07, 78 56 34 12, manufacturer D2 2E, 01, 0E, then a second copy
  // with the manufacturer first. Last come 16 key bytes filled with 2A, because the key is
  // unchanged.
  EXPECT_EQ(payload.bytes,
            hex("7A 00 00 00 00 0F 02 07 78 56 34 12 D2 2E 01 0E D2 2E 78 56 34 12 01 0E") + repeat(0x2A, 16));
  // Record key offsets 17 to 32 become payload indexes 24 to 39 after the 7 payload head bytes.
  // They become frame positions 30 to 45 after the 6 frame head bytes.
  std::vector<int> positions = payload_to_frame_positions(payload.key_indexes);
  ASSERT_EQ(positions.size(), 16u);
  EXPECT_EQ(positions.front(), 30);
  EXPECT_EQ(positions.back(), 45);
}

TEST(ProtocolCommands, SetDongleSettingsRefusals) {
  struct Case {
    const char* name;
    DongleTabTexts tab;
    int wired_mode;
    DongleSetError error;
  };
  DongleTabTexts no_prefix = example_dongle("07", KEY);
  no_prefix.address.manufacturer = "2ed2";
  DongleTabTexts media = example_dongle("07", KEY);
  media.address.media = "0E";
  // A CRC-only key is refused when the record must go encrypted. A key of 32 asterisks is refused
  // in either mode. Manufacturer and media must keep their 0x prefix.
  const Case cases[] = {
      {"crc key while encrypted", example_dongle("07", "Crc16 for AES: 0x1234 "), 1, DongleSetError::KeyNeeded},
      {"hidden key", example_dongle("03", std::string(32, '*').c_str()), 0, DongleSetError::KeyHidden},
      {"hidden key encrypted", example_dongle("07", std::string(32, '*').c_str()), 1, DongleSetError::KeyHidden},
      {"manufacturer without 0x", no_prefix, 1, DongleSetError::Manufacturer},
      {"media without 0x", media, 1, DongleSetError::Media},
  };
  for (const Case& c : cases) EXPECT_EQ(dongle_set_record(c.tab, false, c.wired_mode).error, c.error) << c.name;
  EXPECT_EQ(std::string(dongle_set_error_text(DongleSetError::KeyNeeded)), "Please key in the Dongle AES key");
  EXPECT_EQ(std::string(dongle_set_error_text(DongleSetError::Media)),
            "Input error\nMedia code must be in hex with leading 0x, ex: 0x0E");
}

TEST(ProtocolCommands, RemoveEncryptionIsSentEncryptedWithBit2Cleared) {
  // With true as the second argument, options 07 go out as 03, with bit 2 cleared. Yet the record
  // is still sent encrypted and carries the full key at offsets 17 to 32.
  DongleSetRecord set = dongle_set_record(example_dongle("07", KEY), true, 1);
  ASSERT_EQ(set.error, DongleSetError::None);
  EXPECT_TRUE(set.encrypted);
  EXPECT_EQ(set.record[0], 0x03);
  EXPECT_EQ(Bytes(set.record + 17, set.record + 33), hex("000102030405060708090A0B0C0D0E0F"));
  CommandPayload payload =
      build_command_payload(CMD_SET_DONGLE_SETTINGS, set.record, DONGLE_RECORD_SIZE, ENCRYPT_THREE_BLOCKS);
  // From payload offset 5 come 0F 02 and the 33-byte record, 35 bytes. These are filled with 13
  // bytes 2F up to 48, three blocks: 5 + 48 = 53.
  ASSERT_EQ(payload.bytes.size(), 53u);
  EXPECT_EQ(Bytes(payload.bytes.begin(), payload.bytes.begin() + 8), hex("7A 00 00 30 04 0F 02 03"));
  EXPECT_EQ(Bytes(payload.bytes.end() - 13, payload.bytes.end()), repeat(0x2F, 13));
}

// A meter slot in its erased form: all-F address and keys, install state 255.
MeterTabTexts deleted_meter() {
  MeterTabTexts tab;
  tab.address = {"0xffff:", "ffffffff", "ff", "0xff:Reserved"};
  tab.options = "00";
  tab.install_state = "255";
  tab.mbus_address = "0";
  tab.t1 = "900";
  tab.t2 = "4";
  tab.iek = tab.key = "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF";
  return tab;
}

// The set-meter data is the 0-based slot number followed by the whole meter record.
Bytes slot_and_record(uint8_t slot, const MeterSetRecord& set) {
  return Bytes{slot} + Bytes(set.record, set.record + METER_RECORD_SIZE);
}

TEST(ProtocolCommands, DeleteMeter2IsThePlainErasedRecord) {
  MeterSetRecord set = meter_set_record(deleted_meter(), false, false, false);
  ASSERT_EQ(set.error, MeterSetError::None);
  Bytes data = slot_and_record(1, set);
  CommandPayload payload =
      build_command_payload(CMD_SET_METER_SETTINGS, data.data(), static_cast<int>(data.size()), 0);
  // Slot 01, then record bytes 00 FF 00 00, 16 address bytes FF, t1 = 900 as 84 03, t2 = 4 as 04
  // 00, 32 key bytes FF, 17 bytes 30 and FF. 7 + 1 + 74 = 82.
  Bytes expected = hex("7A 00 00 00 00 0F 04 01 00 FF 00 00") + repeat(0xFF, 16) + hex("84 03 04 00") +
                   repeat(0xFF, 32) + repeat(0x30, 17) + hex("FF");
  EXPECT_EQ(payload.bytes, expected);
  EXPECT_EQ(payload.bytes.size(), 82u);
}

TEST(ProtocolCommands, EncryptedSetMeterUsesOnly69PayloadBytes) {
  MeterTabTexts tab = deleted_meter();
  tab.iek = "00112233445566778899AABBCCDDEEFF";
  MeterSetRecord set = meter_set_record(tab, false, true, false);
  ASSERT_EQ(set.error, MeterSetError::None);
  Bytes data = slot_and_record(0, set);
  std::vector<int> key_offsets;
  for (int i = 0; i < 32; ++i) key_offsets.push_back(1 + METER_RECORD_IEK + i);
  CommandPayload payload = build_command_payload(CMD_SET_METER_SETTINGS, data.data(), static_cast<int>(data.size()),
                                                 ENCRYPT_FOUR_BLOCKS, key_offsets);
  // Four blocks allow 64 bytes from offset 5, so the payload stops at 69 bytes. Its last byte is
  // record[60]: payload index 68, minus 7 head bytes, minus the slot byte. Record bytes after that
  // are not sent, and the frame's L is 69 + 2 = 71.
  ASSERT_EQ(payload.bytes.size(), 69u);
  EXPECT_EQ(Bytes(payload.bytes.begin(), payload.bytes.begin() + 8), hex("7A 00 00 40 04 0F 04 00"));
  EXPECT_EQ(payload.bytes.back(), set.record[60]);
  EXPECT_EQ(payload.key_indexes.size(), 32u);
  EXPECT_EQ(frame_of(payload.bytes)[1], 71);
}

TEST(ProtocolCommands, HydrometerAddressLayouts) {
  MeterTabTexts tab = deleted_meter();
  // Options 11 and 01 differ only in 0x10. Together with Cnv HYD, that bit decides how the two
  // address copies at record offsets 4 to 19 are laid out.
  tab.options = "11";
  tab.address = {"0x2324", "12345678", "01", "0x07"};
  struct Case {
    bool cnv_hyd;
    Bytes offsets_4_to_19;
  } cases[] = {
      {false, hex("34 12 01 07 24 23 78 56 24 23 78 56 34 12 01 07")},
      {true, hex("78 56 34 12 24 23 01 07 24 23 01 07 78 56 34 12")},
  };
  for (const Case& c : cases) {
    MeterSetRecord set = meter_set_record(tab, c.cnv_hyd, false, false);
    EXPECT_EQ(Bytes(set.record + 4, set.record + 20), c.offsets_4_to_19) << "Cnv HYD " << c.cnv_hyd;
  }
  tab.options = "01";  // not a hydrometer: both copies in their own order
  MeterSetRecord plain = meter_set_record(tab, true, false, false);
  EXPECT_EQ(Bytes(plain.record + 4, plain.record + 20), hex("78 56 34 12 24 23 01 07 24 23 78 56 34 12 01 07"));
}

TEST(ProtocolCommands, SetMeterKeyRules) {
  MeterTabTexts tab = deleted_meter();
  tab.iek = "Crc16 for IEK: 0xbeef ";
  tab.key = "Crc16 for key: 0x1234 ";
  // With CRC-only texts both keys stay unchanged, and record offsets 24 to 55 are filled with 2A.
  // Setting the fourth argument as well is refused when the third is true, but not when it is
  // false.
  MeterSetRecord unchanged = meter_set_record(tab, false, true, false);
  ASSERT_EQ(unchanged.error, MeterSetError::None);
  EXPECT_EQ(Bytes(unchanged.record + 24, unchanged.record + 56), repeat(0x2A, 32));
  EXPECT_EQ(meter_set_record(tab, false, true, true).error, MeterSetError::DongleKeyNeeded);
  EXPECT_EQ(meter_set_record(tab, false, false, true).error, MeterSetError::None);

  MeterTabTexts hidden = deleted_meter();
  hidden.key = std::string(32, '*');
  EXPECT_EQ(meter_set_record(hidden, false, false, false).error, MeterSetError::KeyHidden);
  // With both keys hidden, the IEK error is the one reported.
  hidden.iek = std::string(32, '*');
  EXPECT_EQ(meter_set_record(hidden, false, false, false).error, MeterSetError::IekHidden);

  MeterTabTexts no_prefix = deleted_meter();
  // A media text without 0x is refused.
  no_prefix.address.media = "07";
  EXPECT_EQ(meter_set_record(no_prefix, false, false, false).error, MeterSetError::Media);
  EXPECT_EQ(std::string(meter_set_error_text(MeterSetError::Manufacturer)),
            "Input error\nManufacturer code must be in hex with leading 0x,  ");
}

}  // namespace
