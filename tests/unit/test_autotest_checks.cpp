// What the automatic test reads from a meter's answer: valve position, date checks, freshness
// of REQ_UD2 answers, statistics texts.
#include <gtest/gtest.h>

#include "codec/autotest_checks.h"
#include "autotest_test_support.h"
#include "hex_bytes.h"

namespace {

// Builds meter answer frames with the test-support helpers, passes their bytes and length to the
// atst_ checks and compares what comes back, most tests running a table of cases and streaming
// each case's name into the failure message. The REQ_UD2 freshness check is the only one that
// carries state between calls: the caller owns the received counter and the six-byte reference,
// and each call reads and may update both. kSomeTime is a clock value used where a date record is
// needed but its date must not decide the result.
const std::tm kSomeTime = calendar(15, 11, 2011, 10, 30, 5);

TEST(AutotestChecks, ValvePositionFollowsTheFirstValveRecord) {
  const struct {
    const char* name;
    std::vector<uint8_t> frame;
    // -1 means no valve record was found; otherwise the position the record carries, e.g. 2 when
    // two records give 2 and then 0, since only the first counts.
    int position;
  } cases[] = {
      {"valve open after the clock", rsp_ud_frame(1, concat({type_i_record(kSomeTime), valve_position_record(1)})), 1},
      {"first of two records", rsp_ud_frame(1, concat({valve_position_record(2), valve_position_record(0)})), 2},
      {"no valve record", rsp_ud_frame(1, type_i_record(kSomeTime)), -1},
      {"valve bytes inside the header do not count", rsp_ud_frame(1, {0x01, 0x02}, 0x89), -1},
  };
  for (const auto& c : cases) EXPECT_EQ(atst_valve_position(c.frame.data(), c.frame.size()), c.position) << c.name;
}

TEST(AutotestChecks, ValveSearchStaysInsideTheReceivedFrame) {
  std::vector<uint8_t> frame = rsp_ud_frame(1, concat({{0x00}, valve_position_record(0)}));
  frame.resize(frame.size() - 3);  // a frame that ends in the record's value: nothing past it is read
  EXPECT_EQ(atst_valve_position(frame.data(), frame.size()), -1);
  // A length of 1 is shorter than any frame header, so the search must give up before it reaches
  // any record.
  EXPECT_EQ(atst_valve_position(frame.data(), 1), -1);
}

TEST(AutotestChecks, FixedDateCheckIgnoresMinutesAndSeconds) {
  const struct {
    const char* name;
    std::vector<uint8_t> records;
    bool fixed;
  } cases[] = {
      {"the fixed date", type_i_record(calendar(24, 12, 2006, 18, 30, 25)), true},
      {"other minutes and seconds", type_i_record(calendar(24, 12, 2006, 18, 2, 59)), true},
      {"another hour", type_i_record(calendar(24, 12, 2006, 19, 30, 25)), false},
      {"another year", type_i_record(calendar(24, 12, 2007, 18, 30, 25)), false},
      {"second record matches", concat({type_i_record(kSomeTime), type_i_record(calendar(24, 12, 2006, 18, 0, 0))}),
       true},
      {"type F record", {0x04, 0x6D, 0x1E, 0x12, 0xD8, 0x0C}, false},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> frame = rsp_ud_frame(1, c.records);
    EXPECT_EQ(atst_has_fixed_date(frame.data(), frame.size()), c.fixed) << c.name;
  }
}

TEST(AutotestChecks, CurrentDateCheckComparesDateAndHour) {
  // The meter's clock counts as current when date and hour equal those of now: 18:03:09 and
  // 18:45:00 both fall in hour 18, while 19:45 on the same day does not.
  const std::tm now = calendar(13, 12, 2026, 18, 45, 0);
  const struct {
    const char* name;
    std::tm meter;
    bool current;
  } cases[] = {
      {"same hour", calendar(13, 12, 2026, 18, 3, 9), true},
      {"next hour", calendar(13, 12, 2026, 19, 45, 0), false},
      {"another day", calendar(14, 12, 2026, 18, 45, 0), false},
      {"another year", calendar(13, 12, 2025, 18, 45, 0), false},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> frame = rsp_ud_frame(1, type_i_record(c.meter));
    EXPECT_EQ(atst_has_current_date(frame.data(), frame.size(), now), c.current) << c.name;
  }
  // The record is built from now itself, so every date field matches and only the changed byte can
  // make the check fail.
  std::vector<uint8_t> record = type_i_record(now);
  record[7] = 0x01;  // the byte after the month must be 0
  std::vector<uint8_t> frame = rsp_ud_frame(1, record);
  EXPECT_FALSE(atst_has_current_date(frame.data(), frame.size(), now));
}

TEST(AutotestChecks, Requd2AnswersAreFreshWhenTheirClockMoved) {
  std::vector<uint8_t> first = rsp_ud_frame(1, type_i_record(calendar(1, 2, 2026, 3, 4, 5)));
  std::vector<uint8_t> later = rsp_ud_frame(1, type_i_record(calendar(1, 2, 2026, 3, 19, 5)));
  std::vector<uint8_t> dongle = rsp_ud_frame(1, type_i_record(calendar(1, 2, 2026, 9, 9, 9)), 0x0E);
  std::vector<uint8_t> no_clock = rsp_ud_frame(1, valve_position_record(1));
  // received and reference belong to the caller and carry over from call to call, as they would
  // across a run of REQ_UD2 requests.
  int32_t received = 0;
  uint8_t reference[6] = {0};

  // Called with 0 as the third argument, the answer only sets the reference and is not counted;
  // the later calls pass 1.
  EXPECT_TRUE(atst_requd2_fresh(first.data(), first.size(), 0, received, reference)) << "the first sets the reference";
  EXPECT_EQ(received, 0);
  // The reference holds the clock bytes as the frame carries them, seconds first: 05, 04, 03 for
  // 03:04:05.
  EXPECT_EQ(hex_of(reference, 6), "05 04 03 41 32 00");
  EXPECT_FALSE(atst_requd2_fresh(first.data(), first.size(), 1, received, reference)) << "a repeated answer";
  // A repeated clock, the frame built with the extra 0x0E argument and a frame with no clock
  // record are all refused, leaving both counter and reference as they were.
  EXPECT_FALSE(atst_requd2_fresh(dongle.data(), dongle.size(), 1, received, reference)) << "the dongle's own frame";
  EXPECT_FALSE(atst_requd2_fresh(no_clock.data(), no_clock.size(), 1, received, reference));
  EXPECT_EQ(received, 0);
  EXPECT_TRUE(atst_requd2_fresh(later.data(), later.size(), 1, received, reference));
  EXPECT_EQ(received, 1);
  // Only the minutes moved, from 4 to 19, and 19 shows as 0x13 in the second byte.
  EXPECT_EQ(hex_of(reference, 6), "05 13 03 41 32 00");
}

TEST(AutotestChecks, Requd2StatisticsTexts) {
  const struct {
    int32_t requested, received;
    // Texts in order: requested, received, missed, then the two percentages. 2 of 3 gives 66.7 %
    // and 33.3 % to one decimal; a received count of 0 gives the plain 0 % and 100 %, so nothing
    // requested reads as everything missed.
    Requd2Statistics texts;
  } cases[] = {
      {1, 0, {"1", "0", "1", "0 %", "100 %"}},
      {1, 1, {"1", "1", "0", "100.0 %", "0.0 %"}},
      {3, 2, {"3", "2", "1", "66.7 %", "33.3 %"}},
      {0, 0, {"0", "0", "0", "0 %", "100 %"}},
  };
  for (const auto& c : cases) {
    Requd2Statistics s = atst_requd2_statistics(c.requested, c.received);
    EXPECT_EQ(s.requested, c.texts.requested);
    EXPECT_EQ(s.received, c.texts.received);
    EXPECT_EQ(s.missed, c.texts.missed);
    EXPECT_EQ(s.received_percent, c.texts.received_percent);
    EXPECT_EQ(s.missed_percent, c.texts.missed_percent);
  }
}

}  // namespace
