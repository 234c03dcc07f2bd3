// The simulator against the example frames of the dongle, option board and stick protocol:
// every example request gets the kind of answer a real device gives, as whole frames that
// the program's own frame parser accepts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <ctime>

#include "mbus/mbus_frame.h"
#include "sim_test_support.h"

namespace {

// Feeds a received frame to the program's parser; returns its last result.
uint8_t parse(const FrameBytes& frame) {
  // The parser is reset first so that bytes left over from an earlier frame cannot change the
  // result. An empty frame returns MBUS_PARSE_REJECTED. Only the result after the last byte
  // counts, so a reply is accepted only once the whole frame has been read.
  MBUS_reset_parser();
  uint8_t r = MBUS_PARSE_REJECTED;
  for (uint8_t b : frame) r = MBUS_parse_byte(b);
  return r;
}

// One row per example request. The name also becomes the test's suffix.
struct ExampleCase {
  const char* name;
  const char* request;
  int reply_code;  // -1: acknowledgement 0xE5; -2: an RSP_UD of an option board
  int reply_l;     // expected L of a long reply, 0: not checked
};

// This frame is too long to write inline in the table. Like the key-unchanged settings frame, it
// ends without checksum and stop byte, so the test completes it.
const char kDelMeter2[] =
    "68 54 54 68 53 FB 7A 00 00 00 00 0F 04 01 00 FF 00 00 FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF 84 03 04 00"
    " FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF"
    " 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 FF";

const ExampleCase kExamples[] = {
    {"GetDongleSettings", "68 09 09 68 53 FB 7A 00 00 00 00 0F 01 D8 16", 0x0A, 50},
    {"Statistics", "10 5B FB 56 16", 0x09, 157},
    {"GetMeter2Settings", "68 0A 0A 68 53 FB 7A 00 00 00 00 0F 03 01 DB 16", 0x0B, 126},
    {"EepromPage3", "68 0B 0B 68 53 FB 7A 00 00 00 00 0F 05 80 01 5D 16", 0x0C, 147},
    {"GetDongleVer", "68 09 09 68 53 FB 7A 00 00 00 00 0F 11 E8 16", 0x12, 40},
    {"SetCarrier", "68 09 09 68 53 FB 7A 00 00 00 00 0F 14 EB 16", -1, 0},
    {"ClrCarrier", "68 09 09 68 53 FB 7A 00 00 00 00 0F 15 EC 16", -1, 0},
    {"SaveRadioVerSerial",
     "68 19 19 68 53 FB 7A 00 00 00 00 0F 10 31 32 33 34 35 36 37 38 38 37 36 35 34 33 32 31 2F 16", -1, 0},
    {"SetDongleSettingsKeyUnchanged",
     "68 2A 2A 68 53 FB 7A 00 00 00 00 0F 02 07 78 56 34 12 D2 2E 01 0E D2 2E 78 56 34 12 01 0E"
     " 2A 2A 2A 2A 2A 2A 2A 2A 2A 2A 2A 2A 2A 2A 2A 2A",
     -1, 0},
    {"DelMeter2", kDelMeter2, -1, 0},
    {"BoardSndNke", "10 40 01 41 16", -1, 0},
    {"BoardDataReq", "10 5B 01 5C 16", -2, 0},
    {"BoardAlarmReq", "10 5A 01 5B 16", -1, 0},
    {"BoardResetApp", "68 03 03 68 53 01 50 A4 16", -1, 0},
    {"BoardSetNewAddr", "68 06 06 68 53 01 51 01 7A 05 25 16", -1, 0},
    {"BoardCloseValve", "68 07 07 68 53 01 51 01 FD 1F 00 C2 16", -1, 0},
    {"BoardReadOut", "68 05 05 68 53 01 51 08 13 C0 16", -1, 0},
    {"BoardAlarmRst", "68 08 08 68 53 01 51 01 FD 97 07 FF 40 16", -1, 0},
    {"BoardBattDays", "68 0B 0B 68 53 01 51 8C 30 96 00 65 03 00 00 5F 16", -1, 0},
};

// Combines the wired simulator fixture with one ExampleCase per instance.
class ExampleFrames : public WiredSimTest, public ::testing::WithParamInterface<ExampleCase> {};

TEST_P(ExampleFrames, GetTheAnswerOfARealDevice) {
  const ExampleCase& c = GetParam();
  // --meter 1 is given because the board requests go to address 1. Under the same option, the
  // statistics test shows an option board at address 1.
  start({"--meter", "1"});
  FrameBytes request = hexBytes(c.request);
  // A long frame is complete when it has L + 6 bytes. The settings request 68 09 09 68 … D8 16 has
  // 15 bytes, not 9 + 4 = 13, so it is sent as written. A text of exactly L + 4 bytes is rebuilt
  // by longFrame from control byte [4], address [5] and the data from byte 6, which adds the
  // checksum and stop byte.
  if (request[0] == 0x68 && request.size() == request[1] + 4u) {  // written without checksum and stop
    request = longFrame(request[5], request[4], FrameBytes(request.begin() + 6, request.end()));
  }
  const FrameBytes reply = port().exchange(request);
  // An empty reply means the simulator gave no answer. Its log is printed to show why.
  ASSERT_FALSE(reply.empty()) << c.name << "\n" << sim().log();
  if (c.reply_code == -1) {
    EXPECT_EQ(reply, FrameBytes{0xE5});
    EXPECT_EQ(parse(reply), MBUS_PARSE_ACK);
    return;
  }
  // Every reply that is not an acknowledgement must pass the program's own parser as a long frame
  // before its bytes are checked by position.
  ASSERT_EQ(parse(reply), MBUS_PARSE_LONG_FRAME) << hexString(reply);
  EXPECT_EQ(reply[4], 0x08);  // RSP_UD
  EXPECT_EQ(reply[6], 0x72);  // long header
  // The board reply comes from address 1, and its data records begin at byte 19 with the header
  // that the option-board tests search for the clock.
  if (c.reply_code == -2) {
    EXPECT_EQ(reply[5], 0x01);
    EXPECT_EQ(FrameBytes(reply.begin() + 19, reply.begin() + 21), hexBytes("06 6D"));
    return;
  }
  // A dongle reply comes from address 0xFB and carries 0x0F and the example's reply code at bytes
  // 19 and 20. The L field at byte 1 is compared only when the row gives one.
  EXPECT_EQ(reply[5], 0xFB);
  EXPECT_EQ(reply[14], 0x0E);  // the dongle is a bus / system component
  EXPECT_EQ(reply[19], 0x0F);
  EXPECT_EQ(reply[20], c.reply_code);
  if (c.reply_l) {
    EXPECT_EQ(reply[1], c.reply_l);
  }
}

// Instance names come from the name field, so each name must be unique and usable in a test name.
INSTANTIATE_TEST_SUITE_P(Requests, ExampleFrames, ::testing::ValuesIn(kExamples),
                         [](const auto& info) { return std::string(info.param.name); });

using DongleReplies = WiredSimTest;

TEST_F(DongleReplies, SettingsRecordHoldsTheDocumentedStartState) {
  start();
  const FrameBytes reply = port().exchangeHex("68 09 09 68 53 FB 7A 00 00 00 00 0F 01 D8 16");
  EXPECT_EQ(hexString(replyData(reply)),
            "03 78 56 34 12 D2 2E 01 0E D2 2E 78 56 34 12 01 0E 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F");
  // The eight header bytes at frame positions 7 to 14 must equal data bytes 1 to 8 of the settings
  // record above.
  EXPECT_EQ(hexString(FrameBytes(reply.begin() + 7, reply.begin() + 15)), "78 56 34 12 D2 2E 01 0E");
  EXPECT_EQ(hexString(FrameBytes(reply.begin() + 17, reply.begin() + 19)), "00 00");  // plain
}

TEST_F(DongleReplies, VersionIsTwentyThreeCharacters) {
  start();
  const FrameBytes data = replyData(port().exchangeHex("68 09 09 68 53 FB 7A 00 00 00 00 0F 11 E8 16"));
  // The three pieces have 7, 8 and 8 characters, 23 in all.
  EXPECT_EQ(std::string(data.begin(), data.end()), "KDG1052" "00000001" "00000001");
}

TEST_F(DongleReplies, MeterSlotLongFormCarriesBoardTextAndClock) {
  start({"--meter", "7"});
  const FrameBytes data = replyData(port().exchangeHex("68 0A 0A 68 53 FB 7A 00 00 00 00 0F 03 00 DA 16"));
  // One leading byte comes before the 108-byte slot record, which the checks below index from
  // zero.
  ASSERT_EQ(data.size(), 1u + 108u);
  const uint8_t* record = data.data() + 1;
  EXPECT_EQ(record[0], 0x0F);
  EXPECT_EQ(record[2], 7);
  EXPECT_EQ(record[74], 0x00);
  // The text is read up to its first zero byte, so record 75 onward must hold a terminated string.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(record + 75)), "OBD1023" "00000100" "00000100");
  EXPECT_FALSE(record[101] == 0 && record[102] == 0 && record[103] == 0 && record[104] == 0);
  // The clock is the board's: type F, year counted from 2000.
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  // Day and month are masked out of the packed clock bytes, 5 bits for the day and 4 for the
  // month, and compared with today's local date.
  EXPECT_EQ(record[103] & 0x1F, t.tm_mday);
  EXPECT_EQ(record[104] & 0x0F, t.tm_mon + 1);
}

TEST_F(DongleReplies, MeterSlotShortFormKeepsItsLengthUnder107) {
  start({"--meter", "7", "--short-meter-reply"});
  const FrameBytes reply = port().exchangeHex("68 0A 0A 68 53 FB 7A 00 00 00 00 0F 03 00 DA 16");
  ASSERT_GE(reply.size(), 22u);
  // In the short form L is 104, and the same board text starts at record offset 57 instead of 75.
  EXPECT_EQ(reply[1], 104);
  const FrameBytes data = replyData(reply);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.data() + 1 + 57)), "OBD1023" "00000100" "00000100");
}

