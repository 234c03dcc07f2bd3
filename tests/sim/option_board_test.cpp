// Option boards on the wired bus: valve, clock, primary address, secondary selection and
// read-out, in plain form and in secure form under the KEY of the board's meter slot.
#include <gtest/gtest.h>

#include <ctime>

#include "sim_test_support.h"

namespace {

// Finds `pattern` in a board's RSP_UD (from frame position 19); returns the bytes behind it.
FrameBytes valueAfter(const FrameBytes& frame, const FrameBytes& pattern, size_t n) {
  for (size_t i = 19; i + pattern.size() + n <= frame.size(); ++i) {
    if (std::equal(pattern.begin(), pattern.end(), frame.begin() + static_cast<long>(i))) {
      return FrameBytes(frame.begin() + static_cast<long>(i + pattern.size()),
                        frame.begin() + static_cast<long>(i + pattern.size() + n));
    }
  }
  return {};
}

FrameBytes typeI(const std::tm& t) {
  const int y = t.tm_year - 100;
  return {static_cast<uint8_t>(t.tm_sec), static_cast<uint8_t>(t.tm_min), static_cast<uint8_t>(t.tm_hour),
          static_cast<uint8_t>(t.tm_mday | (y & 7) << 5), static_cast<uint8_t>((t.tm_mon + 1) | (y >> 3) << 4), 0x00};
}

// A secure command (CI 0x5A): the date/time record and `record` in one block under `key`.
FrameBytes secureCommand(uint8_t address, const FrameBytes& record, const char* key) {
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  FrameBytes d(21, 0x2F);  // header, then one block: date/time record, command record, filler
  const FrameBytes head = {0x5A, 0x02, 0xFD, 0x10, 0x04, 0x06, 0x6D};
  const FrameBytes time = typeI(t);
  std::copy(head.begin(), head.end(), d.begin());
  std::copy(time.begin(), time.end(), d.begin() + 7);
  std::copy(record.begin(), record.end(), d.begin() + 13);
  encrypt(key, d.data() + 5, 16);
  return longFrame(address, 0x53, d);
}

class OptionBoardTest : public WiredSimTest {
 protected:
  void SetUp() override { start({"--meter", "1"}); }
  FrameBytes dataRequest(uint8_t address) {
    return port().exchange({0x10, 0x5B, address, static_cast<uint8_t>(0x5B + address), 0x16});
  }
};

TEST_F(OptionBoardTest, ValveFollowsPlainAndSecureCommands) {
  EXPECT_EQ(valueAfter(dataRequest(1), hexBytes("89 40 FD 1A"), 1), FrameBytes{0x01});
  ASSERT_EQ(port().exchangeHex("68 07 07 68 53 01 51 01 FD 1F 00 C2 16"), FrameBytes{0xE5});
  EXPECT_EQ(valueAfter(dataRequest(1), hexBytes("89 40 FD 1A"), 1), FrameBytes{0x00});

  ASSERT_EQ(port().exchange(secureCommand(1, hexBytes("01 FD 1F 02"), kMeterKey)), FrameBytes{0xE5});
  EXPECT_EQ(valueAfter(dataRequest(1), hexBytes("89 40 FD 1A"), 1), FrameBytes{0x02});

  // Under another key the board does not understand the command and stays silent.
  EXPECT_TRUE(port().exchange(secureCommand(1, hexBytes("01 FD 1F 01"), kDefaultKey), 500).empty());
  EXPECT_EQ(valueAfter(dataRequest(1), hexBytes("89 40 FD 1A"), 1), FrameBytes{0x02});
}

TEST_F(OptionBoardTest, ClockIsSetByTypeIAndTypeFRecords) {
  // 30/06-09 14:30 as a type I record.
  ASSERT_EQ(port().exchange(longFrame(1, 0x53, hexBytes("51 06 6D 00 1E 0E 3E 16 00"))), FrameBytes{0xE5});
  FrameBytes clock = valueAfter(dataRequest(1), hexBytes("06 6D"), 6);
  ASSERT_EQ(clock.size(), 6u);
  EXPECT_EQ(hexString(FrameBytes(clock.begin() + 1, clock.end())), "1E 0E 3E 16 00");  // seconds run on
  EXPECT_LT(clock[0], 5);

  // The fixed test date of the automatic test, sent secure: 24/12/2006 18:30:25.
  ASSERT_EQ(port().exchange(secureCommand(1, hexBytes("06 6D 19 1E 12 D8 0C 00"), kMeterKey)), FrameBytes{0xE5});
  clock = valueAfter(dataRequest(1), hexBytes("06 6D"), 6);
  ASSERT_EQ(clock.size(), 6u);
  EXPECT_EQ(hexString(FrameBytes(clock.begin() + 2, clock.end())), "12 D8 0C 00");

  // Type F (minutes resolution): 15/11 2011 10:30.
  ASSERT_EQ(port().exchange(longFrame(1, 0x53, hexBytes("51 04 6D 1E 0A 6F 1B"))), FrameBytes{0xE5});
  clock = valueAfter(dataRequest(1), hexBytes("06 6D"), 6);
  ASSERT_EQ(clock.size(), 6u);
  EXPECT_EQ(hexString(FrameBytes(clock.begin() + 1, clock.end())), "1E 0A 6F 1B 00");
}

TEST_F(OptionBoardTest, NewPrimaryAddress) {
  ASSERT_EQ(port().exchangeHex("68 06 06 68 53 01 51 01 7A 05 25 16"), FrameBytes{0xE5});
  EXPECT_TRUE(dataRequest(1).empty());
  const FrameBytes reply = dataRequest(5);
  ASSERT_GE(reply.size(), 6u);
  EXPECT_EQ(reply[5], 5);
}

TEST_F(OptionBoardTest, SecondaryAddressSelection) {
  // Not this board: no answer, and 0xFD reaches nobody.
  EXPECT_TRUE(port().exchangeHex("68 0B 0B 68 53 FD 52 78 56 34 12 D2 2E 01 03 9A 16", 500).empty());
  EXPECT_TRUE(dataRequest(0xFD).empty());
  // Its identification number (31000001) alone selects it.
  ASSERT_EQ(port().exchange(longFrame(0xFD, 0x53, hexBytes("52 01 00 00 31"))), FrameBytes{0xE5});
  const FrameBytes reply = dataRequest(0xFD);
  ASSERT_GE(reply.size(), 11u);
  EXPECT_EQ(hexString(FrameBytes(reply.begin() + 7, reply.begin() + 11)), "01 00 00 31");
}

TEST_F(OptionBoardTest, ReadOutSelectionAddsTheValueToTheNextAnswerOnly) {
  ASSERT_EQ(port().exchange(longFrame(1, 0x53, hexBytes("51 08 93 3A"))), FrameBytes{0xE5});
  ASSERT_EQ(port().exchange(longFrame(1, 0x53, hexBytes("51 88 30 16"))), FrameBytes{0xE5});
  const FrameBytes first = dataRequest(1);
  EXPECT_EQ(hexString(valueAfter(first, hexBytes("0C 93 3A"), 4)), "65 34 12 00");  // volume + 9 litres
  EXPECT_EQ(hexString(valueAfter(first, hexBytes("8C 30 16"), 4)), "50 36 00 00");  // 3650 days
  EXPECT_TRUE(valueAfter(dataRequest(1), hexBytes("0C 93 3A"), 4).empty());
}

TEST_F(OptionBoardTest, BatteryDaysWrittenAndAdded) {
  ASSERT_EQ(port().exchangeHex("68 0B 0B 68 53 01 51 8C 30 96 00 65 03 00 00 5F 16"), FrameBytes{0xE5});
  ASSERT_EQ(port().exchange(longFrame(1, 0x53, hexBytes("51 8C 30 96 01 10 00 00 00"))), FrameBytes{0xE5});
  ASSERT_EQ(port().exchange(longFrame(1, 0x53, hexBytes("51 88 30 16"))), FrameBytes{0xE5});
  EXPECT_EQ(hexString(valueAfter(dataRequest(1), hexBytes("8C 30 16"), 4)), "75 03 00 00");
}

}  // namespace
