// kelvaro-cli survey and key-check against the simulator's meters that transmit on their own.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "cli_process.h"
#include "config_folder_test.h"
#include "sim_process.h"

namespace {

// Fourteen columns; the median signal strength, rssi_median, is cell 8 counting from 0.
const char* const CSV_HEADER =
    "manufacturer,id,version,media,telegrams,first_seen,last_seen,rssi_min,rssi_median,rssi_max,c_fields,slot,verdict,"
    "key";

// A file of this test run outside the simulator's folder, which exists only once it runs.
std::string run_file(const std::string& name) {
  // TempDir plus the process id keeps concurrent runs apart; the file must exist apart from the
  // simulator, because the simulator is handed its path as --key-list when it starts.
  return ::testing::TempDir() + "kelvaro-survey-" + std::to_string(getpid()) + "-" + name;
}

// Drops the header line; an empty text gives no rows.
std::vector<std::string> csv_rows(const std::string& csv) {
  std::vector<std::string> rows = lines_of(csv);
  if (!rows.empty()) rows.erase(rows.begin());
  return rows;
}

// The row of the meter `id` in the CSV, or empty.
std::string csv_row_of(const std::string& csv, const std::string& id) {
  // The id is matched with a comma on each side so that it matches a whole cell and not part of a
  // longer value; the first row that matches is returned.
  for (const std::string& row : csv_rows(csv))
    if (row.find("," + id + ",") != std::string::npos) return row;
  return "";
}

// Six meters every 3 to 9 s, the option board at address 1 first (it stands in slot 1).
class CliSurvey : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(sim_.ready()) << sim_.log(); }
  // The key list lies outside the simulator's folder, so each test removes it itself.
  void TearDown() override { std::remove(keys_.c_str()); }
  std::string csv() const { return sim_.dir() + "/survey.csv"; }
  // The wired port, the CSV and the key list are always given; a test's own options follow them.
  std::vector<std::string> survey(std::vector<std::string> more) const {
    std::vector<std::string> args = {"survey", "--port", sim_.comLink(), "--csv", csv(), "--keys", keys_};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }

  // Declared before sim_: members are initialized in declaration order, and sim_'s arguments read
  // keys_.
  std::string keys_ = run_file("keys.txt");
  // A fixed seed keeps the meters, their signal strengths and their timing the same in every run.
  SimProcess sim_{SimProcess::wiredOnly(),
                  {"--meter", "1", "--moving-meters", "6", "--moving-interval", "6", "--seed", "3", "--key-list", keys_}};
};

