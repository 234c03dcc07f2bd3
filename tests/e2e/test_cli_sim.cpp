// kelvaro-cli against the simulated dongle: read and apply round trips, batches of dongles
// connected one after the other, and input that is refused before anything is sent.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "cli_process.h"
#include "sim_process.h"

namespace {

// Key written to every key file in these tests; read output shows it either masked as 32 asterisks
// or, once a key is given, in clear, and the round-trip test swaps it back to asterisks before
// comparing.
const char* const DONGLE_KEY = "000102030405060708090A0B0C0D0E0F";


// Only the first match is replaced. A missing `from` records a non-fatal failure and returns the
// text unchanged, so later comparisons still run and show the difference.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The order of steps matters: the apply switches the dongle's encryption on, so each later read
// needs the key file, and the last read without it must fail.
TEST(CliOnSimulator, ReadApplyRoundTripsADongle) {
  SimProcess sim(SimProcess::wiredOnly(), {"--meter", "1", "2"});
  ASSERT_TRUE(sim.ready()) << sim.log();
  const std::string key_file = sim.dir() + "/dongle.key", site = sim.dir() + "/site.json";
  // The key file starts with a '#' line, and the apply below must still succeed with it.
  write_key_file(key_file, std::string("# the dongle's key\n") + DONGLE_KEY + "\n");

  CliResult read = run_cli(sim.dir(), {"read", "--port", sim.comLink()});
  ASSERT_EQ(read.exit_code, 0) << read.err << sim.log();
  EXPECT_EQ(read.err, "");
  // Without --key-file the read still succeeds, but the dongle key appears as 32 asterisks.
  EXPECT_NE(read.out.find("\"key\": \"********************************\""), std::string::npos) << read.out;

  // Change a slot, fill an empty one and switch the dongle's encryption on.
  std::string wanted = replaced(read.out, "\"t1\": 900", "\"t1\": 600");
  // Each edit relies on the exact text of the read output; since only the first match changes, the
  // first "t1": 900 must be meter1's, as the check on meter1.t1 below requires.
  wanted = replaced(wanted, "\"mbus_address\": 0", "\"mbus_address\": 9");
  wanted = replaced(wanted, "\"options\": \"03\"", "\"options\": \"07\"");
  write_file(site, wanted);
  // With --verbose, unchanged fields are expected in the output too, as the meter2.t2 check shows.
  CliResult apply = run_cli(sim.dir(), {"apply", site, "--port", sim.comLink(), "--key-file", key_file, "--verbose"});
  ASSERT_EQ(apply.exit_code, 0) << apply.out << apply.err << sim.log();
  EXPECT_NE(apply.out.find("meter1.t1: 900 -> 600 (written, verified)\n"), std::string::npos) << apply.out;
  EXPECT_NE(apply.out.find("meter3.mbus_address: 0 -> 9 (written, verified)\n"), std::string::npos) << apply.out;
  EXPECT_NE(apply.out.find("dongle.options: 03 -> 07 (written, verified)\n"), std::string::npos) << apply.out;
  EXPECT_NE(apply.out.find("meter2.t2: 4 (same)\n"), std::string::npos) << apply.out;

  // Read back (now encrypted: only with the key), it is the document applied, keys in clear.
  CliResult again = run_cli(sim.dir(), {"read", "--port", sim.comLink(), "--key-file", key_file});
  ASSERT_EQ(again.exit_code, 0) << again.err << sim.log();
  // The read with the key prints meter keys in clear, while `wanted` came from a read that showed
  // them masked. Every occurrence of each 32-digit value is therefore overwritten with 32
  // asterisks so that both texts can be compared.
  std::string shown = again.out;
  for (size_t at; (at = shown.find("00112233445566778899AABBCCDDEEFF")) != std::string::npos;)
    shown.replace(at, 32, std::string(32, '*'));
  for (size_t at; (at = shown.find("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF")) != std::string::npos;)
    shown.replace(at, 32, std::string(32, '*'));
  // The dongle's own key is masked last; after that the read-back must match the applied document
  // character for character.
  EXPECT_EQ(replaced(shown, DONGLE_KEY, std::string(32, '*')), wanted);

  // Applying it once more writes nothing; without the key the dongle cannot be read.
  const size_t log_before = sim.log().size();
  CliResult same = run_cli(sim.dir(), {"apply", site, "--port", sim.comLink(), "--key-file", key_file});
  EXPECT_EQ(same.exit_code, 0) << same.err;
  EXPECT_EQ(same.out.find("written"), std::string::npos) << same.out;
  // No "dongle: set " after that offset means no write reached the simulator.
  EXPECT_EQ(sim.log().find("dongle: set ", log_before), std::string::npos) << sim.log();
  CliResult locked = run_cli(sim.dir(), {"read", "--port", sim.comLink()});
  // Exit code 1 marks a failure at run time, unlike the 2 that bad input gets in the last test.
  EXPECT_EQ(locked.exit_code, 1);
  EXPECT_EQ(locked.err, "kelvaro-cli: the dongle answers encrypted: give its key with --key-file\n");
  EXPECT_EQ(locked.out, "");
}

// A dry run must print the frame it would send and the change it would make, and the simulator's
// log is the proof that nothing was written.
TEST(CliOnSimulator, DryRunShowsTheFramesAndWritesNothing) {
  SimProcess sim(SimProcess::wiredOnly(), {"--meter", "1"});
  ASSERT_TRUE(sim.ready()) << sim.log();
  const std::string site = sim.dir() + "/site.json";
  write_file(site, R"({"format": "kelvaro-site", "version": 1, "meters": [{"slot": 4, "t2": 8}]})");
  CliResult dry = run_cli(sim.dir(), {"apply", site, "--port", sim.comLink(), "--dry-run"});
  EXPECT_EQ(dry.exit_code, 0) << dry.err;
  // at(0) throws if the output is empty, which gtest reports as a failure; only the start of the
  // frame is compared.
  EXPECT_EQ(lines_of(dry.out).at(0).rfind("would send (writing meter slot 4): 68 54 54 68 53 FB 7A 00 00 00 00 0F 04 03", 0), 0u)
      << dry.out;
  EXPECT_NE(dry.out.find("meter4.t2: 4 -> 8 (would be written)"), std::string::npos) << dry.out;
  EXPECT_EQ(sim.log().find("set meter"), std::string::npos) << sim.log();
}

// cli_plan(10) writes a header and then one row per dongle, so plan row k+1 names dongle
// 0x40000000+k, in the order the simulator connects them.
TEST(CliOnSimulator, ABatchOfTenDonglesRunsEndToEnd) {
  SimProcess sim(SimProcess::wiredOnly(), {"--meter", "1", "--dongle-sequence", "10", "--swap-pause", "150", "--swap-gap", "100"});
  ASSERT_TRUE(sim.ready()) << sim.log();
  const std::string plan = sim.dir() + "/plan.csv", key_file = sim.dir() + "/dongle.key";
  write_file(plan, cli_plan(10));
  write_key_file(key_file, DONGLE_KEY);
  CliResult batch = run_cli(sim.dir(), {"batch", plan, "--port", sim.comLink(), "--key-file", key_file, "--timeout",
                                        "300", "--poll-interval", "50", "--wait", "10"});
  ASSERT_EQ(batch.exit_code, 0) << batch.out << batch.err << sim.log();
  EXPECT_EQ(batch.err, "");
  const auto result = lines_of(file_text(sim.dir() + "/plan-result.csv"));
  // Eleven lines: the header plus one per dongle.
  ASSERT_EQ(result.size(), 11u) << file_text(sim.dir() + "/plan-result.csv");
  EXPECT_EQ(result[0], "row,dongle,result,differed,time,written,unacknowledged,port,program,verified_in");
  for (int k = 1; k <= 10; ++k) {
    char start[64];
    // For k = 1 this gives "2,40000001,verified,": plan row 2, with the id printed as 8 upper-case
    // hex digits.
    std::snprintf(start, sizeof start, "%d,%08X,verified,", k + 1, 0x40000000 + k);  // as the plan wrote it
    EXPECT_EQ(result[static_cast<size_t>(k)].rfind(start, 0), 0u) << result[static_cast<size_t>(k)];
  }
  // The differed column lists field names separated by spaces; which fields appear depends on what
  // cli_plan put in each row.
  EXPECT_NE(result[3].find(",meter1.t1 meter2.mbus_address meter2.key dongle.options,"), std::string::npos) << result[3];
  EXPECT_NE(result[2].find(",meter1.t1 meter2.mbus_address,"), std::string::npos) << result[2];
  int progress = 0;
  // Each dongle gets one progress line containing ": verified ("; the bool adds 0 or 1.
  for (const std::string& line : lines_of(batch.out)) progress += line.find(": verified (") != std::string::npos;
  EXPECT_EQ(progress, 10) << batch.out;
  EXPECT_NE(batch.out.find("10 of 10 dongle(s) verified"), std::string::npos);
}

// The second dongle of the sequence goes silent. The batch must go on to the third dongle, but it
// exits with 1 because one row failed.
TEST(CliOnSimulator, ADongleThatFallsSilentIsReportedAndTheBatchGoesOn) {
  SimProcess sim(SimProcess::wiredOnly(), {"--dongle-sequence", "3", "--swap-pause", "150", "--swap-gap", "100", "--sequence-mute", "2"});
  ASSERT_TRUE(sim.ready()) << sim.log();
  const std::string plan = sim.dir() + "/plan.csv";
  write_file(plan, cli_plan(3));
  // --result moves the result file away from its default name, which is plan-result.csv for
  // plan.csv.
  CliResult batch = run_cli(sim.dir(), {"batch", plan, "--port", sim.comLink(), "--result", sim.dir() + "/out.csv",
                                        "--timeout", "200", "--poll-interval", "50", "--wait", "5"});
  EXPECT_EQ(batch.exit_code, 1) << batch.out << batch.err;
  const auto result = lines_of(file_text(sim.dir() + "/out.csv"));
  ASSERT_EQ(result.size(), 4u);
  EXPECT_EQ(result[1].rfind("2,40000001,verified,", 0), 0u) << result[1];
  // A failed row keeps its result text, and its differed column stays empty.
  EXPECT_EQ(result[2].rfind("3,40000002,no answer while reading meter slot 1,,", 0), 0u) << result[2];
  EXPECT_EQ(result[3].rfind("4,40000003,", 0), 0u) << result[3];
  EXPECT_NE(result[3].find(",verified,"), std::string::npos) << result[3];
  EXPECT_EQ(batch.err, "kelvaro-cli: row 3 dongle 40000002: no answer while reading meter slot 1\n");
}

// The simulator connects only one dongle but the plan has three, so the CLI is left waiting for
// row 3 when SIGINT arrives.
TEST(CliOnSimulator, CtrlCWhileWaitingReportsEveryRow) {
  SimProcess sim(SimProcess::wiredOnly(), {"--dongle-sequence", "1", "--swap-pause", "100"});
  ASSERT_TRUE(sim.ready()) << sim.log();
  const std::string plan = sim.dir() + "/plan.csv";
  write_file(plan, cli_plan(3));
  CliResult batch = run_cli(sim.dir(), {"batch", plan, "--port", sim.comLink(), "--timeout", "200", "--poll-interval", "50"},
                            [](pid_t pid, const std::string& out) {
                              // The callback runs while the CLI is still running; it sends the
                              // interrupt only after the first row has been reported.
                              EXPECT_TRUE(wait_for_text(out, "row 2 dongle 40000001: verified", 10000));
                              kill(pid, SIGINT);
                            });
  // 130 is 128 plus SIGINT's number 2. The rows that were never reached must still appear in the
  // result file.
  EXPECT_EQ(batch.exit_code, 130) << batch.out << batch.err;
  const auto result = lines_of(file_text(sim.dir() + "/plan-result.csv"));
  ASSERT_EQ(result.size(), 4u) << batch.out;
  EXPECT_EQ(result[1].rfind("2,40000001,verified,", 0), 0u);
  EXPECT_EQ(result[2].rfind("3,40000002,not done (interrupted),,", 0), 0u) << result[2];
  EXPECT_EQ(result[3].rfind("4,40000003,not done (interrupted),,", 0), 0u) << result[3];
}

struct BadInputCase {
  const char* name;
  const char* command;
  // Read as text by the command under test.
  const char* file_text;  // written to the file given to the command
  const char* error;      // after "kelvaro-cli: " and the file's path
};

// Each case must stop with exit code 2 and its exact message, and the simulator's log must show
// nothing sent over the pty.
TEST(CliOnSimulator, BadInputIsRefusedBeforeAnythingIsSent) {
  SimProcess sim(SimProcess::wiredOnly(), {});
  ASSERT_TRUE(sim.ready()) << sim.log();
  // Row numbers count the header as row 1. In "wrong length", for example, "40000002,f" is the
  // third line and so row 3.
  const BadInputCase cases[] = {
      {"unknown field", "batch", "dongle,meter1.colour\n40000001,red\n", " row 1, column 2: unknown field \"meter1.colour\""},
      {"wrong length", "batch", "dongle,meter1.options\n40000001,0f\n40000002,f\n",
       " row 3, column 2 (meter1.options): \"f\" must be 2 hex digits, has 1"},
      {"key of 31 digits", "batch", "dongle,dongle.key\n40000001,000102030405060708090A0B0C0D0E0\n",
       " row 2, column 2 (dongle.key): must be 32 hex digits, has 31"},
      {"duplicate dongle", "batch", "dongle\n40000001\n40000002\n40000001\n",
       " row 4, column 1 (dongle): dongle 40000001 is also in row 2"},
      {"JSON given as a plan", "batch", "{\"format\": \"kelvaro-site\", \"version\": 1}",
       " is a JSON document, not a CSV plan (a site document goes with --template)"},
      {"CSV given as a site", "apply", "dongle,meter1.t1\n40000001,60\n", " is not a JSON document"},
      {"bad value in a site", "apply", R"({"format": "kelvaro-site", "version": 1, "dongle": {"id": "123"}})",
       " at dongle.id: \"123\" must be 8 hex digits, has 3"},
  };
  // The same file is overwritten for each case.
  const std::string file = sim.dir() + "/input";
  for (const BadInputCase& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(file, c.file_text);
    CliResult r = run_cli(sim.dir(), {c.command, file, "--port", sim.comLink()});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, "kelvaro-cli: " + file + c.error + "\n");
  }
  // Without --port the command is refused as a usage error, with exit code 2.
  CliResult usage = run_cli(sim.dir(), {"apply", file});
  EXPECT_EQ(usage.exit_code, 2);
  EXPECT_EQ(usage.err, "kelvaro-cli: --port is missing (see kelvaro-cli --help)\n");
  // A port path that does not exist is a failure at run time (exit code 1), not an input error.
  CliResult no_port = run_cli(sim.dir(), {"read", "--port", sim.dir() + "/nothing"});
  EXPECT_EQ(no_port.exit_code, 1);
  EXPECT_EQ(no_port.err, "kelvaro-cli: " + sim.dir() + "/nothing does not exist\n");
  // Checked after every case, including the usage errors.
  EXPECT_EQ(sim.log().find("pty <-"), std::string::npos) << sim.log();
}

}  // namespace
