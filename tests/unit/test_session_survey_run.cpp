/*
 * Drives SurveyRun, a timed poll loop, with scripted times and frames and checks the actions it
 * hands back. start sends the first poll and sets a reply deadline, and frameReceived turns a
 * statistics reply into a poll summary, moving the deadline to the next poll. tick sends polls on
 * the interval, warns or ends on silence, and ends the run once the duration passes. In listen
 * mode a stick log is started before polling and stopped on interrupt. A last test checks how a
 * key list fills meter keys in site values.
 */
#include <gtest/gtest.h>

#include <string>

#include "hex_bytes.h"
#include "protocol_frames.h"
#include "session/listed_keys.h"
#include "session/survey_run.h"

namespace {

constexpr uint8_t RSP_STATISTICS_CODE = 0x09;

// A statistics reply whose first entry is one telegram of meter `id` at `time`.
Bytes statistics_reply(uint32_t time, uint32_t id, const char* key = nullptr) {
  Bytes entries(STATS_DATA_SIZE, 0);
  const uint8_t entry[STATS_ENTRY_SIZE] = {static_cast<uint8_t>(time), static_cast<uint8_t>(time >> 8),
                                           static_cast<uint8_t>(time >> 16), static_cast<uint8_t>(time >> 24),
                                           0x2D, 0x2C, static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8),
                                           static_cast<uint8_t>(id >> 16), static_cast<uint8_t>(id >> 24),
                                           0x1B, 0x07, 0x10, 0x44};
  std::copy(entry, entry + STATS_ENTRY_SIZE, entries.begin());
  return protocol_test::dongle_reply(RSP_STATISTICS_CODE, entries, key);
}

// With a 1000 ms interval and 3500 ms duration, polls go out at 0, 1000, 2000 and 3000 and the
// tick at 3500 ends the run. Each poll waits up to 300 ms for its reply.
SurveyConfig config() {
  SurveyConfig c;
  c.interval_ms = 1000;
  c.duration_ms = 3500;
  c.reply_timeout_ms = 300;
  c.wall_start = 1700000000;
  return c;
}

// Renders actions one per line, sends as their frame in hex and others as their text, so whole
// sequences compare as one string.
std::string texts(const SurveyActions& actions) {
  std::string text;
  for (const SurveyAction& a : actions)
    text += a.kind == SurveyAction::Kind::Send ? "send " + hex_of(a.frame) + "\n" : a.text + "\n";
  return text;
}

TEST(SurveyRun, PollsEveryIntervalUntilTheDurationEnds) {
  SurveyRun run(config());
  EXPECT_EQ(texts(run.start(0)), "send 10 5B FB 56 16\n");
  // Before a reply the deadline is the reply timeout, 0 + 300. The reply moves it to the next poll
  // at 1000, and a tick just short of that does nothing.
  EXPECT_EQ(run.deadline(), 300);
  EXPECT_EQ(texts(run.frameReceived(statistics_reply(1000, 1), 120)), "poll 1: 1 telegrams, 1 meters\n");
  EXPECT_EQ(run.deadline(), 1000);
  EXPECT_TRUE(run.tick(999).empty());
  EXPECT_EQ(texts(run.tick(1000)), "send 10 5B FB 56 16\n");
  EXPECT_EQ(texts(run.frameReceived(statistics_reply(1000, 1), 1100)), "poll 2: 1 telegrams, 1 meters\n");
  run.tick(2000);
  EXPECT_EQ(texts(run.frameReceived(statistics_reply(1002, 2), 2100)), "poll 3: 2 telegrams, 2 meters\n");
  run.tick(3000);
  run.frameReceived(statistics_reply(1003, 2), 3100);
  EXPECT_FALSE(run.finished());
  run.tick(3500);
  EXPECT_EQ(run.outcome(), SurveyOutcome::Done);
  // wall_start plus the 2 seconds elapsed at the poll that first listed meter 2.
  EXPECT_EQ(run.table().rows()[1].first_seen, 1700000002);  // the wall clock of the poll that brought it
}

TEST(SurveyRun, SilenceIsWarnedThenEndsTheSurvey) {
  SurveyConfig c = config();
  c.silent_polls = 2;
  c.duration_ms = 60000;
  SurveyRun run(c);
  run.start(0);
  // With silent_polls 2 the first missed reply only warns. The second poll's bytes at 1250 push
  // its deadline to 1550, so the tick at 1300 is quiet and the one at 1550 ends the run as
  // NoAnswer.
  EXPECT_EQ(texts(run.tick(300)), "no answer to the request for the list of telegrams\n");
  EXPECT_EQ(texts(run.tick(1000)), "send 10 5B FB 56 16\n");
  run.bytesReceived(1250);  // a reply on its way
  EXPECT_TRUE(run.tick(1300).empty());
  run.tick(1550);
  EXPECT_EQ(run.outcome(), SurveyOutcome::NoAnswer);
  EXPECT_NE(run.error().find("does not answer"), std::string::npos);
}

