// Reading received frames: routes by reply code, decryption length, key positions and the
// masked trace rows, and which settings replies are still awaited.
#include <gtest/gtest.h>

#include "mbus/mbus_frame.h"
#include "session/awaited_settings.h"
#include "codec/command_codes.h"
#include "codec/reply_dispatch.h"
#include "codec/trace_mask.h"
#include "protocol_bytes.h"

namespace {

using namespace protocol_test;

// A long frame with the long header: 68 L L 68 C A 72 <id..cfg> <data> CS 16.
Bytes long_frame(uint8_t control, uint8_t device_type, const Bytes& config_word, const Bytes& data) {
  // Frame bytes 7 to 18 are the long header after CI 72: 78 56 34 12, 24 23, 01, device type, two
  // zero bytes, and the configuration word at bytes 17 and 18. Data starts at frame byte 19.
  Bytes payload = hex("72 78 56 34 12 24 23 01") + Bytes{device_type} + hex("00 00") + config_word + data;
  MBUS_create_long_frame(0x01, control, payload.data(), static_cast<uint8_t>(payload.size()));
  uint16_t length = 0;
  uint8_t* raw = MBUS_get_raw_frame(&length);
  return Bytes(raw, raw + length);
}

int length_of(const Bytes& frame) { return static_cast<int>(frame.size()); }

TEST(ProtocolDispatch, RoutesByReplyCode) {
  struct Case {
    Bytes data;
    uint8_t device_type;
    Bytes config_word;
    ReplyRoute route;
  } cases[] = {
      {hex("0F 09") + repeat(0, 140), 0x0E, hex("00 00"), ReplyRoute::Statistics},
      {hex("0F 0A") + repeat(0, 33), 0x0E, hex("00 00"), ReplyRoute::DongleSettings},
      {hex("0F 0B 00") + repeat(0, 56), 0x0E, hex("00 00"), ReplyRoute::MeterSettings},
      {hex("0F 0C 80 01") + repeat(0, 128), 0x0E, hex("00 00"), ReplyRoute::Eeprom},
      {hex("0F 12") + repeat(0x41, 23), 0x0E, hex("00 00"), ReplyRoute::DongleVersion},
      {hex("0F 90") + repeat(0, 8), 0x0E, hex("00 00"), ReplyRoute::StickScan},
      {hex("0F 93 31 2E 30 00"), 0x0E, hex("00 00"), ReplyRoute::StickVersion},
      {hex("0F A0"), 0x0E, hex("00 00"), ReplyRoute::StickNoAnswer},
      {hex("0F A3"), 0x0E, hex("00 00"), ReplyRoute::StickNoAnswer},
      {hex("0F A5"), 0x0E, hex("00 00"), ReplyRoute::StickNoAnswer},
      {hex("0F A6"), 0x0E, hex("00 00"), ReplyRoute::StickWrongCrc},
      {hex("0F 0D"), 0x0E, hex("00 00"), ReplyRoute::NotSupported},
      {hex("0F 16 00"), 0x07, hex("00 00"), ReplyRoute::NotSupported},
      {hex("0F"), 0x0E, hex("00 00"), ReplyRoute::TooShort},
      {hex("5A 17 00 00"), 0x0E, hex("10 04"), ReplyRoute::None},
      {hex("5A 17 00 00"), 0x07, hex("10 04"), ReplyRoute::None},
      {hex("0C 13 56 34 12 00"), 0x07, hex("00 00"), ReplyRoute::None},
  };
  // A dongle reply is 0F plus a reply code at the start of the data. An unknown code gives
  // NotSupported, even with device type 07, and 0F alone gives TooShort. Data that does not start
  // with 0F gives None, as do meter records with device type 07.
  for (const Case& c : cases) {
    Bytes frame = long_frame(CONTROL_RSP_UD, c.device_type, c.config_word, c.data);
    EXPECT_EQ(route_reply(frame.data(), length_of(frame)), c.route) << "code " << int(c.data.size() > 1 ? c.data[1] : 0);
  }
}

TEST(ProtocolDispatch, ShortHeaderFramesAreNeitherRoutedNorDecrypted) {
  // CI 7A marks the short header, so this frame is neither routed nor taken as encrypted, even
  // though 0F 0A follows.
  Bytes short_header = hex("68 0B 0B 68 08 FB 7A 00 00 00 00 0F 0A 00 00 72 16");
  EXPECT_EQ(route_reply(short_header.data(), length_of(short_header)), ReplyRoute::None);
  EXPECT_FALSE(frame_is_encrypted(short_header.data(), length_of(short_header)));
  EXPECT_EQ(records_text_start(short_header.data(), length_of(short_header)), 13);

  // CI 72, but only 2 of the long header's 12 bytes come before the checksum.
  Bytes truncated_header = hex("68 05 05 68 08 FB 72 78 56 00 16");
  EXPECT_TRUE(long_header_missing(truncated_header.data(), length_of(truncated_header)));
  EXPECT_EQ(route_reply(truncated_header.data(), length_of(truncated_header)), ReplyRoute::None);
}

TEST(ProtocolDispatch, DecryptionNeedsRspUdLongHeaderAndMode4) {
  Bytes data = hex("0F 0A") + repeat(0x2F, 46);
  // 69 = 4 + L + 2, where L = 2 + 13 header bytes + 48 data bytes. Decryption needs control 08,
  // the long header and mode byte 04 after the byte count. 53 or 00 in those places rules it out.
  EXPECT_TRUE(frame_is_encrypted(long_frame(0x08, 0x0E, hex("30 04"), data).data(), 69));
  EXPECT_FALSE(frame_is_encrypted(long_frame(0x53, 0x0E, hex("30 04"), data).data(), 69));
  EXPECT_FALSE(frame_is_encrypted(long_frame(0x08, 0x0E, hex("30 00"), data).data(), 69));
}

TEST(ProtocolDispatch, DecryptionLengthIsWholeBlocksInsideTheFrame) {
  struct Case {
    uint8_t encrypted_size;
    int data_bytes;
    int decrypted;
  } cases[] = {
      {0x30, 48, 48},  // as announced
      {0x3F, 48, 48},  // rounded down to whole blocks
      {0x40, 48, 48},  // never beyond the frame's data
      {0x10, 15, 0},   // not even one block in the frame
      {0x00, 48, 0},
  };
  // The result is the announced count rounded down to 16-byte blocks and capped at the data
  // present. 0x3F = 63 gives 48; 0x40 = 64 with only 48 data bytes gives 48; 0x10 with 15 data
  // bytes gives 0.
  for (const Case& c : cases) {
    Bytes frame = long_frame(0x08, 0x0E, Bytes{c.encrypted_size, 0x04}, repeat(0x2F, c.data_bytes));
    EXPECT_EQ(decryption_length(frame.data(), length_of(frame)), c.decrypted) << int(c.encrypted_size);
  }
}

TEST(ProtocolDispatch, AnUnusedReplySaysWhatCameAndWhy) {
  const struct {
    Bytes frame;
    const char* text;
  } cases[] = {
      {long_frame(0x18, 0x0E, hex("10 04"), repeat(0x55, 16)),
       "control 0x18, address 0x01, CI 0x72, device type 0x0E: encrypted, but only a reply with control 0x08 (RSP_UD) "
       "is decrypted\n"},
      {long_frame(0x08, 0x0E, hex("00 00"), hex("01 02")),
       "control 0x08, address 0x01, CI 0x72, device type 0x0E: no dongle reply code in it\n"},
      {long_frame(0x08, 0x07, hex("00 00"), hex("01 02")),
       "control 0x08, address 0x01, CI 0x72, device type 0x07: no data record that is shown\n"},
      {hex("68 04 04 68 08 01 78 01 82 16"), "control 0x08, address 0x01, CI 0x78: not a dongle reply or a meter telegram\n"},
      {hex("68 00 00 68 00 16"), "control 0x00, address 0x16: not a dongle reply or a meter telegram\n"},
  };
  // In the last case L = 0, so the stop byte 16 sits where the address goes and is reported as
  // address 0x16.
  for (const auto& c : cases)
    EXPECT_EQ(unused_reply_text(c.frame.data(), length_of(c.frame)), std::string("Reply not used, nothing filled: ") + c.text);
}

TEST(ProtocolDispatch, EncryptedCommandsAreKnownByTheirHeader) {
  const struct {
    const char* frame;
    bool command, encrypted;
  } cases[] = {
      {"68 0A 0A 68 53 FB 7A 00 00 10 04 11 22 33 00 16", true, true},
      {"68 0A 0A 68 53 FB 7A 00 00 00 00 0F 01 2F 00 16", true, false},
      {"10 5B FB 56 16", false, false},
      {"68 0A 0A 68 08 00 72 00 00 10 04 11 22 33 00 16", false, false},
  };
  // These commands are control 53 to address FB with CI 7A, and 10 04 at frame bytes 9 and 10
  // marks one as encrypted. A frame with control 08 and CI 72 is neither, even with 10 04 in the
  // same place.
  for (const auto& c : cases) {
    const Bytes frame = hex(c.frame);
    EXPECT_EQ(is_command_frame(frame.data(), length_of(frame)), c.command) << c.frame;
    EXPECT_EQ(command_is_encrypted(frame.data(), length_of(frame)), c.encrypted) << c.frame;
  }
}

TEST(ProtocolDispatch, MeterTelegramTextStart) {
  // With device type 07, the shown records start at frame byte 19. The same data in a frame with
  // device type 0E has no records to show and gives -1.
  Bytes meter = long_frame(0x08, 0x07, hex("00 00"), hex("0C 13 56 34 12 00"));
  Bytes dongle = long_frame(0x08, 0x0E, hex("00 00"), hex("0C 13 56 34 12 00"));
  EXPECT_EQ(records_text_start(meter.data(), length_of(meter)), 19);
  EXPECT_EQ(records_text_start(dongle.data(), length_of(dongle)), -1);
}

TEST(ProtocolDispatch, KeyPositionsOfRepliesThatCarryKeys) {
  // Dongle settings records start after 0F 0A at frame byte 21. The key at record offset 17 gives
  // frame bytes 38 to 53.
  Bytes dongle = long_frame(0x08, 0x0E, hex("00 00"), hex("0F 0A") + repeat(0x11, 33));
  std::vector<int> positions = reply_key_positions(dongle.data(), length_of(dongle));
  ASSERT_EQ(positions.size(), 16u);
  EXPECT_EQ(positions.front(), 38);
  EXPECT_EQ(positions.back(), 53);

  // Meter settings add a slot byte, so the record starts at 22. Its two 16-byte keys at offsets 24
  // to 55 cover frame bytes 46 to 77.
  Bytes meter = long_frame(0x08, 0x0E, hex("00 00"), hex("0F 0B 00") + repeat(0x11, 74));
  positions = reply_key_positions(meter.data(), length_of(meter));
  ASSERT_EQ(positions.size(), 32u);
  EXPECT_EQ(positions.front(), 46);
  EXPECT_EQ(positions.back(), 77);

  // An encrypted reply yields no positions unless the third argument is true; then its 16 key
  // positions are returned.
  Bytes encrypted = long_frame(0x08, 0x0E, hex("30 04"), hex("0F 0A") + repeat(0x11, 46));
  EXPECT_TRUE(reply_key_positions(encrypted.data(), length_of(encrypted)).empty());
  EXPECT_EQ(reply_key_positions(encrypted.data(), length_of(encrypted), true).size(), 16u);

  // An EEPROM reply carries no key positions.
  Bytes other = long_frame(0x08, 0x0E, hex("00 00"), hex("0F 0C") + repeat(0x11, 130));
  EXPECT_TRUE(reply_key_positions(other.data(), length_of(other)).empty());
}

TEST(ProtocolDispatch, DumpRowsMaskKeyBytes) {
  Bytes data;
  for (int i = 0; i < 40; ++i) data.push_back(static_cast<uint8_t>(0xA0 + i));
  // Rows hold 32 bytes each, so 40 bytes make two rows, and indexes 1, 2 and 33 print as **. A
  // full row is the prefix, three characters per byte and a newline: 4 + 96 + 1 = 101.
  std::vector<std::string> rows = hex_dump_rows("Tx: ", "%02x ", data.data(), 40, {1, 2, 33});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].substr(0, 16), "Tx: a0 ** ** a3 ");
  EXPECT_EQ(rows[0].size(), 4 + 32 * 3 + 1u);
  EXPECT_EQ(rows[1], "Tx: c0 ** c2 c3 c4 c5 c6 c7 \n");
  // The format string decides the case of the hex digits.
  EXPECT_EQ(hex_dump_rows("Rx: ", "%02X ", data.data(), 2, {})[0], "Rx: A0 A1 \n");
}

}  // namespace

