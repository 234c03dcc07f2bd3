// kelvaro-cli keeps its record whatever ends a run: a port that hangs up, a full disk, a
// closed standard output, a signal, another dongle that answers in place of the one in hand,
// or a second run of the same plan.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <regex>
#include <string>

#include "cli_process.h"
#include "sim_process.h"

namespace {

const SimProcess::Config WIRED_ONLY{7, false, false};

// Slot 1 and slot 2 of the simulator's dongle (started with --meter 1 2) get a new t1 each.
std::string two_slot_site(const SimProcess& sim) {
  // Writes the document into the simulator's folder and returns its path.
  const std::string site = sim.dir() + "/site.json";
  write_file(site, R"({"format": "kelvaro-site", "version": 1, "meters": [{"slot": 1, "t1": 600}, {"slot": 2, "t1": 700}]})");
  return site;
}

std::vector<std::string> batch_args(const SimProcess& sim, const std::string& plan) {
  // The short timing values keep a batch that fails from waiting long.
  return {"batch", plan, "--port", sim.comLink(), "--timeout", "300", "--poll-interval", "50", "--wait", "5"};
}

TEST(CliRecord, AHangUpDuringApplySaysWhatWasAcknowledgedAndWhatWasSent) {
  // Frames 1-5 read, 6 writes slot 1 (acknowledged), 7 writes slot 2 and the line hangs up.
  SimProcess sim(WIRED_ONLY, {"--meter", "1", "2", "--hangup-after", "6"});
  ASSERT_TRUE(sim.ready()) << sim.log();
  CliResult apply = run_cli(sim.dir(), {"apply", two_slot_site(sim), "--port", sim.comLink()});
  // A failed port ends the run with exit 1, and the message separates the field written and
  // acknowledged from the one only sent.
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
  // The result file's row numbers count the header as row 1, so the two dongles are rows 2 and 3,
  // and the file has three lines.
  write_file(plan, cli_plan(2));
  CliResult batch = run_cli(sim.dir(), batch_args(sim, plan));
  EXPECT_EQ(batch.exit_code, 1) << batch.out << batch.err;
  const auto result = lines_of(file_text(sim.dir() + "/plan-result.csv"));
  ASSERT_EQ(result.size(), 3u) << file_text(sim.dir() + "/plan-result.csv") << sim.log();
  EXPECT_EQ(result[1].rfind("2,40000001,\"the port " + sim.comLink() + " failed (unplugged or hung up)", 0), 0u) << result[1];
  EXPECT_NE(result[1].find("while writing meter slot 2 (written: meter1.t1; sent, not acknowledged: meter2.mbus_address"),
            std::string::npos)
      << result[1];
  // The written and the unacknowledged cells list the fields of each kind, in that order.
  EXPECT_NE(result[1].find(",meter1.t1,meter2.mbus_address"), std::string::npos) << "written, then only sent: " << result[1];
  // The dongle after the failure is recorded as not done, with the reason.
  EXPECT_EQ(result[2].rfind("3,40000002,not done (the port failed),", 0), 0u) << result[2];
}

TEST(CliRecord, AResultFileThatCannotBeWrittenStopsTheBatchWithExit1) {
  struct Case {
    const char* name;
    // A name starting with '/' is used as it stands; any other is put in the simulator's folder.
    const char* result;     // file name in the simulator's folder, or a path
    rlim_t size_limit;      // RLIMIT_FSIZE of kelvaro-cli
    const char* error;      // in its stderr
    bool a_dongle_written;  // before it noticed
  };
  // /dev/full refuses even the header, so no dongle is written; 160 bytes hold the 80-byte header
  // but not a full row, so the first dongle is written before the failure shows.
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
    // The limit is set in the child before kelvaro-cli starts, so it holds for every file that
    // kelvaro-cli writes.
    CliResult batch = run_cli(sim.dir(), args, nullptr, [&c] {
      const rlimit limit{c.size_limit, c.size_limit};
      setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(batch.exit_code, 1) << batch.out << batch.err;
    EXPECT_NE(batch.err.find(c.error), std::string::npos) << batch.err;
    EXPECT_EQ(sim.log().find("dongle: set ") != std::string::npos, c.a_dongle_written) << sim.log();
    // The batch stops at the failed record, before the simulator offers the second dongle.
    EXPECT_EQ(sim.log().find("sequence: dongle 2 (address 40000002) connected"), std::string::npos)
        << "no dongle after the record failed";
    if (c.result[0] != '/') {
      const std::string text = file_text(sim.dir() + "/" + c.result);
      // The file keeps the header alone, never part of a row.
      EXPECT_EQ(text, "row,dongle,result,differed,time,written,unacknowledged,port,program,verified_in\n") << "no half row";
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
    // The pipe's write end becomes standard output and both ends are then closed, so no reader
    // remains and any write to standard output fails as a broken pipe.
    int ends[2];
    if (pipe(ends) != 0 || dup2(ends[1], STDOUT_FILENO) < 0) _exit(125);
    close(ends[0]);
    close(ends[1]);
  });
  // Failed progress output does not stop the batch: all three rows reach the result file as
  // verified.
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
  // With 5 frames answered the four reads and the poll pass and slot 1's write gets no reply; with
  // 6 slot 1 is acknowledged and slot 2's write waits; each signal is reported the same way.
  const Case cases[] = {
      {SIGINT, "5", "interrupted (sent, not acknowledged: meter1.t1; not verified)"},
      {SIGTERM, "5", "interrupted (sent, not acknowledged: meter1.t1; not verified)"},
      {SIGHUP, "6", "interrupted (written: meter1.t1; sent, not acknowledged: meter2.t1; not verified)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(strsignal(c.signal_number));
    SimProcess sim(WIRED_ONLY, {"--meter", "1", "2", "--silent-after", c.silent_after});
    ASSERT_TRUE(sim.ready()) << sim.log();
    // The signal is sent once the simulator has logged its silence, so a frame is waiting for its
    // reply; the 1500 timeout keeps the run from giving up first.
    CliResult apply = run_cli(sim.dir(), {"apply", two_slot_site(sim), "--port", sim.comLink(), "--timeout", "1500"},
                              [&](pid_t pid, const std::string&) {
                                EXPECT_TRUE(sim.waitForLog("FAULT: silent"));
                                kill(pid, c.signal_number);
                              });
    // Exit 130 for every signal here, the same as for Ctrl-C.
    EXPECT_EQ(apply.exit_code, 130) << apply.out << apply.err;
    EXPECT_EQ(apply.err, std::string("kelvaro-cli: dongle 12345678: ") + c.error + "\n");
  }
}

TEST(CliRecord, AReplyFromAnotherDongleEndsTheDongleInHandUncompared) {
  // Dongle 1 is pulled right after its write; dongle 2 answers the read-back asked again.
  SimProcess sim(WIRED_ONLY, {"--dongle-sequence", "2", "--swap-pause", "0", "--swap-gap", "0"});
  // Zero pause and gap let the second dongle answer at once when the first one's read-back is
  // asked again.
  ASSERT_TRUE(sim.ready()) << sim.log();
  const std::string plan = sim.dir() + "/plan.csv";
  write_file(plan, "dongle,meter1.t1\n40000001,60\n40000002,120\n");
  CliResult batch = run_cli(sim.dir(), batch_args(sim, plan));
  EXPECT_EQ(batch.exit_code, 1);
  const std::string result = file_text(sim.dir() + "/plan-result.csv");
  const auto rows = lines_of(result);
  ASSERT_EQ(rows.size(), 3u) << result << sim.log();
  // The first dongle's row names the dongle that answered and stays not verified.
  EXPECT_EQ(rows[1].rfind("2,40000001,another dongle answered (40000002) while reading meter slot 1 (written: "
                          "meter1.t1; not verified),meter1.t1,",
                          0),
            0u)
      << rows[1];
  // No comparison is made with the other dongle's answer.
  EXPECT_EQ(result.find("read back differs"), std::string::npos) << result;
}

// Runs kelvaro-cli in `dir`, as an installer in the folder of the plan.
std::function<void()> in_folder(const std::string& dir) {
  // Runs in the child before kelvaro-cli starts; a failed chdir ends it with 125, which no
  // expected exit equals.
  return [dir] {
    if (chdir(dir.c_str()) != 0) _exit(125);
  };
}

// The cells of a result file's line (no quoted cells in these).
std::vector<std::string> cells_of(const std::string& line) {
  std::vector<std::string> cells;
  size_t from = 0;
  // Splits at every comma, so n commas give n + 1 cells and a line ending in a comma gets an empty
  // last cell, e.g. "a,b," gives a, b and an empty cell.
  for (size_t comma; (comma = line.find(',', from)) != std::string::npos; from = comma + 1)
    cells.push_back(line.substr(from, comma - from));
  cells.push_back(line.substr(from));
  return cells;
}

TEST(CliRecord, ARerunKeepsTheResultFileAndResumeDoesOnlyTheRowsNotVerified) {
  const std::string header = "row,dongle,result,differed,time,written,unacknowledged,port,program,verified_in";
  // The dongles that come back for the resumed run; the installer's folder is in its folder.
  SimProcess sim(WIRED_ONLY, {"--dongle-sequence", "1"});
  // Started first but used only by the resumed run, after first_sim has ended with its block.
  ASSERT_TRUE(sim.ready()) << sim.log();
  const std::string dir = sim.dir() + "/site";
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  std::string first_text;
  {
    // Dongle 1 of three falls silent: rows 3 and 4 are verified, row 2 is not.
    SimProcess first_sim(WIRED_ONLY, {"--dongle-sequence", "3", "--swap-pause", "100", "--swap-gap", "100", "--sequence-mute", "1"});
    ASSERT_TRUE(first_sim.ready()) << first_sim.log();
    write_file(dir + "/plan.csv", cli_plan(3));
    // The plan is named relative to the folder, so the result files are written beside it.
    CliResult first = run_cli(dir, batch_args(first_sim, "plan.csv"), nullptr, in_folder(dir));
    EXPECT_EQ(first.exit_code, 1) << first.out << first.err;
    first_text = file_text(dir + "/plan-result.csv");
    const auto rows = lines_of(first_text);
    ASSERT_EQ(rows.size(), 4u) << first_text;
    EXPECT_EQ(rows[0], header);
    // Row index 2 is plan row 3, the second dongle, which is verified.
    const auto row = cells_of(rows[2]);
    ASSERT_EQ(row.size(), 10u) << rows[1];
    EXPECT_EQ(row[2], "verified");
    // The time cell holds a local time with its UTC offset, like the trace lines.
    EXPECT_TRUE(std::regex_match(row[4], std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)"))) << row[4];
    // The port cell names the port as given and the device it stands for.
    EXPECT_EQ(row[7], first_sim.comLink() + " (" + first_sim.ptyPath() + ")");
    EXPECT_EQ(row[8].rfind("kelvaro-cli ", 0), 0u) << row[8];
    // Empty verified_in means the row was verified in this run.
    EXPECT_EQ(row[9], "");

    // The same plan again, Ctrl-C before any dongle: the first record stays as it was.
    unlink((dir + "/cli.out").c_str());  // the first run's "waiting for dongle" is not this one's
    CliResult again = run_cli(
        dir, batch_args(first_sim, "plan.csv"),
        [&](pid_t pid, const std::string& out) {
          EXPECT_TRUE(wait_for_text(out, "waiting for dongle", 10000));
          kill(pid, SIGINT);
        },
        in_folder(dir));
    EXPECT_EQ(again.exit_code, 130) << again.out << again.err;
    // The earlier record is not overwritten: plan-result.csv keeps its bytes.
    EXPECT_EQ(file_text(dir + "/plan-result.csv"), first_text);
    EXPECT_EQ(again.err.rfind("kelvaro-cli: plan-result.csv holds the rows of an earlier run and is kept: this run's rows "
                              "go to plan-result-run2.csv\n",
                              0),
              0u)
        << again.err;
    // The interrupted run still writes a row for every plan row, the header and three.
    EXPECT_EQ(lines_of(file_text(dir + "/plan-result-run2.csv")).size(), 4u);
    // The rows not done share one line on standard error.
    EXPECT_EQ(count_of(again.err, "not done (interrupted)"), 1) << "one line for the rows not done: " << again.err;
  }
  // The dongles come again; only the one not verified is done.
  std::vector<std::string> args = batch_args(sim, "plan.csv");
  // --resume reads which rows are verified in the named file, and only the rest are done.
  args.insert(args.end(), {"--resume", "plan-result.csv"});
  CliResult resumed = run_cli(dir, args, nullptr, in_folder(dir));
  EXPECT_EQ(resumed.exit_code, 0) << resumed.out << resumed.err << sim.log();
  EXPECT_NE(resumed.out.find("row 3 dongle 40000002: verified in an earlier run (plan-result.csv, "), std::string::npos)
      << resumed.out;
  // The count includes rows verified earlier; as plan-result-run2.csv exists, this run writes
  // plan-result-run3.csv.
  EXPECT_NE(resumed.out.find("3 of 3 dongle(s) verified; results in plan-result-run3.csv\n"), std::string::npos)
      << resumed.out;
  // Progress numbers count all three rows, so the one dongle left is [3/3].
  EXPECT_NE(resumed.out.find("[3/3] 40000001: meter slot 1 written"), std::string::npos) << "one dongle left: " << resumed.out;
  const auto rows = lines_of(file_text(dir + "/plan-result-run3.csv"));
  ASSERT_EQ(rows.size(), 4u);
  // ",plan-result.csv" is 16 characters: rows verified earlier end with the file they were
  // verified in.
  EXPECT_EQ(rows[1].substr(rows[1].size() - 16), ",plan-result.csv") << rows[1];
  EXPECT_EQ(rows[2].rfind("4,40000003,verified,", 0), 0u) << rows[2];
  // Rows verified earlier come first, in plan order, then the row done in this run.
  EXPECT_EQ(rows[3].rfind("2,40000001,verified,", 0), 0u) << rows[3];
  // Verified in this run, so the last cell is empty and the row ends with a comma.
  EXPECT_EQ(rows[3].back(), ',') << "done in this run: " << rows[3];

  // The newest file is the whole record: resumed, nothing is left to do.
  args.back() = "plan-result-run3.csv";
  // All three rows are verified in plan-result-run3.csv, so no dongle is done and the record goes
  // to the next free name.
  CliResult nothing_left = run_cli(dir, args, nullptr, in_folder(dir));
  EXPECT_EQ(nothing_left.exit_code, 0) << nothing_left.err;
  EXPECT_NE(nothing_left.out.find("3 of 3 dongle(s) verified; results in plan-result-run4.csv"), std::string::npos)
      << nothing_left.out;
}

TEST(CliRecord, FilesToWriteThatAreNoFilesAreRefusedWithoutWaiting) {
  SimProcess sim(WIRED_ONLY, {});
  ASSERT_TRUE(sim.ready()) << sim.log();
  const std::string plan = sim.dir() + "/plan.csv", fifo = sim.dir() + "/fifo", folder = sim.dir() + "/folder";
  write_file(plan, cli_plan(1));
  // A FIFO is refused from its file type, without opening it, so the run does not wait for a
  // reader.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"batch", plan, "--result", fifo}, fifo + ": cannot be written: it is a named pipe (FIFO), not a file"},
      {{"batch", plan, "--result", folder}, folder + ": cannot be written: it is a folder"},
      {{"read", "--output", fifo}, fifo + ": the site document cannot be written: it is a named pipe (FIFO), not a file"},
      {{"read", "--trace", fifo}, fifo + ": cannot be written: it is a named pipe (FIFO), not a file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--port", sim.comLink()});
    CliResult r = run_cli(sim.dir(), args);
    // The test expects exit 1 for read --output and 2 for the others.
    EXPECT_EQ(r.exit_code, c.args[0] == "read" && c.args[1] == "--output" ? 1 : 2) << r.err;
    EXPECT_EQ(r.err, "kelvaro-cli: " + c.error + "\n");
  }
}

TEST(CliRecord, WithQuietAnOutcomeThatCannotReachTheFileReachesStandardError) {
  SimProcess sim(WIRED_ONLY, {"--dongle-sequence", "2", "--swap-pause", "100", "--swap-gap", "100"});
  ASSERT_TRUE(sim.ready()) << sim.log();
  write_file(sim.dir() + "/plan.csv", cli_plan(2));
  std::vector<std::string> args = batch_args(sim, "plan.csv");
  // -q is the short form of --quiet.
  args.insert(args.end(), {"--result", "r.csv", "-q"});
  // Room in r.csv for the column names and the first row: the second dongle's is lost there.
  const std::string dir = sim.dir();
  CliResult batch = run_cli(dir, args, nullptr, [dir] {
    // 300 bytes hold the 80-byte header and one row, so the second dongle's row does not fit.
    const rlimit limit{300, 300};
    setrlimit(RLIMIT_FSIZE, &limit);
    // The change of folder makes the relative plan and r.csv resolve in the simulator's folder.
    if (chdir(dir.c_str()) != 0) _exit(125);
  });
  EXPECT_EQ(batch.exit_code, 1) << batch.err;
  // The file keeps the header and row 2 only.
  EXPECT_EQ(lines_of(file_text(sim.dir() + "/r.csv")).size(), 2u) << file_text(sim.dir() + "/r.csv");
  // Even with --quiet, the outcome missing from the file reaches standard error with its row and
  // dongle.
  EXPECT_NE(batch.err.find("kelvaro-cli: not in r.csv: row 3 dongle 40000002: verified\n"), std::string::npos) << batch.err;
  EXPECT_EQ(batch.out, "");
}

TEST(CliRecord, APortThatHangsUpLeavesNoLockFile) {
  // The simulator hangs up after two frames, during the read.
  SimProcess sim(WIRED_ONLY, {"--meter", "1", "--hangup-after", "2"});
  ASSERT_TRUE(sim.ready()) << sim.log();
  const std::string locks = sim.dir() + "/locks";
  ASSERT_EQ(mkdir(locks.c_str(), 0755), 0);
  // The lock files go to a folder of the test's own, so what remains after the run can be listed.
  setenv("KELVARO_LOCK_DIR", locks.c_str(), 1);
  CliResult read = run_cli(sim.dir(), {"read", "--port", sim.comLink()}, [&](pid_t, const std::string&) {
    EXPECT_TRUE(sim.waitForLog("FAULT: hung up the pty")) << sim.log();
  });
  unsetenv("KELVARO_LOCK_DIR");
  EXPECT_EQ(read.exit_code, 1) << read.err;
  EXPECT_NE(read.err.find("failed (unplugged or hung up)"), std::string::npos) << read.err;
  DIR* d = opendir(locks.c_str());
  ASSERT_NE(d, nullptr);
  std::vector<std::string> left;
  // Entries starting with '.' are skipped, which leaves out "." and "..".
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') left.push_back(e->d_name);
  closedir(d);
  EXPECT_TRUE(left.empty()) << left.front();
}

}  // namespace