TEST(SurveyRun, AStickErrorInsteadOfTheListIsWarned) {
  SurveyRun run(config());
  run.start(0);
  EXPECT_EQ(texts(run.frameReceived(protocol_test::dongle_reply(0xA3, {}), 100)),
            "the board did not answer over the air\n");
  EXPECT_FALSE(run.finished());
  // A stick error is reported but the run goes on, and the deadline skips to the next poll.
  EXPECT_EQ(run.deadline(), 1000) << "the next poll, not the wait";
}

TEST(SurveyRun, EncryptedAnswersNeedTheDongleKey) {
  const char* key = "000102030405060708090A0B0C0D0E0F";
  SurveyConfig with_key = config();
  with_key.key = key;
  SurveyRun reads(with_key);
  reads.start(0);
  EXPECT_EQ(texts(reads.frameReceived(statistics_reply(1000, 1, key), 100)), "poll 1: 1 telegrams, 1 meters\n");

  SurveyRun without(config());
  without.start(0);
  without.frameReceived(statistics_reply(1000, 1, key), 100);
  EXPECT_EQ(without.outcome(), SurveyOutcome::Failed);
  // Without a key the encrypted reply fails the whole run, and the error names the --key-file
  // option.
  EXPECT_NE(without.error().find("--key-file"), std::string::npos);
}

TEST(SurveyRun, ListeningRunsTheStickLogAndStopsIt) {
  SurveyConfig c = config();
  c.listen = true;
  SurveyRun run(c);
  // Listening puts a stick log frame before the first poll. A logged telegram only adds a table
  // row with its RSSI, and interrupt sends the frame that stops the log.
  EXPECT_EQ(texts(run.start(0)),
            "send 68 09 09 68 53 FB 7A 00 00 00 00 0F 84 5B 16\nsend 10 5B FB 56 16\n");
  const Bytes logged = bytes_from_hex(
      "68 1A 1A 68 08 FB 72 2D 2C 78 56 34 12 1B 07 05 00 00 00 0F 16 3C 44 05 00 00 AA BB CC DD 00 16");
  EXPECT_TRUE(run.frameReceived(logged, 50).empty());
  ASSERT_EQ(run.table().rows().size(), 1u);
  EXPECT_EQ(run.table().rows()[0].rssi_last, -44);
  EXPECT_EQ(texts(run.interrupt(60)), "send 68 09 09 68 53 FB 7A 00 00 00 00 0F 85 5C 16\n");
  EXPECT_EQ(run.outcome(), SurveyOutcome::Interrupted);
}

TEST(ListedKeys, FillMissingKeysAndReportDifferences) {
  KeyList keys;
  std::vector<std::string> errors;
  ASSERT_TRUE(parse_key_list("KAM;12345678;00112233445566778899AABBCCDDEEFF\n"
                             "87654321;FFEEDDCCBBAA99887766554433221100\n",
                             keys, errors));
  SiteValues site = {{"meter1.manufacturer", "0x2c2d"},
                     {"meter1.id", "12345678"},
                     {"meter2.id", "87654321"},
                     {"meter2.key", "0123456789ABCDEF0123456789ABCDEF"},
                     {"meter3.manufacturer", "0x2324"},
                     {"meter3.id", "12345678"},
                     {"meter4.manufacturer", "0x2c2d"},
                     {"meter4.id", "12345678"},
                     {"meter4.key", "********************************"}};
  // Only meter1 and meter4 take the first line's key, since it also names a maker and meter3 has
  // another. A masked key counts as none and is replaced, while a key given is kept. That
  // difference is the one note, naming the list line.
  const std::vector<std::string> notes = take_listed_keys(site, keys);
  EXPECT_EQ(site["meter1.key"], "00112233445566778899AABBCCDDEEFF");
  EXPECT_EQ(site["meter2.key"], "0123456789ABCDEF0123456789ABCDEF") << "a key given wins";
  EXPECT_EQ(site.count("meter3.key"), 0u) << "another maker's meter";
  EXPECT_EQ(site["meter4.key"], "00112233445566778899AABBCCDDEEFF") << "a masked key is no key given";
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0], "meter2 (meter 87654321): its key differs from line 2 of the key list; the key given is written");
}

}  // namespace