TEST_F(DongleReplies, EmptySlotHasNoBoardText) {
  start();
  const FrameBytes data = replyData(port().exchangeHex("68 0A 0A 68 53 FB 7A 00 00 00 00 0F 03 03 DD 16"));
  ASSERT_EQ(data.size(), 109u);
  EXPECT_EQ(data[0], 3);
  EXPECT_EQ(data[1 + 1], 255);  // install state of an erased slot
  EXPECT_EQ(data[1 + 75], 0);   // no text
  EXPECT_EQ(data[1 + 101] | data[1 + 102] | data[1 + 103] | data[1 + 104], 0);
}

TEST_F(DongleReplies, EepromPagesComeFromTheImage) {
  SimProcess::Config config;
  start({}, config);
  // The default image starts with a marker text.
  FrameBytes data = replyData(port().exchangeHex("68 0B 0B 68 53 FB 7A 00 00 00 00 0F 05 00 00 DC 16"));
  // A page reply holds the two address bytes of the request followed by 128 image bytes.
  ASSERT_EQ(data.size(), 130u);
  EXPECT_EQ(std::string(data.begin() + 2, data.begin() + 20), "KELVARO-SIM EEPROM");
}

TEST_F(DongleReplies, EepromImageFileAndItsEnd) {
  char path[] = "/tmp/kelvaro-eeprom-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  FrameBytes image(0x200);
  // Each image byte equals the low 8 bits of its offset, so a page can be checked against its
  // address.
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i);
  ASSERT_EQ(write(fd, image.data(), image.size()), static_cast<ssize_t>(image.size()));
  close(fd);
  start({"--eeprom", path});
  FrameBytes page3 = replyData(port().exchangeHex("68 0B 0B 68 53 FB 7A 00 00 00 00 0F 05 80 01 5D 16"));
  ASSERT_EQ(page3.size(), 130u);
  // Page 3 starts at 3 × 128 = 0x180, echoed low byte first as 80 01. Its first data byte is image
  // byte 0x180 = 0x80, and its last, at index 129, is byte 0x180 + 127 = 0x1FF.
  EXPECT_EQ(page3[0], 0x80);
  EXPECT_EQ(page3[1], 0x01);
  EXPECT_EQ(page3[2], 0x80);    // image byte 0x180
  EXPECT_EQ(page3[129], 0xFF);  // image byte 0x1FF
  FrameBytes page4 = replyData(port().exchange(plainCommand(0x05, {0x00, 0x02})));
  ASSERT_EQ(page4.size(), 130u);
  // Page 4 starts at 0x200, the image's length, so it is filled with 0xFF.
  EXPECT_EQ(page4[2], 0xFF);  // beyond the image
  unlink(path);
}

