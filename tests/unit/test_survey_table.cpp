/*
 * Checks the survey table, which counts the telegrams in each poll of the dongle's statistics list
 * and keeps one row per meter. Helpers build list entries from dBm values, pad a poll to a full
 * list with zero entries and switch the process time zone for one test. Each test builds a fresh
 * SurveyTable and feeds it polls or single telegrams. It then reads the rows, their statistics,
 * verdicts, slot and key marks, sorted order, CSV text or ISO times. An entry that shows up again
 * in a later poll is counted once, so the order and content of the polls decide every count.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "codec/survey_table.h"

namespace {

// One telegram of the dongle's list; raw signal strength from dBm by the inverse of the
// conversion (even offsets from -74).
StatsEntry entry(uint32_t time, uint32_t id, uint8_t c_field, int dbm, uint16_t manufacturer = 0x2C2D) {
  StatsEntry e;
  e.time = time;
  e.address.manufacturer = manufacturer;
  e.address.id = id;
  e.address.version = 0x1B;
  e.address.media = 0x07;
  // The uint8_t cast wraps weak signals: -90 dBm gives -32, stored as 224, which the table reads
  // back as -90, as RowStatistics expects.
  e.raw_rssi = static_cast<uint8_t>((dbm + 74) * 2);
  e.c_field = c_field;
  return e;
}

using Poll = std::vector<StatsEntry>;

// Sets the time zone for one test and puts the one before back.
class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    const char* before = std::getenv("TZ");
    // An unset TZ and an empty one differ, so whether it was set is kept apart from its text.
    had_ = before != nullptr;
    if (had_) before_ = before;
    set(zone);
  }
  ~TimeZone() {
    if (had_) {
      setenv("TZ", before_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    // tzset makes the C library read TZ again, since localtime_r need not reread it by itself.
    // Without it the zone of one test could leak into the next.
    tzset();
  }
  void set(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
  }

 private:
  bool had_ = false;
  std::string before_;
};

// Lays a poll into a full-size list. The empty-list case shows that the zeroed places add no
// telegram or row.
std::array<StatsEntry, STATS_ENTRIES> list_of(const Poll& poll) {
  std::array<StatsEntry, STATS_ENTRIES> list{};  // the rest unfilled: all zero
  for (size_t i = 0; i < poll.size(); ++i) list[i] = poll[i];
  return list;
}

Poll ten_new(uint32_t first_time) {
  Poll poll;
  // Times run from first_time to first_time + 9, so each entry is a new telegram. The ids cycle
  // through 0x100, 0x101 and 0x102, hence the three meters.
  for (uint32_t i = 0; i < 10; ++i) poll.push_back(entry(first_time + i, 0x100 + i % 3, 0x44, -70));
  return poll;
}

TEST(SurveyTable, CountsEachTelegramOnce) {
  const struct {
    const char* name;
    std::vector<Poll> polls;
    int telegrams;
    int meters;
    std::vector<bool> missed;
  } cases[] = {
      {"empty list", {{}}, 0, 0, {false}},
      {"one poll", {{entry(100, 1, 0x44, -70), entry(90, 2, 0x44, -80)}}, 2, 2, {false}},
      {"repeat in the next poll",
       {{entry(100, 1, 0x44, -70)}, {entry(110, 1, 0x44, -72), entry(100, 1, 0x44, -70)}}, 2, 1, {false, false}},
      {"same time, other C field is another telegram",
       {{entry(100, 1, 0x44, -70)}, {entry(100, 1, 0x46, -70), entry(100, 1, 0x44, -70)}}, 2, 1, {false, false}},
      {"same time and C field of another meter", {{entry(100, 1, 0x44, -70), entry(100, 2, 0x44, -70)}}, 2, 2, {false}},
      {"telegram that left the list does not come back",
       {{entry(100, 1, 0x44, -70)}, {entry(110, 1, 0x44, -70)}, {entry(120, 1, 0x44, -70), entry(110, 1, 0x44, -70)}},
       3, 1, {false, false, false}},
      {"first full poll is no overflow", {ten_new(100)}, 10, 3, {false}},
      {"ten new entries after a poll: overflow", {ten_new(100), ten_new(200)}, 20, 3, {false, true}},
      {"nine new and one repeat: no overflow",
       {ten_new(100), [] { Poll p = ten_new(200); p[9] = entry(109, 0x100, 0x44, -70); return p; }()}, 19, 3,
       {false, false}},
  };
  for (const auto& c : cases) {
    SurveyTable table;
    for (size_t p = 0; p < c.polls.size(); ++p) {
      // Each poll is stamped 10 s after the one before, starting at 1000. missed is true only when
      // a whole list of new entries follows an earlier poll, the case the names call overflow.
      const SurveyPollResult result = table.feed_poll(list_of(c.polls[p]), 1000 + 10 * static_cast<int>(p));
      EXPECT_EQ(result.missed, c.missed[p]) << c.name << " poll " << p;
    }
    // A telegram is its time, meter and C field together. The same time with another C field, or
    // from another meter, counts again; an entry already seen in an earlier poll does not.
    EXPECT_EQ(table.telegrams(), c.telegrams) << c.name;
    EXPECT_EQ(table.rows().size(), static_cast<size_t>(c.meters)) << c.name;
    EXPECT_EQ(table.polls(), static_cast<int>(c.polls.size())) << c.name;
  }
}

TEST(SurveyTable, RowStatistics) {
  SurveyTable table;
  table.feed_poll(list_of({entry(100, 7, 0x44, -90), entry(101, 7, 0x46, -60)}), 1000);
  table.feed_poll(list_of({entry(110, 7, 0x44, -84), entry(100, 7, 0x44, -90)}), 1010);
  table.feed_poll(list_of({entry(120, 7, 0x06, -100)}), 1020);
  ASSERT_EQ(table.rows().size(), 1u);
  const SurveyRow& row = table.rows()[0];
  // Four telegrams are counted: the first poll's two, the new one at 110 and the C field 0x06 one
  // at 120. The repeated entry at 100 is not counted again.
  EXPECT_EQ(row.telegrams, 4);
  // first_seen and last_seen are the poll times, not the telegrams' own times.
  EXPECT_EQ(row.first_seen, 1000);
  EXPECT_EQ(row.last_seen, 1020);
  EXPECT_EQ(row.rssi_last, -100);
  EXPECT_EQ(row.rssi_min, -100);
  EXPECT_EQ(row.rssi_max, -60);
  EXPECT_EQ(row.rssi_median, -90);  // -100 -90 | -84 -60: the weaker middle one
  // C fields are kept sorted, each once, though 0x44 came three times.
  EXPECT_EQ(row.c_fields, (std::vector<uint8_t>{0x06, 0x44, 0x46}));
  EXPECT_EQ(c_fields_survey_text(row), "0x06 T2_U installation confirmation, 0x44 T1, 0x46 T1_U installation request");
  // -90 is below the default good level, which lies between -82 and -80, and not below -95, so it
  // is fair.
  EXPECT_EQ(table.verdict(row), SurveyVerdict::Fair);
}

TEST(SurveyTable, HydrometerLayoutFromRawEntries) {
  // The example entry of the realtime list: HYD, with Cnv HYD the number is read from bytes 8-11.
  const uint8_t raw[STATS_DATA_SIZE] = {0x00, 0xCA, 0x9A, 0x3B, 0x24, 0x23, 0x78, 0x56,
                                        0x34, 0x12, 0x01, 0x07, 0x9C, 0x44};
  SurveyTable plain, hydrometer;
  // The same bytes are read once with the usual layout and once with the hydrometer one.
  plain.feed_poll(raw, false, 5);
  hydrometer.feed_poll(raw, true, 5);
  ASSERT_EQ(plain.rows().size(), 1u);
  ASSERT_EQ(hydrometer.rows().size(), 1u);
  // The usual layout reads the id from bytes 6 to 9, low byte first. The hydrometer layout moves
  // byte 6 into the version.
  EXPECT_EQ(plain.rows()[0].address.id, 0x12345678u);
  EXPECT_EQ(hydrometer.rows()[0].address.id, 0x07011234u);
  EXPECT_EQ(hydrometer.rows()[0].address.version, 0x78);
  // -124 fits byte 0x9C read as the signed value -100, halved to -50 and lowered by 74, the
  // inverse of entry's conversion.
  EXPECT_EQ(plain.rows()[0].rssi_median, -124);
}

TEST(SurveyTable, VerdictThresholds) {
  const struct {
    int median;
    SurveyThresholds thresholds;
    SurveyVerdict verdict;
  } cases[] = {
      {-80, {}, SurveyVerdict::Good},  {-82, {}, SurveyVerdict::Fair},       {-95, {}, SurveyVerdict::Fair},
      {-96, {}, SurveyVerdict::Weak},  {-82, {-85, -90}, SurveyVerdict::Good}, {-88, {-70, -86}, SurveyVerdict::Weak},
  };
  // The thresholds are the good level, then the weak level. With {-85, -90}, -82 is good; with
  // {-70, -86}, -88 is weak.
  for (const auto& c : cases) {
    SurveyTable table;
    table.set_thresholds(c.thresholds);
    // A single telegram makes the row's median equal the case's value.
    table.feed_telegram({{}, 0x44, c.median}, 1);
    EXPECT_EQ(table.verdict(table.rows()[0]), c.verdict) << c.median;
  }
  EXPECT_TRUE(valid_thresholds({}));
  // Equal levels are refused, while the defaults pass.
  EXPECT_FALSE(valid_thresholds({-95, -95}));
}

TEST(SurveyTable, SlotsKeysAndListeningLog) {
  SurveyTable table;
  AddressBlock slot_meter;
  slot_meter.manufacturer = 0x2C2D;
  slot_meter.id = 2;
  // The meter with id 2 sits in the second of four slots; the other slots are empty address
  // blocks.
  table.set_slots({AddressBlock{}, slot_meter, AddressBlock{}, AddressBlock{}});
  KeyList keys;
  std::vector<std::string> errors;
  // One key line names the manufacturer and the meter, the other only the meter.
  ASSERT_TRUE(parse_key_list("KAM;00000001;00112233445566778899AABBCCDDEEFF\n"
                             "00000003;00112233445566778899AABBCCDDEEFF",
                             keys, errors));
  table.set_key_list(keys);
  table.feed_poll(list_of({entry(100, 1, 0x44, -70), entry(100, 2, 0x44, -70), entry(100, 3, 0x44, -70, 0x2324)}), 10);
  AddressBlock third = table.rows()[2].address;
  // Row 1 (id 2) has no key in the list and is never tried, so it stays None.
  table.record_key_fit(third, false);
  HeardTelegram logged;
  logged.address = table.rows()[0].address;
  logged.c_field = 0x44;
  logged.rssi_dbm = -50;
  // A telegram from the listening log merges into the existing row. It adds to the count, raises
  // the max to -50 and moves last_seen to 20.
  table.feed_telegram(logged, 20);
  table.record_key_fit(logged.address, true);

  const auto& rows = table.rows();
  // Slots are numbered from 1 in the rows, with 0 meaning none.
  EXPECT_EQ(rows[0].slot, 0);
  EXPECT_EQ(rows[1].slot, 2);
  EXPECT_EQ(rows[0].key, SurveyKey::Fits);
  EXPECT_EQ(rows[1].key, SurveyKey::None);
  EXPECT_EQ(rows[2].key, SurveyKey::DoesNotFit);
  EXPECT_EQ(rows[0].telegrams, 2);
  EXPECT_EQ(rows[0].rssi_max, -50);
  EXPECT_EQ(rows[0].last_seen, 20);
}

TEST(SurveyTable, SortingByColumns) {
  SurveyTable table;
  // B is at -90, A at -60 and C twice at -75. The lambda maps id 0xA to 1, 0xB to 2 and 0xC to 3.
  table.feed_poll(list_of({entry(100, 0xB, 0x44, -90), entry(101, 0xA, 0x44, -60), entry(102, 0xC, 0x44, -75),
                           entry(103, 0xC, 0x44, -75)}),
                  10);
  auto ids = [](const std::vector<SurveyRow>& rows) {
    std::string text;
    for (const auto& r : rows) text += static_cast<char>('0' + r.address.id - 0xA + 1);
    return text;
  };
  const struct {
    SurveyColumn column;
    bool descending;
    const char* order;  // 1 = meter A, 2 = B, 3 = C
  } cases[] = {
      {SurveyColumn::RssiMedian, true, "132"}, {SurveyColumn::RssiMedian, false, "231"},
      {SurveyColumn::Id, false, "123"},        {SurveyColumn::Telegrams, true, "312"},
      {SurveyColumn::Verdict, true, "132"},    {SurveyColumn::Manufacturer, false, "123"},
  };
  // Against the default levels, A and C are both good and B is fair. Under Telegrams, the tie
  // between A and B puts A first.
  for (const auto& c : cases)
    EXPECT_EQ(ids(table.sorted_rows(c.column, c.descending)), c.order) << static_cast<int>(c.column);
}

TEST(SurveyTable, IsoTimesCarryTheOffsetFromUtc) {
  const struct {
    const char* zone;
    const char* text;
  } cases[] = {{"UTC", "2023-11-14T22:13:20+00:00"},
               {"CET-1CEST,M3.5.0,M10.5.0/3", "2023-11-14T23:13:20+01:00"},
               {"NST+3:30", "2023-11-14T18:43:20-03:30"}};
  // The guard puts the earlier TZ back after the test, so each case only switches the zone.
  TimeZone zone("UTC");
  for (const auto& c : cases) {
    zone.set(c.zone);
    // POSIX rule signs are reversed: CET-1 is one hour ahead of UTC, and NST+3:30 is three and a
    // half hours behind, printed -03:30.
    EXPECT_EQ(iso_time_text(1700000000), c.text) << c.zone;
  }
  zone.set("CET-1CEST,M3.5.0,M10.5.0/3");
  // The same rule gives +02:00 in summer, so the offset follows the instant's own zone state
  // rather than a fixed value.
  EXPECT_EQ(iso_time_text(1690000000), "2023-07-22T06:26:40+02:00") << "summer time";
}

TEST(SurveyTable, CsvText) {
  const TimeZone utc("UTC");
  SurveyTable table;
  AddressBlock slot;
  slot.manufacturer = 0x2C2D;
  slot.id = 0x87654321;
  table.set_slots({slot});
  table.feed_poll(list_of({entry(100, 0x87654321, 0x44, -70), entry(101, 0x87654321, 0x46, -96)}), 1700000000);
  // The braces fill id, manufacturer, version and media in that order, as the CSV row shows.
  // 0x8000 has no letters, so only its hex is printed.
  const AddressBlock no_letters{0x00000042, 0x8000, 0x01, 0x1A};
  table.feed_telegram({no_letters, 0x44, -100}, 1700000010);
  table.record_key_fit(no_letters, false);
  // Rows come by descending median: -96, the lower middle of -70 and -96, before -100. The slot
  // column is 1-based and empty for no slot, and C fields are joined by ';'. The key column stays
  // empty until a fit is recorded.
  EXPECT_EQ(survey_csv(table.sorted_rows(SurveyColumn::RssiMedian, true), table),
            "manufacturer,id,version,media,telegrams,first_seen,last_seen,rssi_min,rssi_median,rssi_max,c_fields,slot,"
            "verdict,key\n"
            "KAM,87654321,1b,0x07:Water,2,2023-11-14T22:13:20+00:00,2023-11-14T22:13:20+00:00,-96,-96,-70,44;46,1,weak,\n"
            "0x8000,00000042,01,0x1a:Reserved,1,2023-11-14T22:13:30+00:00,2023-11-14T22:13:30+00:00,-100,-100,-100,44,,"
            "weak,does not fit\n");
}

}  // namespace
