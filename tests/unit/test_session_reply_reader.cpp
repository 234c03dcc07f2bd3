// The one reply reader of the window and kelvaro-cli: the key of the sender, decryption,
// route and whether the reply is of use.
#include <gtest/gtest.h>

#include "codec/command_codes.h"
#include "protocol_frames.h"
#include "session/reply_reader.h"

namespace {

using namespace protocol_test;

// Three different keys: the dongle frames below are encrypted under kDongleKey, the meter
// telegrams under kMeterKey, and kOtherKey matches neither, for the wrong-key case.
const char* const kDongleKey = "000102030405060708090A0B0C0D0E0F";
const char* const kMeterKey = "F0E0D0C0B0A090807060504030201000";
const char* const kOtherKey = "11111111111111111111111111111111";

// Builds the keys read_reply is given: the dongle key passed in, plus meter slot 7 with an empty
// key and slot 9 with meter_key. The meter case expects key_source 1, the position of the slot 9
// entry here, and a sender of 12 finds no slot at all.
ReplyKeys keys(const std::string& dongle, const std::string& meter_key = kMeterKey) {
  ReplyKeys keys;
  keys.dongle = dongle;
  keys.meter_slots = {{7, ""}, {9, meter_key}};
  return keys;
}

}  // namespace

TEST(ReplyReader, KeyDecryptionRouteAndUse) {
  // A 33-byte settings body, all 0xFF but its first byte, is the payload of every dongle-settings
  // case.
  Bytes settings(33, 0xFF);
  settings[0] = 0x05;
  const Bytes meter_body = hex("0C 13 08 01 00 00");
  // key_source is -1 where no key was used. A plain frame can still fail, as the stick error and
  // the unread code show. A wrong or missing key keeps kDongleKeySource but routes nowhere.
  const struct {
    const char* name;
    Bytes frame;
    ReplyKeys keys;
    ReplyReading::Decryption decryption;
    int key_source;
    ReplyRoute route;
    bool failed;
  } cases[] = {
      {"a plain dongle reply", dongle_reply(RSP_DONGLE_SETTINGS, settings), keys(""), ReplyReading::Decryption::Plain,
       -1, ReplyRoute::DongleSettings, false},
      {"an encrypted dongle reply under its key", dongle_reply(RSP_DONGLE_SETTINGS, settings, kDongleKey),
       keys(kDongleKey), ReplyReading::Decryption::Decrypted, kDongleKeySource, ReplyRoute::DongleSettings, false},
      {"under another key", dongle_reply(RSP_DONGLE_SETTINGS, settings, kDongleKey), keys(kOtherKey),
       ReplyReading::Decryption::WrongKey, kDongleKeySource, ReplyRoute::None, true},
      {"with no key given", dongle_reply(RSP_DONGLE_SETTINGS, settings, kDongleKey), keys(""),
       ReplyReading::Decryption::NoKey, kDongleKeySource, ReplyRoute::None, true},
      {"a meter's telegram under its slot's key", long_header_frame(meter_body, kMeterKey, 0x03, 9), keys(""),
       ReplyReading::Decryption::Decrypted, 1, ReplyRoute::None, false},
      {"a meter that no slot has", long_header_frame(meter_body, kMeterKey, 0x03, 12), keys(""),
       ReplyReading::Decryption::NoSlotForSender, -1, ReplyRoute::None, true},
      {"a stick error", dongle_reply(0xA3, {}), keys(""), ReplyReading::Decryption::Plain, -1,
       ReplyRoute::StickNoAnswer, true},
      {"a code not read", dongle_reply(0x0D, {}), keys(""), ReplyReading::Decryption::Plain, -1,
       ReplyRoute::NotSupported, true},
  };
  for (const auto& c : cases) {
    const ReplyReading reading = read_reply(c.frame, c.keys);
    EXPECT_EQ(reading.decryption, c.decryption) << c.name;
    EXPECT_EQ(reading.key_source, c.key_source) << c.name;
    EXPECT_EQ(reading.route, c.route) << c.name;
    EXPECT_EQ(reply_failed(reading), c.failed) << c.name;
  }
}

// The same meter body with a null key goes out unencrypted, and read_reply still renders its
// records as text.
TEST(ReplyReader, AMeterTelegramIsReadAsText) {
  const ReplyReading reading = read_reply(long_header_frame(hex("0C 13 08 01 00 00"), nullptr, 0x03, 9), keys(""));
  EXPECT_NE(reading.records_text, "");
  EXPECT_FALSE(reply_failed(reading));
}

// read_reply sets header_missing for this frame, and the reply fails even though a dongle key is
// given.
TEST(ReplyReader, AFrameTooShortForItsLongHeaderIsNotRead) {
  const ReplyReading reading = read_reply(hex("68 05 05 68 08 01 72 78 56 00 16"), keys(kDongleKey));
  EXPECT_TRUE(reading.header_missing);
  EXPECT_TRUE(reply_failed(reading));
}