TEST(AwaitedSettings, AReadIsAwaitedUntilAnsweredOrItsSilentTicksRunOut) {
  AwaitedSettings awaited;
  EXPECT_FALSE(awaited.take(AwaitedSettings::kDongle)) << "no Get was sent";

  // expect(slot, n) awaits one reply for n silent ticks. After 2 of 3 ticks the dongle read is
  // still awaited and take consumes it; the third tick ends the meter read's wait.
  awaited.expect(AwaitedSettings::kDongle, 3);
  awaited.expect(AwaitedSettings::kFirstMeterSlot + 2, 3);
  awaited.silentTick();
  awaited.silentTick();
  EXPECT_TRUE(awaited.take(AwaitedSettings::kDongle)) << "on its last tick";
  EXPECT_FALSE(awaited.take(AwaitedSettings::kDongle)) << "a second copy of the reply";
  awaited.silentTick();
  EXPECT_FALSE(awaited.take(AwaitedSettings::kFirstMeterSlot + 2)) << "its wait ran out";

  awaited.expect(AwaitedSettings::kFirstMeterSlot, 21);
  awaited.forgetAll();
  EXPECT_FALSE(awaited.take(AwaitedSettings::kFirstMeterSlot));
  // -1 and a slot never expected both return false.
  EXPECT_FALSE(awaited.take(-1));
  EXPECT_FALSE(awaited.take(AwaitedSettings::kFirstMeterSlot + 4));
}

// Get sent twice: each awaits its own reply, so both replies fill the tab, and a third copy
// does not.
TEST(AwaitedSettings, AGetSentAgainAwaitsASecondReply) {
  AwaitedSettings awaited;
  // Each expect adds its own awaited reply with its own tick count, so two takes succeed after two
  // expects.
  awaited.expect(AwaitedSettings::kDongle, 21);
  awaited.silentTick();
  awaited.expect(AwaitedSettings::kDongle, 21);
  EXPECT_TRUE(awaited.take(AwaitedSettings::kDongle)) << "the first reply";
  EXPECT_TRUE(awaited.take(AwaitedSettings::kDongle)) << "the second reply";
  EXPECT_FALSE(awaited.take(AwaitedSettings::kDongle)) << "a third copy";

  // Two waits of 2 ticks each both run out after 2 ticks.
  awaited.expect(AwaitedSettings::kDongle, 2);
  awaited.expect(AwaitedSettings::kDongle, 2);
  awaited.silentTick();
  awaited.silentTick();
  EXPECT_FALSE(awaited.take(AwaitedSettings::kDongle)) << "both waits ran out";
}
