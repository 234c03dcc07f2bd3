// kelvaro-cli's record of a batch: times with their UTC offset, a result file that holds rows
// kept beside the new one, and the rows an earlier run verified (--resume).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "cli/local_time.h"
#include "cli/result_record.h"
#include "cli/resumed_run.h"

namespace {

// Tests the time stamps kelvaro-cli writes, how a result file is opened beside an earlier run's,
// and how --resume reads verified rows back. temp_dir gives a fresh folder under /tmp and text_of
// reads a file whole. A ResultRecord is opened on a path and then writes its header; open may pick
// another file name and explain that in note. read_verified_rows fills a map from dongle or serial
// key to a full result row, and take_verified matches that map against the plan, renumbers what it
// takes and marks the plan rows.
std::string temp_dir() {
  char pattern[] = "/tmp/kelvaro-result-XXXXXX";
  // mkdtemp fills in the X's in the buffer itself; the name is copied into the returned string
  // before the buffer goes out of scope.
  return mkdtemp(pattern);
}

std::string text_of(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(LocalTime, CarriesItsOffsetFromUtc) {
  std::tm t{};
  // tm_year counts from 1900 and tm_mon from 0, so this is 14 December 2026, 10:31:07.
  t.tm_year = 126;
  t.tm_mon = 11;
  t.tm_mday = 14;
  t.tm_hour = 10;
  t.tm_min = 31;
  t.tm_sec = 7;
  const struct {
    long offset_s;
    // Offsets are in seconds: -(3 * 3600 + 1800) is -12600 s, written -03:30, and 5 * 3600 + 2700
    // is 20700 s, written +05:45.
    const char* text;
  } cases[] = {{3600, "2026-12-14T10:31:07+01:00"},
               {0, "2026-12-14T10:31:07+00:00"},
               {-(3 * 3600 + 1800), "2026-12-14T10:31:07-03:30"},
               {5 * 3600 + 2700, "2026-12-14T10:31:07+05:45"}};
  for (const auto& c : cases) EXPECT_EQ(iso_time_text(t, c.offset_s), c.text);
  // The local time of the machine, whatever its zone: its own offset, to the minute.
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  EXPECT_EQ(local_time_text(1797240667), "2026-12-14T10:31:07+01:00");  // 09:31:07 UTC
  // July falls in summer time in this zone, so the offset becomes +02:00.
  EXPECT_EQ(local_time_text(1783416667), "2026-07-07T11:31:07+02:00");  // summer time
  // Clearing TZ and calling tzset again returns later tests to the default zone.
  unsetenv("TZ");
  tzset();
}

TEST(ResultRecord, AFileThatHoldsRowsIsKeptAndTheRunGoesBesideIt) {
  const std::string dir = temp_dir();
  const std::string path = dir + "/plan-result.csv";
  // A file holding only the column line and blank lines is replaced; one with a data row, or not
  // even readable as CSV, is kept and the run goes to the -run2 name.
  const struct {
    const char* name;
    const char* before;  // nullptr: no file
    const char* written;
  } cases[] = {
      {"no file yet", nullptr, "plan-result.csv"},
      {"only the column names", "row,dongle,result\n", "plan-result.csv"},
      {"blank lines", "row,dongle,result\n\n\n", "plan-result.csv"},
      {"a row", "row,dongle,result\n2,40000001,verified\n", "plan-result-run2.csv"},
      {"not even CSV", "\"an open quote\n", "plan-result-run2.csv"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both names are removed so each case starts from its own file; the last case leaves its -run2
    // file behind for the check below.
    unlink(path.c_str());
    unlink((dir + "/plan-result-run2.csv").c_str());
    // The temporary stream is closed, its text flushed, at the end of this statement, before open
    // reads the file.
    if (c.before) std::ofstream(path) << c.before;
    ResultRecord record("COM7 (/dev/ttyUSB0)", "kelvaro-cli 2.13");
    std::string note, error;
    ASSERT_TRUE(record.open(path, note, error)) << error;
    ASSERT_TRUE(record.writeHeader(error)) << error;
    EXPECT_EQ(record.path(), dir + "/" + c.written);
    const bool kept = std::string(c.written) != "plan-result.csv";
    // A note is given exactly when the earlier file is kept.
    EXPECT_EQ(note.empty(), !kept) << note;
    if (kept) {
      EXPECT_EQ(text_of(path), c.before) << "the earlier run's record is untouched";
    }
  }
  // The first name free: run2 is taken now.
  ResultRecord third("COM7", "kelvaro-cli 2.13");
  std::string note, error;
  ASSERT_TRUE(third.open(path, note, error)) << error;
  EXPECT_EQ(third.path(), dir + "/plan-result-run3.csv");
}

TEST(ResumedRun, VerifiedRowsOfOldAndNewResultFilesAreCarriedOver) {
  // A file of the first versions (seven columns) and one of a resumed run.
  const std::string old_file =
      "row,dongle,result,differed,time,written,unacknowledged\n"
      "2,4000000A,verified,meter1.t1,2026-12-14T10:31:07,meter1.t1,\n"
      "3,40000002,no answer while reading meter slot 1,,2026-12-14T10:32:00,,\n"
      "4,serial S0000003,verified,,2026-12-14T10:33:00,,\n";
  // Only rows whose result is verified enter, so row 3 is left out; keys are the dongle id
  // lowercased, or the "serial S0000003" form as it stands.
  std::map<std::string, std::vector<std::string>> verified;
  std::string error;
  ASSERT_TRUE(read_verified_rows(old_file, "old.csv", verified, error)) << error;
  ASSERT_EQ(verified.size(), 2u);
  // A seven-column row is padded to ten: unacknowledged, port and program stay empty and
  // verified_in is the name of the file read.
  const std::vector<std::string> carried = {"2", "4000000A", "verified", "meter1.t1", "2026-12-14T10:31:07",
                                            "meter1.t1", "", "", "", "old.csv"};
  EXPECT_EQ(verified.at("4000000a"), carried);
  EXPECT_EQ(verified.at("serial S0000003")[9], "old.csv");

  const std::string resumed = "row,dongle,result,differed,time,written,unacknowledged,port,program,verified_in\n"
                              "2,4000000a,verified,,t,,,COM7,kelvaro-cli 2.13,first.csv\n";
  verified.clear();
  ASSERT_TRUE(read_verified_rows(resumed, "second.csv", verified, error)) << error;
  EXPECT_EQ(verified.at("4000000a")[9], "first.csv") << "where it was verified, not where it was carried";

  // The plan has a new line above: the row carried over takes its place in the plan of today.
  std::vector<PlanRow> plan = {{3, "4000000a", {}}, {4, "40000002", {}}, {5, "", {}, "S0000003"}};
  const std::vector<CarriedRow> taken = take_verified(plan, verified);
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].row.dongle_id, "4000000a");
  // The carried cells take today's row number, 3, in place of the 2 they were read with.
  EXPECT_EQ(taken[0].cells[0], "3");
  EXPECT_EQ(carried_text(taken[0]), "row 3 dongle 4000000a: verified in an earlier run (first.csv, t): not done again");
  // take_verified keeps every plan row and only marks the one it took.
  ASSERT_EQ(plan.size(), 3u);
  EXPECT_TRUE(plan[0].verified_earlier);
  EXPECT_FALSE(plan[1].verified_earlier);
  EXPECT_FALSE(plan[2].verified_earlier);

  // A plan file names no result column, so it is refused as a result file.
  EXPECT_FALSE(read_verified_rows("dongle,meter1.t1\n40000001,60\n", "plan.csv", verified, error));
  EXPECT_EQ(error, "is not a result file of kelvaro-cli (its first line names no \"dongle\" and \"result\" columns)");
}

}  // namespace
