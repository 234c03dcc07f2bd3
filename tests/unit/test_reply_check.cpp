// Telling a reply decrypted with the right key from one decrypted with a wrong key, and the
// decoded trace line of each frame.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "crypto/aes_text.h"
#include "codec/frame_text.h"
#include "codec/reply_check.h"
#include "codec/reply_dispatch.h"
#include "protocol_frames.h"

namespace {

using namespace protocol_test;

constexpr const char* kKey = "00112233445566778899AABBCCDDEEFF";
constexpr const char* kOtherKey = "FFEEDDCCBBAA99887766554433221100";

// Dongle settings record: options 03, address 12345678 KVR v1 water in wired and radio order, key.
const Bytes kSettings = hex("03 78 56 34 12 D2 2E 01 07 D2 2E 78 56 34 12 01 07") + hex(kKey);
// Date, volume, valve and configuration records as an option board sends them (23 bytes).
const Bytes kMeterRecords = hex("06 6D 1E 1E 0A 0F 06 19 0C 13 56 34 12 00 89 40 FD 1A 01 01 FD 67 03");

Bytes decrypted_with(Bytes frame, const char* key) {
  decrypt(key, frame.data() + FRAME_MARKER,
          static_cast<uint32_t>(decryption_length(frame.data(), static_cast<int>(frame.size()))));
  return frame;
}

bool plausible(const Bytes& frame) { return decrypted_reply_plausible(frame.data(), static_cast<int>(frame.size())); }

TEST(ReplyCheck, RightKeyWrongKeyAndPlainFrames) {
  const struct {
    const char* name;
    Bytes frame;
    bool plausible;
  } cases[] = {
      {"dongle settings, right key", decrypted_with(dongle_reply(0x0A, kSettings, kKey), kKey), true},
      {"dongle settings, wrong key", decrypted_with(dongle_reply(0x0A, kSettings, kKey), kOtherKey), false},
      {"dongle statistics, right key", decrypted_with(dongle_reply(0x09, repeat(0, 140), kKey), kKey), true},
      {"meter telegram with fill, right key",
       decrypted_with(long_header_frame(kMeterRecords, kKey, 0x07, 0x05), kKey), true},
      {"meter telegram with fill, wrong key",
       decrypted_with(long_header_frame(kMeterRecords, kKey, 0x07, 0x05), kOtherKey), false},
      {"meter telegram of whole blocks, right key",
       decrypted_with(long_header_frame(hex("0C 13 56 34 12 00 04 6D 1E 0A 0F 06 01 FD 17 00"), kKey, 0x07, 0x05), kKey),
       true},
      {"meter telegram with a text and a manufacturer tail, right key",
       decrypted_with(long_header_frame(hex("0D FD 11 03 41 42 43 0F 01 02 03 2F"), kKey, 0x07, 0x05), kKey), true},
      {"meter telegram, records not decrypted", long_header_frame(kMeterRecords, kKey, 0x07, 0x05), false},
      {"unencrypted meter telegram", long_header_frame(kMeterRecords, nullptr, 0x07, 0x05), true},
      {"unencrypted dongle reply", dongle_reply(0x0A, kSettings), true},
  };
  for (const auto& c : cases) EXPECT_EQ(plausible(c.frame), c.plausible) << c.name;
}

// Encrypted meter telegrams as meters send them: the 2F 2F check bytes first, 0x2F fillers
// before, between and after the records. Each is right under its key and wrong under another.
TEST(ReplyCheck, MeterTelegramsWithCheckBytesAndFillers) {
  const struct {
    const char* name;
    Bytes records;
  } cases[] = {
      {"2F 2F, records, fill", hex("2F 2F") + kMeterRecords},
      {"records, fill", kMeterRecords},
      {"2F 2F and records that fill the blocks exactly", hex("2F 2F 0C 13 56 34 12 00 04 6D 1E 0A 0F 06 0C 14 56 34 12 00 4C 13 01 00 00 00 03 FD 17 00 00 00")},
      {"a filler between records", hex("0C 13 56 34 12 00 2F 04 6D 1E 0A 0F 06 01 FD 17 00")},
      {"fillers before the records", hex("2F 0C 13 56 34 12 00 04 6D 1E 0A 0F 06")},
  };
  for (const auto& c : cases) {
    const Bytes frame = long_header_frame(c.records, kKey, 0x07, 0x05);
    EXPECT_TRUE(plausible(decrypted_with(frame, kKey))) << c.name << ", right key";
    EXPECT_FALSE(plausible(decrypted_with(frame, kOtherKey))) << c.name << ", another key";
  }
}

// A wrong key gives random bytes; count how many of them would still pass as a reply. Random
// records end exactly at the end of the area now and then, which a telegram without fill
// needs to be accepted: about 2 % of wrong keys pass for a 32-byte meter telegram.
TEST(ReplyCheck, RandomKeysAlmostNeverPass) {
  std::mt19937 random(16);
  const Bytes meter = long_header_frame(kMeterRecords, kKey, 0x07, 0x05);
  const Bytes dongle = dongle_reply(0x0A, kSettings, kKey);
  constexpr int kTrials = 2000;
  int meter_passed = 0, dongle_passed = 0;
  for (int trial = 0; trial < kTrials; ++trial) {
    char key[33];
    for (int i = 0; i < 32; ++i) key[i] = "0123456789ABCDEF"[random() % 16];
    key[32] = '\0';
    meter_passed += plausible(decrypted_with(meter, key));
    dongle_passed += plausible(decrypted_with(dongle, key));
  }
  std::printf("wrong keys taken as right: meter %d, dongle %d of %d\n", meter_passed, dongle_passed, kTrials);
  EXPECT_LE(meter_passed, kTrials / 25);
  EXPECT_LE(dongle_passed, kTrials / 1000);
}

TEST(FrameText, DecodedLineOfEachFrame) {
  const Bytes settings = decrypted_with(dongle_reply(0x0A, kSettings, kKey), kKey);
  const struct {
    bool incoming;
    Bytes bytes;
    const char* line;
  } cases[] = {
      {true, hex("E5"), "Rx  E5 ack"},
      {false, hex("E5"), "Tx  E5 ack"},
      {true, settings, "Rx  dongle settings: 12345678 KVR v1 options 03 (encrypted)"},
      {true, dongle_reply(0x0A, kSettings, kKey), "Rx  dongle 0xFB RSP_UD, 48 bytes encrypted"},
      {true, dongle_reply(0x0B, hex("01 00 00 00 00 78 56 34 12 D2 2E 01 07 D2 2E 78 56 34 12 01 07")),
       "Rx  meter 2 settings: 12345678 KVR v1"},
      {true, dongle_reply(0xA3, {}), "Rx  stick error 0xA3: no answer from the board"},
      // The records follow as the reply dispatch's own line: named once, not here as well.
      {true, long_header_frame(hex("0C 13 56 34 12 00"), nullptr, 0x07, 0x07), "Rx  meter 0x07 RSP_UD"},
      {true, hex("10 5B 07 62 16"), "Rx  REQ_UD2 to 0x07"},
      {false, hex("10 40 07 47 16"), "Tx  SND_NKE to 0x07"},
      {false, hex("68 0A 0A 68 53 FB 7A 00 00 00 00 0F 04 01 00 16"), "Tx  meter 2 Set"},
      // Del Meter Settings: the slot written with both address copies all FF.
      {false, hex("68 1F 1F 68 53 FB 7A 00 00 00 00 0F 04 00 00 FF 00 00") + repeat(0xFF, 16) + hex("00 16"),
       "Tx  meter 1 Del (the slot is emptied)"},
      {false, hex("68 1F 1F 68 53 FB 7A 00 00 00 00 0F 04 00 00 FF 00 00") + repeat(0xFF, 15) + hex("01 00 16"),
       "Tx  meter 1 Set"},
      {false, hex("68 17 17 68 53 FB 7A 00 00 10 04 0F 01") + repeat(0x2F, 14), "Tx  dongle Get settings (encrypted below)"},
      {false, hex("68 17 17 68 53 FB 7A 00 00 10 04 5C 91") + repeat(0x11, 14) + hex("00 16"),
       "Tx  encrypted command to 0xFB, 16 bytes encrypted"},
      {true, hex("00 00"), ""},
  };
  for (const auto& c : cases) {
    const int length = static_cast<int>(c.bytes.size());
    EXPECT_EQ(c.incoming ? describe_received_frame(c.bytes.data(), length) : describe_sent_frame(c.bytes.data(), length),
              c.line);
  }
}

}  // namespace
