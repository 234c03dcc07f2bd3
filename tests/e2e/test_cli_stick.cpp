// kelvaro-cli through the USB radio stick: the simulator's stick relays to the board chosen
// with --board.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>

#include "cli_process.h"
#include "sim_process.h"

namespace {

// Passed as --board by most of these tests; its id part, 21000002, is the id the read test looks
// for in the JSON that kelvaro-cli prints.
const char* const BOARD_2 = "2ED2-21000002-01-0E";  // any case: the address as the board list shows it
constexpr int kLogWaitMs = 30000;  // a bound for a loaded machine; the line ends the wait

// Each test gets its own simulator with two boards, built as a member before SetUp runs; SetUp
// only checks that it came up and points KELVARO_STICK at its stick.
class CliThroughTheStick : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim_.ready()) << sim_.log();
    // The third argument 1 overwrites any value left in the environment, so each test starts from
    // this simulator's stick even after a test has changed the variable.
    setenv("KELVARO_STICK", sim_.stickLocation().c_str(), 1);
  }
  // Unset after every test, so a test that points KELVARO_STICK elsewhere cannot leak that
  // location into the next fixture.
  void TearDown() override { unsetenv("KELVARO_STICK"); }

  // Two boards: the tests reach the second as BOARD_2 and the first as 2ed2-21000001-01-0e.
  SimProcess sim_{{"--boards", "2"}};
};

// A read through the stick, one field edited in its output, then an apply of that edited file; the
// apply names neither --stick nor --port, yet must reach BOARD_2 and leave the stick deselected.
TEST_F(CliThroughTheStick, ReadsAndAppliesTheBoardChosen) {
  CliResult read = run_cli(sim_.dir(), {"read", "--stick", "--board", BOARD_2});
  ASSERT_EQ(read.exit_code, 0) << read.err << sim_.log();
  EXPECT_NE(read.out.find("\"id\": \"21000002\""), std::string::npos) << read.out;
  // The simulator's log must show that the stick selected a board for the read.
  EXPECT_NE(sim_.log().find(" selected"), std::string::npos) << sim_.log();

  std::string site = read.out;
  // The read's own JSON is reused as the site file, so only t1 differs from what the board holds.
  const size_t t1 = site.find("\"t1\": 900");
  ASSERT_NE(t1, std::string::npos) << site;
  // Both `"t1": 900` and `"t1": 450` are 9 characters long, so the replacement changes the value
  // and nothing else.
  site.replace(t1, 9, "\"t1\": 450");
  write_file(sim_.dir() + "/site.json", site);
  CliResult apply = run_cli(sim_.dir(), {"apply", sim_.dir() + "/site.json", "--board", BOARD_2});
  ASSERT_EQ(apply.exit_code, 0) << apply.out << apply.err << sim_.log();
  // apply reports each changed field as old -> new and says whether it was written and then read
  // back.
  EXPECT_NE(apply.out.find("meter1.t1: 900 -> 450 (written, verified)\n"), std::string::npos) << apply.out;
  // The simulator logs the last frame of kelvaro-cli when it gets to it, perhaps after the exit.
  EXPECT_TRUE(sim_.waitForLog("stick: board deselected", kLogWaitMs)) << "the stick is left without a board";
}

// No --stick here, only KELVARO_STICK; the trace must hold the key handed to the stick, the
// selection, at least one relayed answer and, as the last line, the deselection.
TEST_F(CliThroughTheStick, TheTraceHoldsTheSticksOwnCommandsAndWhatItRelays) {
  const std::string key_file = sim_.dir() + "/dongle.key", trace = sim_.dir() + "/trace.txt";
  write_key_file(key_file, "000102030405060708090A0B0C0D0E0F");
  CliResult read = run_cli(sim_.dir(), {"read", "--board", BOARD_2, "--key-file", key_file, "--trace", trace});
  ASSERT_EQ(read.exit_code, 0) << read.err << sim_.log();
  const std::vector<std::string> lines = lines_of(file_text(trace));
  // More than six lines makes lines[0], lines[2] and lines.back() distinct lines; lines[1] is not
  // checked.
  ASSERT_GT(lines.size(), 6u);
  const auto has = [](const std::string& line, const std::string& part) { return line.find(part) != std::string::npos; };
  // The key the stick is given (in clear: a key file was given), the selection, the relayed
  // commands and answers, and the deselection at the end.
  EXPECT_TRUE(has(lines[0], " Tx: 68 19 19 68 53 FB 7A 00 00 00 00 0F 82 00 01 02 03")) << lines[0];
  // The deselection frame below has the same leading bytes as this selection frame, with zeros
  // where this one carries the board's bytes.
  EXPECT_TRUE(has(lines[2], " Tx: 68 11 11 68 53 FB 7A 00 00 00 00 0F 81 D2 2E 02 00 00 21 01 0E")) << lines[2];
  // Searched in the whole trace, because the line on which the first answer falls is not fixed.
  EXPECT_TRUE(has(file_text(trace), " Rx: 68 ")) << file_text(trace);
  EXPECT_TRUE(has(lines.back(), " Tx: 68 11 11 68 53 FB 7A 00 00 00 00 0F 81 00 00 00 00 00 00 00 00")) << lines.back();
}