TEST_F(DongleReplies, StatisticsListTheBoardsAndTheNeighbours) {
  start({"--meter", "1"});
  const FrameBytes data = replyData(port().exchangeHex("10 5B FB 56 16"));
  ASSERT_EQ(data.size(), 140u);
  // Row 0: the option board at address 1 (id 31000001, KVR water meter).
  EXPECT_EQ(hexString(FrameBytes(data.begin() + 4, data.begin() + 14)), "D2 2E 01 00 00 31 01 07 40 44");
  // Row 1: a HYD water meter heard with raw signal strength 0x9C and C field 0x44.
  EXPECT_EQ(hexString(FrameBytes(data.begin() + 18, data.begin() + 28)), "24 23 78 56 34 12 01 07 9C 44");
  // data[3] is widened to uint32_t before the 24-bit shift. A byte of 0x80 or more shifted as int
  // would not fit. The four bytes are read low byte first.
  const uint32_t newest = data[0] | data[1] << 8 | data[2] << 16 | static_cast<uint32_t>(data[3]) << 24;
  EXPECT_NEAR(static_cast<double>(newest), static_cast<double>(std::time(nullptr)), 5.0);
}

TEST_F(DongleReplies, UnknownCodesAndSlotsAreNotAnswered) {
  start();
  EXPECT_TRUE(port().exchange(plainCommand(0x0D)).empty());
  // Slot 4 is asked with a 500 ms wait. The log line proves the request was read and refused, not
  // lost.
  EXPECT_TRUE(port().exchange(plainCommand(0x03, {0x04}), 500).empty());
  EXPECT_TRUE(sim().waitForLog("not understood"));
}

TEST_F(DongleReplies, NoiseAndBrokenFramesAreSkipped) {
  start();
  // Stray bytes, then a frame with a wrong checksum, then a good one.
  port().sendHex("41 00 7F");
  // This is the settings request with checksum 00 instead of D8.
  port().sendHex("68 09 09 68 53 FB 7A 00 00 00 00 0F 01 00 16");
  const FrameBytes reply = port().exchangeHex("68 09 09 68 53 FB 7A 00 00 00 00 0F 01 D8 16");
  ASSERT_GE(reply.size(), 21u);
  EXPECT_EQ(reply[20], 0x0A);
  // After the good frame's answer, nothing more arrives within 300 ms, so the broken frame got no
  // reply of its own.
  EXPECT_TRUE(port().receive(300).empty());  // the broken frame got no answer
  EXPECT_NE(sim().log().find("wrong checksum"), std::string::npos);
}

}  // namespace
