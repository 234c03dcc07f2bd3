// kelvaro-cli keeps its record whatever ends a run: a port that hangs up, a full disk, a
// closed standard output, a signal, or another dongle that answers in place of the one in hand.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>

#include "cli_process.h"
#include "sim_process.h"

namespace {

const SimProcess::Config WIRED_ONLY{7, false, false};

// Slot 1 and slot 2 of the simulator's dongle (started with --meter 1 2) get a new t1 each.
std::string two_slot_site(const SimProcess& sim) {
  const std::string site = sim.dir() + "/site.json";
  write_file(site, R"({"format": "kelvaro-site", "version": 1, "meters": [{"slot": 1, "t1": 600}, {"slot": 2, "t1": 700}]})");
  return site;
}

std::vector<std::string> batch_args(const SimProcess& sim, const std::string& plan) {
  return {"batch", plan, "--port", sim.comLink(), "--timeout", "300", "--poll-interval", "50", "--wait", "5"};
}

TEST(CliRecord, AHangUpDuringApplySaysWhatWasAcknowledgedAndWhatWasSent) {
  // Frames 1-5 read, 6 writes slot 1 (acknowledged), 7 writes slot 2 and the line hangs up.
  SimProcess sim(WIRED_ONLY, {"--meter", "1", "2", "--hangup-after", "6"});
  ASSERT_TRUE(sim.ready()) << sim.log();
  CliResult apply = run_cli(sim.dir(), {"apply", two_slot_site(sim), "--port", sim.comLink()});
  EXPECT_EQ(apply.exit_code, 1);
  EXPECT_EQ(apply.err, "kelvaro-cli: dongle 12345678: the port " + sim.comLink() +
                           " failed (unplugged or hung up) while writing meter slot 2 (written: meter1.t1; sent, not "
                           "acknowledged: meter2.t1; not verified)\n")
      << sim.log();
}

TEST(CliRecord, ABatchWhoseLineHangsUpKeepsTheRowOfTheDongleInHand) {
  // The poll and four reads, then slot 1 is written and acknowledged; slot 2's write hangs up.
  SimProcess sim(WIRED_ONLY, {"--dongle-sequence", "2", "--hangup-after", "6"});
  ASSERT_TRUE(sim.ready()) << sim.log();
  const std::string plan = sim.dir() + "/plan.csv";
  write_file(plan, cli_plan(2));
  CliResult batch = run_cli(sim.dir(), batch_args(sim, plan));
  EXPECT_EQ(batch.exit_code, 1) << batch.out << batch.err;
  const auto result = lines_of(file_text(sim.dir() + "/plan-result.csv"));
  ASSERT_EQ(result.size(), 3u) << file_text(sim.dir() + "/plan-result.csv") << sim.log();
  EXPECT_EQ(result[1].rfind("2,40000001,\"the port " + sim.comLink() + " failed (unplugged or hung up)", 0), 0u) << result[1];
  EXPECT_NE(result[1].find("while writing meter slot 2 (written: meter1.t1; sent, not acknowledged: meter2.mbus_address"),
            std::string::npos)
      << result[1];
  EXPECT_NE(result[1].find(",meter1.t1,meter2.mbus_address"), std::string::npos) << "written, then only sent: " << result[1];
  EXPECT_EQ(result[2].rfind("3,40000002,not done (the port failed),", 0), 0u) << result[2];
}

TEST(CliRecord, AResultFileThatCannotBeWrittenStopsTheBatchWithExit1) {
  struct Case {
    const char* name;
    const char* result;     // file name in the simulator's folder, or a path
    rlim_t size_limit;      // RLIMIT_FSIZE of kelvaro-cli
    const char* error;      // in its stderr
    bool a_dongle_written;  // before it noticed
  };
  const Case cases[] = {
      {"a full disk", "/dev/full", RLIM_INFINITY, "/dev/full: cannot be written: No space left on device", false},
      // The limit holds for kelvaro-cli's stderr file too: room for the message, not for row 2.
      {"room for the header only", "out.csv", 160, "out.csv: cannot be written: File too large; the batch stops (row 2 and "
                                                  "the rows after it are not in the file)",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimProcess sim(WIRED_ONLY, {"--dongle-sequence", "2", "--swap-pause", "100", "--swap-gap", "100"});
    ASSERT_TRUE(sim.ready()) << sim.log();
    const std::string plan = sim.dir() + "/plan.csv";
    write_file(plan, cli_plan(2));
    std::vector<std::string> args = batch_args(sim, plan);
    args.push_back("--result");
    args.push_back(c.result[0] == '/' ? c.result : sim.dir() + "/" + c.result);
    CliResult batch = run_cli(sim.dir(), args, nullptr, [&c] {
      const rlimit limit{c.size_limit, c.size_limit};
      setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(batch.exit_code, 1) << batch.out << batch.err;
    EXPECT_NE(batch.err.find(c.error), std::string::npos) << batch.err;
    EXPECT_EQ(sim.log().find("dongle: set ") != std::string::npos, c.a_dongle_written) << sim.log();
    EXPECT_EQ(sim.log().find("sequence: dongle 2 (address 40000002) connected"), std::string::npos)
        << "no dongle after the record failed";
    if (c.result[0] != '/') {
      const std::string text = file_text(sim.dir() + "/" + c.result);
      EXPECT_EQ(text, "row,dongle,result,differed,time,written,unacknowledged\n") << "no half row";
    }
  }
}

TEST(CliRecord, AClosedStandardOutputDoesNotStopTheRecord) {
  SimProcess sim(WIRED_ONLY, {"--dongle-sequence", "3", "--swap-pause", "100", "--swap-gap", "100"});
  ASSERT_TRUE(sim.ready()) << sim.log();
  const std::string plan = sim.dir() + "/plan.csv";
  write_file(plan, cli_plan(3));
  // As "kelvaro-cli batch ... | head -0": the reader of standard output has gone.
  CliResult batch = run_cli(sim.dir(), batch_args(sim, plan), nullptr, [] {
    int ends[2];
    if (pipe(ends) != 0 || dup2(ends[1], STDOUT_FILENO) < 0) _exit(125);
    close(ends[0]);
    close(ends[1]);
  });
  EXPECT_EQ(batch.exit_code, 0) << batch.err;
  const auto result = lines_of(file_text(sim.dir() + "/plan-result.csv"));
  ASSERT_EQ(result.size(), 4u);
  for (size_t k = 1; k < 4; ++k) EXPECT_NE(result[k].find(",verified,"), std::string::npos) << result[k];
}

TEST(CliRecord, SignalsStopAfterTheFrameInFlightAndReportLikeCtrlC) {
  struct Case {
    int signal_number;
    const char* silent_after;  // frames answered before the dongle falls silent
    const char* error;
  };
  const Case cases[] = {
      {SIGINT, "5", "interrupted (sent, not acknowledged: meter1.t1; not verified)"},
      {SIGTERM, "5", "interrupted (sent, not acknowledged: meter1.t1; not verified)"},
      {SIGHUP, "6", "interrupted (written: meter1.t1; sent, not acknowledged: meter2.t1; not verified)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(strsignal(c.signal_number));
    SimProcess sim(WIRED_ONLY, {"--meter", "1", "2", "--silent-after", c.silent_after});
    ASSERT_TRUE(sim.ready()) << sim.log();
    CliResult apply = run_cli(sim.dir(), {"apply", two_slot_site(sim), "--port", sim.comLink(), "--timeout", "1500"},
                              [&](pid_t pid, const std::string&) {
                                EXPECT_TRUE(sim.waitForLog("FAULT: silent"));
                                kill(pid, c.signal_number);
                              });
    EXPECT_EQ(apply.exit_code, 130) << apply.out << apply.err;
    EXPECT_EQ(apply.err, std::string("kelvaro-cli: dongle 12345678: ") + c.error + "\n");
  }
}

TEST(CliRecord, AReplyFromAnotherDongleEndsTheDongleInHandUncompared) {
  // Dongle 1 is pulled right after its write; dongle 2 answers the read-back asked again.
  SimProcess sim(WIRED_ONLY, {"--dongle-sequence", "2", "--swap-pause", "0", "--swap-gap", "0"});
  ASSERT_TRUE(sim.ready()) << sim.log();
  const std::string plan = sim.dir() + "/plan.csv";
  write_file(plan, "dongle,meter1.t1\n40000001,60\n40000002,120\n");
  CliResult batch = run_cli(sim.dir(), batch_args(sim, plan));
  EXPECT_EQ(batch.exit_code, 1);
  const std::string result = file_text(sim.dir() + "/plan-result.csv");
  const auto rows = lines_of(result);
  ASSERT_EQ(rows.size(), 3u) << result << sim.log();
  EXPECT_EQ(rows[1].rfind("2,40000001,another dongle answered (40000002) while reading meter slot 1 (written: "
                          "meter1.t1; not verified),meter1.t1,",
                          0),
            0u)
      << rows[1];
  EXPECT_EQ(result.find("read back differs"), std::string::npos) << result;
}

}  // namespace