// Each failure must be named: a board that does not answer exits 1, a malformed address and
// --stick with --port exit 2 as usage errors, and an unreachable stick exits 1.
TEST_F(CliThroughTheStick, ABoardOutOfRangeOrNoStickIsNamed) {
  // A well-formed address of a board the simulator does not have.
  CliResult far = run_cli(sim_.dir(), {"read", "--stick", "--board", "2ed2-29999999-01-0e"});
  EXPECT_EQ(far.exit_code, 1);
  EXPECT_EQ(far.err,
            "kelvaro-cli: board 2ed2-29999999-01-0e: the board did not answer over the air (is it in radio range? move "
            "closer to it)\n");

  // The id part holds a Z, which is not a hex digit.
  CliResult bad = run_cli(sim_.dir(), {"read", "--stick", "--board", "2ed2-2100000Z-01-0e"});
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_EQ(bad.err,
            "kelvaro-cli: --board \"2ed2-2100000Z-01-0e\" is not a board address (mmmm-iiiiiiii-vv-tt, e.g. "
            "2ed2-21000001-01-0e) (see kelvaro-cli --help)\n");
  CliResult both = run_cli(sim_.dir(), {"read", "--stick", "--board", BOARD_2, "--port", "COM1"});
  EXPECT_EQ(both.exit_code, 2);

  // A path inside the simulator's folder where no socket exists; TearDown unsets the variable
  // afterwards.
  setenv("KELVARO_STICK", ("sim:" + sim_.dir() + "/no-socket").c_str(), 1);
  CliResult none = run_cli(sim_.dir(), {"read", "--board", BOARD_2});
  EXPECT_EQ(none.exit_code, 1);
  // rfind with position 0 returning 0 tests that the message starts with this text.
  EXPECT_EQ(none.err.rfind("kelvaro-cli: the USB radio stick cannot be used: Config USB stick not found! Plug in", 0), 0u)
      << none.err;
  EXPECT_NE(none.err.find("run kelvaro-cli again"), std::string::npos) << none.err;
}

// Rows are numbered with the header as row 1, so the result file's first field is 2 to 5 and the
// progress counter [n/4] counts dongles.
TEST_F(CliThroughTheStick, ABatchReachesEachDongleThroughItsBoard) {
  // Row 2 through --board; row 3's board relays to another dongle; row 4's is out of range.
  const std::string plan = sim_.dir() + "/plan.csv";
  write_file(plan,
             "dongle,board,meter1.t1\n"
             "21000001,,600\n"
             "21000002,2ed2-21000002-01-0e,700\n"
             "21000005,2ED2-21000001-01-0E,800\n"
             "21000009,2ed2-21000009-01-0e,900\n");
  // Row 2 has an empty board and takes the --board given here; the run exits 1 because two of the
  // four dongles fail.
  CliResult batch = run_cli(sim_.dir(), {"batch", plan, "--stick", "--board", "2ed2-21000001-01-0e", "--timeout", "500"});
  EXPECT_EQ(batch.exit_code, 1) << batch.out << batch.err << sim_.log();
  const auto result = lines_of(file_text(sim_.dir() + "/plan-result.csv"));
  // The header plus one line per dongle.
  ASSERT_EQ(result.size(), 5u) << batch.out << batch.err;
  EXPECT_EQ(result[1].rfind("2,21000001,verified,meter1.t1,", 0), 0u) << result[1];
  EXPECT_EQ(result[2].rfind("3,21000002,verified,meter1.t1,", 0), 0u) << result[2];
  // Row 4's board relays to dongle 21000001, so the answer names that dongle instead of the one
  // asked for.
  EXPECT_EQ(result[3].rfind("4,21000005,another dongle answered (21000001) through board 2ed2-21000001-01-0e,,", 0), 0u)
      << result[3];
  EXPECT_EQ(result[4].rfind("5,21000009,board 2ed2-21000009-01-0e: the board did not answer over the air (is it in "
                            "radio range? move closer to it),,",
                            0),
            0u)
      << result[4];
  // Row 3 is the second dongle, hence [2/4] after the line saying which board it goes through.
  EXPECT_NE(batch.out.find("reaching dongle 21000002 (row 3) through board 2ed2-21000002-01-0e\n[2/4] 21000002: meter slot 1 read\n"),
            std::string::npos)
      << batch.out;
  EXPECT_NE(batch.out.find("2 of 4 dongle(s) verified"), std::string::npos) << batch.out;
  // The test expects exactly two lines on stderr, with two rows failing.
  EXPECT_EQ(lines_of(batch.err).size(), 2u) << batch.err;
  // The simulator logs the last frame of kelvaro-cli when it gets to it, perhaps after the exit.
  EXPECT_TRUE(sim_.waitForLog("stick: board deselected", kLogWaitMs)) << "the stick is left without a board";

  // By serial number: the board is asked for it before anything is written.
  write_file(plan, "serial,board,meter1.t1\n00000001,2ed2-21000002-01-0e,650\nS0000009,2ed2-21000001-01-0e,650\n");
  // No --board at all: every row of this plan names its own board.
  CliResult by_serial = run_cli(sim_.dir(), {"batch", plan, "--stick", "--timeout", "500"});
  EXPECT_EQ(by_serial.exit_code, 1) << by_serial.out << by_serial.err;
  // The first run's record is kept: this run's is beside it.
  const auto serial_result = lines_of(file_text(sim_.dir() + "/plan-result-run2.csv"));
  ASSERT_EQ(serial_result.size(), 3u) << by_serial.out << by_serial.err;
  EXPECT_EQ(serial_result[1].rfind("2,serial 00000001,verified,meter1.t1,", 0), 0u) << serial_result[1];
  // The reason contains a comma, so the CSV writer must quote it.
  EXPECT_EQ(serial_result[2].rfind("3,serial S0000009,\"another dongle answered (21000001, serial 00000001) through "
                                   "board 2ed2-21000001-01-0e\",,",
                                   0),
            0u)
      << serial_result[2];
}

