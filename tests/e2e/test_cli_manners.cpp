// kelvaro-cli as a command-line tool: help and version, input that is refused with its place
// and exit 2, private key files and no core dumps, progress lines, --quiet and dry runs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "cli_process.h"
#include "sim_process.h"

namespace {

// Written into the key files by write_key_file; the clear-key case below expects this text to
// appear in the document read back.
const char* const DONGLE_KEY = "000102030405060708090A0B0C0D0E0F";



// Any help flag prints the same usage text to standard output with exit 0 and nothing on standard
// error, wherever it stands among the arguments.
TEST(CliManners, HelpAndVersion) {
  // The simulator supplies the folder that run_cli works in, even though no help or version run
  // opens a port.
  SimProcess sim(SimProcess::wiredOnly(), {});
  ASSERT_TRUE(sim.ready()) << sim.log();
  // Help is asked alone, after a subcommand's file argument, and after a port option, so parsing
  // must stop at it before a missing file or port is noticed.
  const std::vector<std::vector<std::string>> helps = {
      {"-h"}, {"--help"}, {"apply", "site.json", "-h"}, {"batch", "--help"}, {"read", "--port", "COM1", "--help"}};
  for (const auto& args : helps) {
    CliResult r = run_cli(sim.dir(), args);
    EXPECT_EQ(r.exit_code, 0) << args.back() << r.err;
    EXPECT_EQ(r.out.rfind("usage: kelvaro-cli read", 0), 0u) << r.out;
    EXPECT_EQ(r.err, "");
  }
  CliResult version = run_cli(sim.dir(), {"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out.rfind("kelvaro-cli ", 0), 0u) << version.out;
  // "kelvaro-cli " is 12 characters, so index 12 is the first character of the version and must be
  // a digit; a size above 13 means more text follows it.
  EXPECT_TRUE(version.out.size() > 13 && std::isdigit(static_cast<unsigned char>(version.out[12]))) << version.out;
  // An argument left over after --version counts as wrong input, so the exit is 2 with a pointer
  // to --help.
  CliResult extra = run_cli(sim.dir(), {"--version", "now"});
  EXPECT_EQ(extra.exit_code, 2);
  EXPECT_EQ(extra.err, "kelvaro-cli: unexpected argument \"now\" (see kelvaro-cli --help)\n");
}

// One refused input: the file text is written to one path, "FILE" in args is replaced by that
// path, and the expected standard error is "kelvaro-cli: ", the path, error and a newline.
struct InputCase {
  const char* name;
  std::vector<std::string> args;  // "FILE" stands for the file written
  std::string file_text;
  int exit_code;
  const char* error;  // after "kelvaro-cli: FILE"
};

// Every case ends with --port naming a path that does not exist, so exit 2 shows the input was
// refused before any port was tried; an accepted input would go on and fail at the port with exit
// 1.
TEST(CliManners, WrongTypesAndRangesExitTwoWithTheirPlace) {
  SimProcess sim(SimProcess::wiredOnly(), {});
  ASSERT_TRUE(sim.ready()) << sim.log();
  // The plan is valid, so the --template cases are refused for the template and not for the plan.
  const std::string file = sim.dir() + "/input", plan = sim.dir() + "/plan.csv";
  write_file(plan, "dongle,meter1.t1\n40000001,60\n");
  // Never created, so a run that gets past its input stops at the port.
  const std::string no_port = sim.dir() + "/no-port";
  // 4294967297 is 2^32 + 1 and 4294967298 is 2^32 + 2, so kept in 32 bits they would be the
  // readable version 1 and the valid slot 2; the messages must show the whole numbers. In the NUL
  // case the explicit string length keeps the embedded NUL in the file; the first document is 37
  // bytes, so the NUL is byte 38 counted from one.
  const InputCase cases[] = {
      {"format of a wrong type", {"apply", "FILE"}, R"({"format":7,"version":1})", 2,
       " is JSON but not a site document (\"format\": \"kelvaro-site\" missing)"},
      {"version beyond 32 bits", {"apply", "FILE"}, R"({"format":"kelvaro-site","version":4294967297})", 2,
       " is of version 4294967297, newer than this kelvaro-cli reads (1)"},
      {"slot beyond 32 bits", {"apply", "FILE"},
       R"({"format":"kelvaro-site","version":1,"meters":[{"slot":1},{"slot":4294967298,"t1":5}]})", 2,
       " at meters[1].slot: 4294967298 is not a slot (1-4)"},
      {"dongle of a wrong type", {"apply", "FILE"}, R"({"format":"kelvaro-site","version":1,"dongle":true})", 2,
       " at dongle: true must be an object"},
      {"template with a fraction", {"batch", plan, "--template", "FILE"},
       R"({"format":"kelvaro-site","version":1,"meters":[{"slot":2,"t2":1.5}]})", 2,
       " at meters[0].t2: 1.5 must be a number from 0 to 65535"},
      {"template of a wrong type", {"batch", plan, "--template", "FILE"}, "[]", 2,
       " is JSON but not a site document (\"format\": \"kelvaro-site\" missing)"},
      // Keys given twice: JSON readers keep one of them, not always the one the author meant.
      {"a slot given twice", {"apply", "FILE"}, R"({"format":"kelvaro-site","version":1,"meters":[{"slot":1,"t1":777,"slot":3}]})",
       2, " gives the key \"slot\" twice at meters[0].slot"},
      {"two meters lists", {"apply", "FILE"},
       R"({"format":"kelvaro-site","version":1,"meters":[{"slot":1,"t1":5}],"meters":[{"slot":3,"t1":5}]})", 2,
       " gives the key \"meters\" twice at meters"},
      {"a field given twice in the template", {"batch", plan, "--template", "FILE"},
       R"({"format":"kelvaro-site","version":1,"dongle":{"options":"03"},"meters":[{"slot":2},{"slot":1,"t2":4,"t2":5}]})",
       2, " gives the key \"t2\" twice at meters[1].t2"},
      {"a second document after a NUL", {"apply", "FILE"},
       std::string(R"({"format":"kelvaro-site","version":1})" "\0" R"({"format":"kelvaro-site","version":1,"meters":[{"slot":3,"t1":5}]})", 102),
       2, " holds a NUL byte (at byte 38): a site document is one JSON text"},
  };
  // SCOPED_TRACE names the case in any failure, since all cases share one file path.
  for (const InputCase& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(file, c.file_text);
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(a == "FILE" ? file : a);
    // The port comes last in every case, after the input file options.
    args.insert(args.end(), {"--port", no_port});
    CliResult r = run_cli(sim.dir(), args);
    EXPECT_EQ(r.exit_code, c.exit_code);
    // The whole standard error is compared, so any extra line or a different place in the document
    // fails the case.
    EXPECT_EQ(r.err, "kelvaro-cli: " + file + c.error + "\n");
  }
  // A plan saved by a spreadsheet program (a byte-order mark first) is read: the port is next.
  write_file(plan, "\xEF\xBB\xBF" "dongle,meter1.t1\r\n40000001,60\r\n");
  // Exit 1 with the port's message, not 2, shows the plan with its byte-order mark and CRLF line
  // ends was read.
  CliResult bom = run_cli(sim.dir(), {"batch", plan, "--port", no_port});
  EXPECT_EQ(bom.exit_code, 1) << bom.err;
  EXPECT_EQ(bom.err, "kelvaro-cli: " + no_port + " does not exist\n");
  // So is one saved with semicolons between its cells (as spreadsheets do where the decimal sign is a comma).
  write_file(plan, "dongle;meter1.t1;meter1.t2\r\n40000001;60;\r\n40000002;;7\r\n");
  CliResult semicolons = run_cli(sim.dir(), {"batch", plan, "--port", no_port});
  EXPECT_EQ(semicolons.exit_code, 1) << semicolons.err;
  EXPECT_EQ(semicolons.err, "kelvaro-cli: " + no_port + " does not exist\n");
}

// Each refused mode gives group or others a read or write bit; the check must come before the
// port, since the port does not exist and the exit is still 2.
TEST(CliManners, AKeyFileOthersMayReadIsRefused) {
  SimProcess sim(SimProcess::wiredOnly(), {});
  ASSERT_TRUE(sim.ready()) << sim.log();
  const std::string key_file = sim.dir() + "/dongle.key", no_port = sim.dir() + "/no-port";
  write_key_file(key_file, DONGLE_KEY);
  // The message shows the mode as four octal digits, e.g. 0644 is printed "0644" by the %04o
  // below.
  for (mode_t mode : {0644, 0640, 0604, 0620}) {
    chmod(key_file.c_str(), mode);
    CliResult r = run_cli(sim.dir(), {"read", "--port", no_port, "--key-file", key_file});
    // Eight bytes hold the four digits and the terminating NUL.
    char shown[8];
    std::snprintf(shown, sizeof shown, "%04o", mode);
    EXPECT_EQ(r.exit_code, 2) << shown;
    EXPECT_EQ(r.err, "kelvaro-cli: " + key_file + ": the key file is open to others (mode " + shown +
                         "): make it private with chmod 600 " + key_file + "\n");
  }
  // With owner-only access the key file is accepted, and the run fails only at the missing port
  // with exit 1.
  chmod(key_file.c_str(), 0600);
  CliResult r = run_cli(sim.dir(), {"read", "--port", no_port, "--key-file", key_file});
  EXPECT_EQ(r.exit_code, 1) << "past the key file, on to the port: " << r.err;
}

// The core limit is raised to its hard maximum in this process so kelvaro-cli inherits limits that
// allow dumps; while it waits for a dongle with keys loaded, its limits are read from /proc, and
// it is then sent SIGQUIT, whose default action dumps core.
TEST(CliManners, NoCoreDumpWhileKeysAreInMemory) {
  SimProcess sim(SimProcess::wiredOnly(), {});
  ASSERT_TRUE(sim.ready()) << sim.log();
  const std::string key_file = sim.dir() + "/dongle.key", plan = sim.dir() + "/plan.csv";
  write_key_file(key_file, DONGLE_KEY);
  // The plan's second column carries a key in clear, so key text comes from the plan as well as
  // from the key file.
  write_file(plan, "dongle,dongle.key\n40000001,00112233445566778899AABBCCDDEEFF\n");
  // Started as a shell that allows core dumps would start it.
  struct rlimit before {};
  // The limits are saved so they are put back after the run and later tests do not inherit core
  // dumps.
  getrlimit(RLIMIT_CORE, &before);
  struct rlimit allowed = before;
  allowed.rlim_cur = allowed.rlim_max;
  setrlimit(RLIMIT_CORE, &allowed);
  std::string limits;
  // --wait 20 keeps kelvaro-cli waiting for a dongle that never comes, long enough for the
  // callback to read its limits while it runs.
  run_cli(sim.dir(), {"batch", plan, "--port", sim.comLink(), "--key-file", key_file, "--wait", "20"},
          [&](pid_t pid, const std::string& out) {
            EXPECT_TRUE(wait_for_text(out, "waiting for dongle 40000001", 10000));
            limits = file_text("/proc/" + std::to_string(pid) + "/limits");
            kill(pid, SIGQUIT);  // Ctrl-\ ends it without a core
          });
  // Restored whether or not the checks below pass, as nothing between here and the run returns
  // early.
  setrlimit(RLIMIT_CORE, &before);
  std::istringstream lines(limits);
  std::string core;
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("Max core file size", 0) == 0) core = line;
  // A /proc limits line reads the label, then the soft and the hard limit, then the unit; both
  // limits must be 0, so kelvaro-cli lowered the hard limit too and cannot raise it again.
  std::istringstream fields(core.substr(std::string("Max core file size").size()));
  std::string soft, hard;
  fields >> soft >> hard;
  EXPECT_EQ(soft, "0") << core;
  EXPECT_EQ(hard, "0") << core;
}

// The site document read from the simulated dongle, with meter slot 1's t1 and key changed
// (the key given in lower case).
std::string changed_site(const SimProcess& sim) {
  // Reads the document from the live simulator, so the edits start from the values the dongle
  // holds now.
  CliResult read = run_cli(sim.dir(), {"read", "--port", sim.comLink()});
  EXPECT_EQ(read.exit_code, 0) << read.err;
  std::string site = read.out;
  // Only the first "t1": 900 in the document is changed; the 9 characters replaced are exactly
  // that text.
  const size_t t1 = site.find("\"t1\": 900");
  EXPECT_NE(t1, std::string::npos) << site;
  if (t1 != std::string::npos) site.replace(t1, 9, "\"t1\": 600");
  // The key searched for is the first one after "slot": 1; if either text is missing, find returns
  // npos and the key is left unchanged.
  const size_t key = site.find("\"key\": \"", site.find("\"slot\": 1"));
  // 8 is the length of "key": " , so the 32 characters replaced are the key's hex digits.
  if (key != std::string::npos) site.replace(key + 8, 32, "ffeeddccbbaa99887766554433221100");
  return site;
}

// changed_site alters two fields, t1 and slot 1's key, so exactly two lines carry an arrow and the
// last line counts 2; unchanged fields are not listed at all.
TEST(CliManners, DryRunListsOnlyWhatWouldChangeAndACount) {
  SimProcess sim(SimProcess::wiredOnly(), {"--meter", "1"});
  ASSERT_TRUE(sim.ready()) << sim.log();
  const std::string site = sim.dir() + "/site.json";
  write_file(site, changed_site(sim));
  CliResult dry = run_cli(sim.dir(), {"apply", site, "--port", sim.comLink(), "--dry-run"});
  ASSERT_EQ(dry.exit_code, 0) << dry.err;
  EXPECT_NE(dry.out.find("meter1.t1: 900 -> 600 (would be written)\n"), std::string::npos) << dry.out;
  EXPECT_EQ(dry.out.find("(same)"), std::string::npos) << dry.out;
  EXPECT_EQ(count_of(dry.out, " -> "), 2) << dry.out;
  const std::string count = "\n2 field(s) would change\n";
  EXPECT_EQ(dry.out.substr(dry.out.size() - count.size()), count) << dry.out;
  // The simulator logged no meter write, so --dry-run only compared.
  EXPECT_EQ(sim.log().find("set meter"), std::string::npos) << sim.log();
}

TEST(CliManners, ApplyShowsEachStepAndQuietShowsNothing) {
  SimProcess sim(SimProcess::wiredOnly(), {"--meter", "1"});
  ASSERT_TRUE(sim.ready()) << sim.log();
  const std::string site = sim.dir() + "/site.json", key_file = sim.dir() + "/dongle.key";
  // The key file is given here, and the expected key line shows both the old and the new key in
  // clear.
  write_key_file(key_file, DONGLE_KEY);
  write_file(site, changed_site(sim));
  CliResult apply = run_cli(sim.dir(), {"apply", site, "--port", sim.comLink(), "--key-file", key_file});
  ASSERT_EQ(apply.exit_code, 0) << apply.out << apply.err;
  // The steps show the dongle's number before each step: all four slots are read, slot 1 is
  // written and then read back.
  for (const char* step : {"12345678: meter slot 4 read\n", "12345678: meter slot 1 written\n",
                           "12345678: meter slot 1 read back\n"})
    EXPECT_NE(apply.out.find(step), std::string::npos) << step << apply.out;
  // Slot 2 is not written, as its fields are the same in the document.
  EXPECT_EQ(apply.out.find("meter slot 2 written"), std::string::npos) << apply.out;
  // Keys print upper-case, whatever case the document gave.
  EXPECT_NE(apply.out.find("meter1.key: 00112233445566778899AABBCCDDEEFF -> FFEEDDCCBBAA99887766554433221100 (written, verified)\n"),
            std::string::npos)
      << apply.out;

  // Only what changed is listed, then one summary line.
  EXPECT_EQ(apply.out.find("(same)"), std::string::npos) << apply.out;
  // The last line counts the two changed fields as written and verified and the rest as the same;
  // the number of unchanged fields is not fixed by the test.
  const std::vector<std::string> lines = lines_of(apply.out);
  EXPECT_TRUE(std::regex_match(lines.back(), std::regex(R"(2 fields written and verified, \d+ the same)"))) << apply.out;

  // Slot 1 already holds t1 600, so the first "t1": 900 found now belongs to the next slot, and
  // this apply writes slot 2.
  write_file(site, changed_site(sim));  // slot 1 has t1 600 now: this changes slot 2
  CliResult quiet = run_cli(sim.dir(), {"apply", site, "--port", sim.comLink(), "--quiet"});
  EXPECT_EQ(quiet.exit_code, 0) << quiet.err;
  // --quiet leaves both streams empty on success.
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(quiet.err, "");
}

// Two dongles, each setting meter slot 1's t1, to 61 and 62.
std::string plan_of_two() {
  return "dongle,meter1.t1\n40000001,61\n40000002,62\n";
}

// The simulator offers the two dongles one after the other with short pauses, and the short timing
// options keep the batch quick; each progress line starts with the row's place and the total, e.g.
// [2/2].
TEST(CliManners, BatchProgressNamesTheDongleAndTheStep) {
  const std::vector<std::string> sequence = {"--dongle-sequence", "2", "--swap-pause", "150", "--swap-gap", "100"};
  const std::vector<std::string> timing = {"--timeout", "300", "--poll-interval", "50", "--wait", "10"};
  SimProcess sim(SimProcess::wiredOnly(), sequence);
  ASSERT_TRUE(sim.ready()) << sim.log();
  const std::string plan = sim.dir() + "/plan.csv";
  write_file(plan, plan_of_two());
  std::vector<std::string> args = {"batch", plan, "--port", sim.comLink()};
  args.insert(args.end(), timing.begin(), timing.end());
  CliResult batch = run_cli(sim.dir(), args);
  ASSERT_EQ(batch.exit_code, 0) << batch.out << batch.err << sim.log();
  EXPECT_NE(batch.out.find("[1/2] 40000001: meter slot 1 written\n"), std::string::npos) << batch.out;
  EXPECT_NE(batch.out.find("[2/2] 40000002: meter slot 1 read back\n"), std::string::npos) << batch.out;

  // A second simulator offers its own two dongles for the quiet run.
  SimProcess quiet_sim(SimProcess::wiredOnly(), sequence);
  ASSERT_TRUE(quiet_sim.ready()) << quiet_sim.log();
  const std::string quiet_plan = quiet_sim.dir() + "/plan.csv";
  write_file(quiet_plan, plan_of_two());
  // Indexes 1 and 3 are the plan and the port in the argument list built above.
  args[1] = quiet_plan;
  args[3] = quiet_sim.comLink();
  args.push_back("--quiet");
  CliResult quiet = run_cli(quiet_sim.dir(), args);
  EXPECT_EQ(quiet.exit_code, 0) << quiet.err;
  EXPECT_EQ(quiet.out, "");
  // Quiet prints nothing, yet the result file still gets a verified row for each of the two
  // dongles.
  EXPECT_EQ(count_of(file_text(quiet_sim.dir() + "/plan-result.csv"), ",verified,"), 2);
}

TEST(CliManners, PortsVersionAndPathsThatAreNoSerialLine) {
  SimProcess sim(SimProcess::wiredOnly(), {});
  ASSERT_TRUE(sim.ready()) << sim.log();
  CliResult version = run_cli(sim.dir(), {"-V"});
  EXPECT_EQ(version.exit_code, 0);
  // -V is the short form of --version and prints the same text.
  EXPECT_EQ(version.out, run_cli(sim.dir(), {"--version"}).out);

  // The ports listing reads the simulator's folder of port links, where its pseudo-terminal is
  // COM7.
  setenv("KELVARO_PORTS_DIR", sim.portsDir().c_str(), 1);
  CliResult ports = run_cli(sim.dir(), {"ports"});
  EXPECT_EQ(ports.exit_code, 0) << ports.err;
  // Each listed port gives its name, the device it stands for and the device's kind.
  EXPECT_NE(ports.out.find("COM7  " + sim.ptyPath() + "  pseudo-terminal\n"), std::string::npos) << ports.out;

  const struct {
    std::string port;
    int exit_code;
    std::string error;
  } cases[] = {
      {"/dev/null", 2, "'/dev/null' is no serial device: it is not a terminal device, so no serial line can be set on it"},
      {sim.dir(), 2, "'" + sim.dir() + "' is no serial device: it is a folder"},
      {"COM64", 1, "COM64 (/dev/ttyUSB31) does not exist"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port);
    if (c.port == "COM64" && access("/dev/ttyUSB31", F_OK) == 0) continue;  // a machine with 32 USB adapters
    CliResult r = run_cli(sim.dir(), {"read", "--port", c.port});
    EXPECT_EQ(r.exit_code, c.exit_code);
    // Only the start of standard error is checked, so text after the expected message may vary.
    EXPECT_EQ(r.err.rfind("kelvaro-cli: " + c.error, 0), 0u) << r.err;
  }
  // The variable is removed so later tests in this process do not see the simulator's folder.
  unsetenv("KELVARO_PORTS_DIR");
}

TEST(CliManners, ASilentDongleSaysWhatToCheck) {
  // --silent-after 0 makes the simulator answer no frame, and the 100 ms timeout ends the read
  // quickly.
  SimProcess sim(SimProcess::wiredOnly(), {"--silent-after", "0"});
  ASSERT_TRUE(sim.ready()) << sim.log();
  CliResult read = run_cli(sim.dir(), {"read", "--port", sim.comLink(), "--timeout", "100"});
  EXPECT_EQ(read.exit_code, 1);
  // Two lines: what failed, then what to check.
  EXPECT_EQ(read.err, "kelvaro-cli: no answer while reading the dongle settings\nkelvaro-cli: No reply: check the cable, "
                      "that the dongle has power, and that the COM port chosen is the one the dongle is on.\n");
}

// Mode bits of a file.
mode_t mode_of(const std::string& path) {
  // Zeroed so that a failed stat gives mode 0 rather than undefined bits.
  struct stat st {};
  stat(path.c_str(), &st);
  // Only the permission bits are kept, so the result compares with modes such as 0644.
  return st.st_mode & 0777;
}

// The child's umask 022 would give new files mode 0644; kelvaro-cli keeps that when keys are
// masked but makes the document and the trace 0600 when a key file puts keys in clear.
TEST(CliManners, KeysInClearGoOnlyToPrivateFiles) {
  SimProcess sim(SimProcess::wiredOnly(), {"--meter", "1"});
  ASSERT_TRUE(sim.ready()) << sim.log();
  const std::string key_file = sim.dir() + "/dongle.key", doc = sim.dir() + "/doc.json", trace = sim.dir() + "/trace.txt";
  write_key_file(key_file, DONGLE_KEY);
  const struct {
    const char* name;
    bool with_key_file;
    mode_t mode;        // of the document and the trace
    bool keys_in_clear;
  } cases[] = {{"keys masked", false, 0644, false}, {"keys in clear", true, 0600, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"read", "--port", sim.comLink(), "--output", doc, "--trace", trace};
    if (c.with_key_file) args.insert(args.end(), {"--key-file", key_file});
    CliResult read = run_cli(sim.dir(), args, nullptr, [] { umask(022); });
    ASSERT_EQ(read.exit_code, 0) << read.err;
    EXPECT_EQ(read.out, "");
    EXPECT_EQ(mode_of(doc), c.mode);
    EXPECT_EQ(mode_of(trace), c.mode);
    // With the key file the document holds the key in clear; without it the key text is absent.
    EXPECT_EQ(file_text(doc).find(DONGLE_KEY) != std::string::npos, c.keys_in_clear) << file_text(doc);
    const std::vector<std::string> lines = lines_of(file_text(trace));
    ASSERT_FALSE(lines.empty());
    // A trace line starts with a local time and its UTC offset, then the direction and the frame's
    // bytes in hex.
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d Tx: 68 09 09 68 53 FB 7A .*)")))
        << lines[0];
    const std::string trace_text = file_text(trace);
    // Masked key bytes show as " ** " in the trace; with keys in clear that text does not appear.
    EXPECT_EQ(trace_text.find(" ** ") == std::string::npos, c.keys_in_clear) << trace_text;
    EXPECT_NE(trace_text.find(" Rx: 68 "), std::string::npos);

    // To standard output: a file others may read gets a warning when keys are in clear.
    args.resize(3);
    // Without --output the document goes to standard output, which run_cli captures in a file that
    // others may read under umask 022, so only the clear-key case warns.
    if (c.with_key_file) args.insert(args.end(), {"--key-file", key_file});
    CliResult shown = run_cli(sim.dir(), args, nullptr, [] { umask(022); });
    EXPECT_EQ(shown.exit_code, 0);
    EXPECT_EQ(shown.err.find("the document holds keys in clear and goes to a file that others may read") != std::string::npos,
              c.keys_in_clear)
        << shown.err;
  }
}

}  // namespace