TEST_F(CliSurvey, TableOfTheMetersHeardStrongestFirst) {
  // A 12 s survey polled every 2 s must reach at least a fourth poll.
  CliResult r = run_cli(sim_.dir(), survey({"--duration", "12s", "--interval", "2"}));
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err << sim_.log();
  EXPECT_NE(r.out.find("poll 1: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("poll 4: "), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find("more than ten"), std::string::npos) << "a meter every second or so fits ten entries: " << r.err;

  const std::string table = file_text(csv());
  ASSERT_EQ(lines_of(table).front(), CSV_HEADER);
  const std::vector<std::string> rows = csv_rows(table);
  ASSERT_EQ(rows.size(), 6u) << table;
  // Strongest first: the medians never rise down the table (which meters a poll catches, and
  // so the medians of meters of about the same strength, depends on the machine's pace).
  int previous_median = 0;
  // A plain split on commas: none of the cells checked here is quoted.
  for (const std::string& row : rows) {
    std::vector<std::string> cells;
    std::stringstream cells_of(row);
    for (std::string cell; std::getline(cells_of, cell, ',');) cells.push_back(cell);
    // At least nine cells, so cells[8], the median, exists.
    ASSERT_GT(cells.size(), 8u) << row;
    const int median = std::stoi(cells[8]);
    // The first row has nothing above it to compare with, so it only sets previous_median.
    if (&row != &rows.front()) {
      EXPECT_LE(median, previous_median) << table;
    }
    previous_median = median;
  }
  // The option board of slot 1 is one of the strong meters.
  const std::string slot_meter = csv_row_of(table, "31000001");
  EXPECT_EQ(slot_meter.rfind("KVR,31000001,01,0x07:Water,", 0), 0u) << table;
  // This meter stands in slot 1, has the verdict good, and its key column reads "in list" instead
  // of a key.
  EXPECT_NE(slot_meter.find(",44,1,good,in list"), std::string::npos) << slot_meter;
  // The last meter sends installation requests and is the weakest.
  EXPECT_NE(rows.back().find(",60000006,"), std::string::npos) << table;
  // The slot cell is empty: this meter is in no slot.
  EXPECT_NE(rows.back().find(",46,,weak,in list"), std::string::npos) << rows.back();
  for (const std::string& row : rows) EXPECT_EQ(row.find("KEY"), std::string::npos) << "never a key: " << row;
}

// The survey is set to run for ten minutes; SIGINT after the second poll must still end it with
// exit 130, the table printed and the CSV written with at least one row.
TEST_F(CliSurvey, CtrlCStillWritesTheTable) {
  CliResult r = run_cli(sim_.dir(), survey({"--duration", "10m", "--interval", "2"}),
                        [](pid_t pid, const std::string& out) {
                          ASSERT_TRUE(wait_for_text(out, "poll 2: ", 30000));
                          kill(pid, SIGINT);
                        });
  EXPECT_EQ(r.exit_code, 130) << r.out << r.err;
  EXPECT_NE(r.out.find("maker id"), std::string::npos) << "the table is shown: " << r.out;
  const std::string table = file_text(csv());
  EXPECT_EQ(lines_of(table).front(), CSV_HEADER);
  EXPECT_FALSE(csv_rows(table).empty()) << table;
}

TEST(CliSurveyAlone, ADongleThatDoesNotAnswerEndsWithExit1) {
  // --silent-after 0 makes the simulator's dongle give no answer, and --timeout 300 keeps the wait
  // short.
  SimProcess silent{SimProcess::wiredOnly(), {"--silent-after", "0"}};
  ASSERT_TRUE(silent.ready()) << silent.log();
  CliResult r = run_cli(silent.dir(), {"survey", "--port", silent.comLink(), "--duration", "10s", "--timeout", "300"});
  EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
  EXPECT_NE(r.err.find("answer"), std::string::npos) << r.err;
}

TEST_F(CliSurvey, BadArgumentsAreUsageErrors) {
  // In turn: no port, a duration with an unknown unit, a poll interval of 1, a good threshold
  // below the weak one, and a key list that does not exist; each must exit 2.
  const std::vector<std::vector<std::string>> cases = {
      {"survey"},
      {"survey", "--port", sim_.comLink(), "--duration", "10x"},
      {"survey", "--port", sim_.comLink(), "--interval", "1"},
      {"survey", "--port", sim_.comLink(), "--good", "-96", "--weak-below", "-95"},
      {"survey", "--port", sim_.comLink(), "--keys", sim_.dir() + "/missing.txt"},
  };
  for (const auto& args : cases) {
    CliResult r = run_cli(sim_.dir(), args);
    // The last argument tells which case failed.
    EXPECT_EQ(r.exit_code, 2) << args.back() << ": " << r.err;
  }
}

// Through the stick in service mode the listening log's telegrams feed the table too, and
// show whether the key list's keys fit.
class CliSurveyServiceMode : public ConfigFolderTest {
 protected:
  void SetUp() override {
    ConfigFolderTest::SetUp();
    // The stored settings hold a COM line and the service access code, which puts this run in
    // service mode.
    store(std::string("COM  1;\n") + settings::service_access_code() + "\n");
    ASSERT_TRUE(sim_.ready()) << sim_.log();
    setenv("KELVARO_STICK", sim_.stickLocation().c_str(), 1);
  }
  // Undone in the reverse order of SetUp, with the base class last.
  void TearDown() override {
    unsetenv("KELVARO_STICK");
    std::remove(keys_.c_str());
    ConfigFolderTest::TearDown();
  }
  std::string keys_ = run_file("stick-keys.txt");
  // One board and four moving meters that send every 2 s; the simulator writes their keys to
  // keys_.
  SimProcess sim_{{"--boards", "1", "--moving-meters", "4", "--moving-interval", "2", "--seed", "5", "--key-list", keys_}};
};

TEST_F(CliSurveyServiceMode, ListeningLogShowsWhetherKeysFit) {
  // The first meter's key with one bit changed.
  std::string keys = file_text(keys_);
  // ";60000001;" is 10 characters long, so first_key is the first character of that meter's key.
  const size_t first_key = keys.find(";60000001;") + 10;
  // That character is swapped between '0' and '1' (any other character becomes '0'), so the list's
  // key for 60000001 no longer fits.
  keys[first_key] = keys[first_key] == '0' ? '1' : '0';
  write_key_file(sim_.dir() + "/changed.txt", keys);

  CliResult r = run_cli(sim_.dir(), {"survey", "--stick", "--board", "2ed2-21000001-01-0e", "--duration", "8s",
                                     "--interval", "2", "--csv", sim_.dir() + "/survey.csv", "--keys",
                                     sim_.dir() + "/changed.txt"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err << sim_.log();
  EXPECT_NE(sim_.log().find("stick: listening log"), std::string::npos) << sim_.log();
  const std::string table = file_text(sim_.dir() + "/survey.csv");
  // 60000001's key was changed and 60000002's was not, so exactly these two verdicts are expected.
  EXPECT_NE(csv_row_of(table, "60000001").find(",does not fit"), std::string::npos) << table;
  EXPECT_NE(csv_row_of(table, "60000002").find(",fits"), std::string::npos) << table;
  // The 32 hex characters of the changed key must not be written to the table.
  EXPECT_EQ(table.find(keys.substr(first_key, 32)), std::string::npos) << "never a key";
}

// apply --keys: a slot that names its meter but no key takes the list's key; a key given wins.
TEST(CliKeys, ApplyTakesTheListedKeyAndReportsADifference) {
  SimProcess sim{SimProcess::wiredOnly(), {"--meter", "1"}};
  ASSERT_TRUE(sim.ready()) << sim.log();
  const std::string keys = sim.dir() + "/keys.txt";
  write_key_file(keys, "manufacturer;id;key\nKVR;31000001;000102030405060708090A0B0C0D0E0F\n");
  // Slot 1 names its meter but gives no key, so the key list's key is used.
  write_file(sim.dir() + "/site.json",
             R"({"format": "kelvaro-site", "version": 1, "meters": [{"slot": 1, "manufacturer": "0x2ed2", "id": "31000001"}]})");
  CliResult apply = run_cli(sim.dir(), {"apply", sim.dir() + "/site.json", "--port", sim.comLink(), "--keys", keys});
  ASSERT_EQ(apply.exit_code, 0) << apply.out << apply.err;
  // Both the old and the new key are shown as 32 asterisks.
  EXPECT_NE(apply.out.find("meter1.key: ******************************** -> ******************************** (written, "
                           "verified)"),
            std::string::npos)
      << apply.out;
  // A dry run with the same list finds nothing to change, since the dongle now holds that key.
  CliResult again = run_cli(sim.dir(), {"apply", sim.dir() + "/site.json", "--port", sim.comLink(), "--keys", keys,
                                        "--dry-run"});
  EXPECT_NE(again.out.find("0 field(s) would change"), std::string::npos) << "the dongle holds the list's key: " << again.out;

  // This slot gives its own key, which differs from the list's: a warning names the list's line,
  // the key given is used, and the exit code stays 0.
  write_file(sim.dir() + "/own-key.json",
             R"({"format": "kelvaro-site", "version": 1, "meters": [{"slot": 1, "id": "31000001", "key": "FFEEDDCCBBAA99887766554433221100"}]})");
  CliResult own = run_cli(sim.dir(), {"apply", sim.dir() + "/own-key.json", "--port", sim.comLink(), "--keys", keys,
                                      "--dry-run"});
  EXPECT_EQ(own.exit_code, 0) << own.err;
  EXPECT_EQ(own.err, "kelvaro-cli: meter1 (meter 31000001): its key differs from line 2 of the key list; the key given is "
                     "written\n");
  EXPECT_EQ((own.out + own.err).find("000102030405"), std::string::npos) << "never the list's key";
}

// key-check on published mode-5 telegrams (OMS volume 2 annex N.2.1; a Techem heat cost
// allocator of wmbusmeters' tests) with their keys.
TEST(CliKeyCheck, PublishedTelegramsAgainstTheList) {
  const std::string dir = ::testing::TempDir();
  const std::string oms = "2E4493157856341233037A2A0020255923C95AAA26D1B2E7493B013EC4A6F6D3529B520EDFF0EA6DEFC99D6D69EBF3";
  const std::string techem =
      "4E4468507620541494087AAD004005089D86B62A329B3439873999738F82461ABDE3C7AC78692B363F3B41EB68607F9C9160F550769B"
      "065B6EA00A2E44346E29FF5DC5CB86283C69324AD33D137F6F";
  // One line with a manufacturer and one with only an id and a key, so both line forms are read.
  write_key_file(dir + "/good.txt", "ELS;12345678;0102030405060708090A0B0C0D0E0F11\n14542076;FCF41938F63432975B52505F547FCEDF\n");
  // The same list, except that the last hex digit of the second key is E instead of F.
  write_key_file(dir + "/one-bit.txt", "ELS;12345678;0102030405060708090A0B0C0D0E0F11\n14542076;FCF41938F63432975B52505F547FCEDE\n");
  // The comment line and the blank line are not telegrams: exactly two results are expected.
  write_file(dir + "/telegrams.txt", "# from the receiver's log\n" + oms + "\n\n" + techem + "\n");

  CliResult good = run_cli(dir, {"key-check", "--keys", dir + "/good.txt", "--telegrams", dir + "/telegrams.txt"});
  EXPECT_EQ(good.exit_code, 0) << good.err;
  EXPECT_EQ(good.out, "12345678: key fits\n14542076: key fits\n");

  // The telegrams can also be given as arguments instead of with --telegrams; a key that does not
  // fit makes the exit code 1.
  CliResult changed = run_cli(dir, {"key-check", "--keys", dir + "/one-bit.txt", oms, techem});
  EXPECT_EQ(changed.exit_code, 1) << changed.err;
  EXPECT_EQ(changed.out, "12345678: key fits\n14542076: key does not fit\n");
  // The part of the key checked for must not appear in the output.
  EXPECT_EQ(changed.out.find("FCF419"), std::string::npos);

  // An unencrypted telegram and one cut short both exit 2, with a line of output for each.
  CliResult others = run_cli(dir, {"key-check", "--keys", dir + "/good.txt", "1244AE4C9956341268077A3600000004131800",
                                   "2E4493157856341233037A2A002025"});
  EXPECT_EQ(others.exit_code, 2);
  EXPECT_EQ(others.out,
            "12345699: not encrypted\n12345678: shorter than its L field says (46 bytes should follow, 14 do)\n");

  // This differs from the first telegram in two hex digits; a meter that has no key in the list
  // still exits 0.
  CliResult unknown = run_cli(dir, {"key-check", "--keys", dir + "/good.txt", "2E4493157856349933037A2A0020255923C95AAA26D1B2E7493B013EC4A6F6D3529B520EDFF0EA6DEFC99D6D69EBF3"});
  EXPECT_EQ(unknown.exit_code, 0);
  EXPECT_EQ(unknown.out, "99345678: no key in the list\n");

  // A list as it arrives by mail, readable by others: used, with the advice to protect it.
  write_file(dir + "/mailed.txt", "14542076;FCF41938F63432975B52505F547FCEDF\n");
  // Set explicitly, whatever the default mode for new files: the list is used, and a warning on
  // stderr gives the mode and how to make the file private.
  ASSERT_EQ(chmod((dir + "/mailed.txt").c_str(), 0644), 0);
  CliResult mailed = run_cli(dir, {"key-check", "--keys", dir + "/mailed.txt", techem});
  EXPECT_EQ(mailed.exit_code, 0) << mailed.err;
  EXPECT_EQ(mailed.out, "14542076: key fits\n");
  EXPECT_NE(mailed.err.find("open to others (mode 0644): make it private with chmod 600"), std::string::npos) << mailed.err;
}

}  // namespace