// SIGINT arrives while the first dongle is in hand: that dongle is finished and verified, and the
// second is recorded as not done and its board never selected.
TEST_F(CliThroughTheStick, CtrlCInABatchFinishesTheDongleInHandAndReportsTheRest) {
  const std::string plan = sim_.dir() + "/plan.csv";
  write_file(plan, "dongle,board,meter1.t1\n21000001,2ed2-21000001-01-0e,600\n21000002,2ed2-21000002-01-0e,600\n");
  // The callback gets kelvaro-cli's pid and output, and sends SIGINT only once the first dongle's
  // slot 1 has been read.
  CliResult batch = run_cli(sim_.dir(), {"batch", plan, "--stick"}, [](pid_t pid, const std::string& out) {
    EXPECT_TRUE(wait_for_text(out, "[1/2] 21000001: meter slot 1 read", 10000));
    kill(pid, SIGINT);
  });
  // 130 is 128 plus the number of SIGINT, 2.
  EXPECT_EQ(batch.exit_code, 130) << batch.out << batch.err;
  const auto result = lines_of(file_text(sim_.dir() + "/plan-result.csv"));
  ASSERT_EQ(result.size(), 3u) << batch.out;
  EXPECT_EQ(result[1].rfind("2,21000001,verified,", 0), 0u) << result[1];
  EXPECT_EQ(result[2].rfind("3,21000002,not done (interrupted),,", 0), 0u) << result[2];
  // Had the batch gone on, the simulator would log this selection of the second board.
  EXPECT_EQ(sim_.log().find("D2 2E 02 00 00 21 01 0E selected"), std::string::npos) << "the second board is never selected";
}

// Both refusals are usage errors found while the plan and options are checked; the simulator's log
// must stay free of stick lines.
TEST_F(CliThroughTheStick, ABatchWithoutABoardForEveryRowIsRefusedBeforeAnythingIsSent) {
  const std::string plan = sim_.dir() + "/plan.csv";
  write_file(plan, "dongle,board\n21000001,2ed2-21000001-01-0e\n21000002,\n");
  CliResult no_board = run_cli(sim_.dir(), {"batch", plan, "--stick"});
  EXPECT_EQ(no_board.exit_code, 2);
  EXPECT_EQ(no_board.err, "kelvaro-cli: " + plan +
                              " row 3: dongle 21000002 has no board to be reached through: fill its \"board\" column or "
                              "give --board\n");
  // --board now covers row 3, so this refusal is caused only by --wait together with --stick.
  CliResult waits = run_cli(sim_.dir(), {"batch", plan, "--stick", "--board", BOARD_2, "--wait", "5"});
  EXPECT_EQ(waits.exit_code, 2);
  EXPECT_EQ(waits.err, "kelvaro-cli: --wait and --poll-interval are for a batch on the wired link: through the stick "
                       "each board is asked in turn (see kelvaro-cli --help)\n");
  EXPECT_EQ(sim_.log().find("stick:"), std::string::npos) << sim_.log();
}

}  // namespace
