// The simulator as a program: command line, start and stop, and the line faults, which
// must repeat exactly from a seed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "sim_test_support.h"

namespace {

std::string run(const std::string& args, int& status) {
  std::string output;
  // stderr is redirected into the pipe, so option errors are captured too. If popen fails, the
  // empty output is returned and status keeps the caller's value.
  FILE* p = popen((std::string(KELVARO_SIM_PATH) + " " + args + " 2>&1").c_str(), "r");
  if (!p) return output;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) output.append(buffer, n);
  status = pclose(p);
  return output;
}

bool exists(const std::string& path) {
  // lstat is used so that the port link counts as present as long as the link itself exists.
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

TEST(SimCommandLine, HelpDocumentsEveryOption) {
  int status = -1;
  const std::string help = run("--help", status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The last entry is a hex text that the help must contain word for word.
  for (const char* option :
       {"--ports-dir", "--com", "--own-pty", "--stick-socket", "--stick-tcp", "--stick-prefix", "--stick-version", "--boards", "--baud", "--meter",
        "--mask-keys", "--short-meter-reply", "--eeprom", "--restart-delay", "--poll-meter", "--log-interval",
        "--state", "--seed", "--drop-frames", "--corrupt-bytes", "--delay-max-ms", "--silent-after", "--hangup-after",
        "000102030405060708090A0B0C0D0E0F"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
}

TEST(SimCommandLine, BadArgumentsAreRefusedWithAReason) {
  struct Case {
    const char* args;
    const char* message;
  };
  const Case cases[] = {
      {"--com 3", "--ports-dir and --com are required"},
      {"--ports-dir /tmp --com 0", "not a number from 1 to 256"},
      {"--ports-dir /tmp --com 3 --drop-frames 2", "not a probability"},
      {"--ports-dir /tmp --com 3 --meter", "needs a value"},
      {"--ports-dir /tmp --com 3 --frobnicate", "unknown option --frobnicate"},
      {"--ports-dir /tmp --com 3 --stick-prefix ABC", "two characters"},
      {"--ports-dir /tmp --com 3 --stick-tcp 65536", "not a number from 0 to 65535"},
  };
  for (const Case& c : cases) {
    int status = -1;
    const std::string output = run(c.args, status);
    // Usage errors end with status 2, while the malformed state file below ends with 1.
    EXPECT_EQ(WEXITSTATUS(status), 2) << c.args;
    EXPECT_NE(output.find(c.message), std::string::npos) << c.args << ": " << output;
  }
}

TEST(SimCommandLine, AMalformedStateFileStopsTheStartWithItsLine) {
  char path[] = "/tmp/kelvaro-state-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::string content = "[dongle]\noptions=03\nkey=not a key\n";
  ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
  close(fd);
  int status = -1;
  const std::string output = run(std::string("--ports-dir /tmp --com 3 --state ") + path, status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(output.find(std::string(path) + ":3: cannot use \"key=not a key\""), std::string::npos) << output;
  unlink(path);
}

TEST(SimProcessLife, EndsCleanlyOnSigtermAndRemovesItsLinkAndSocket) {
  SimProcess sim;
  ASSERT_TRUE(sim.ready());
  EXPECT_NE(sim.readyLine().find("link=" + sim.comLink()), std::string::npos);
  // rfind with start 0 finds the text only at position 0, so this is a prefix test.
  EXPECT_EQ(sim.ptyPath().rfind("/dev/pts/", 0), 0u);
  EXPECT_TRUE(exists(sim.comLink()));
  EXPECT_TRUE(exists(sim.stickSocket()));
  // stop() returns the wait status. A normal exit with code 0, and both paths gone, show an
  // orderly end.
  const int status = sim.stop();
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(exists(sim.comLink()));
  EXPECT_FALSE(exists(sim.stickSocket()));
}

// The bytes of the dongle's answer to Get Dongle Settings with the given fault options.
FrameBytes answerWith(std::vector<std::string> args) {
  // Each call starts a new simulator, sends one settings request, and collects every byte sent
  // within 400 ms. The simulator ends when the function returns.
  SimProcess sim(std::move(args));
  SimClient port = SimClient::openPort(sim.comLink());
  port.send(plainCommand(0x01));
  return port.drain(400);
}

TEST(SimFaults, CorruptionRepeatsFromTheSeed) {
  const FrameBytes clean = answerWith({});
  const FrameBytes first = answerWith({"--corrupt-bytes", "0.2", "--seed", "7"});
  const FrameBytes again = answerWith({"--corrupt-bytes", "0.2", "--seed", "7"});
  const FrameBytes other = answerWith({"--corrupt-bytes", "0.2", "--seed", "8"});
  // The same length shows that corruption changes bytes without adding or dropping any. The same
  // seed gives the same bytes, and another seed gives different ones.
  ASSERT_EQ(first.size(), clean.size());
  EXPECT_NE(first, clean);
  EXPECT_EQ(first, again);
  EXPECT_NE(first, other);
}

TEST(SimFaults, DroppedAndDelayedFrames) {
  // A drop probability of 1 removes the only answer. A delay of at most 100 ms still falls within
  // the 400 ms collection and leaves the bytes unchanged.
  EXPECT_TRUE(answerWith({"--drop-frames", "1"}).empty());
  EXPECT_EQ(answerWith({"--delay-max-ms", "100"}), answerWith({}));
}

TEST(SimFaults, SilentAfterSomeFrames) {
  SimProcess sim({"--silent-after", "1"});
  SimClient port = SimClient::openPort(sim.comLink());
  EXPECT_FALSE(port.exchange(plainCommand(0x01)).empty());
  // The first request is answered and the second, after the one-frame limit, gets nothing within
  // 500 ms.
  EXPECT_TRUE(port.exchange(plainCommand(0x01), 500).empty());
}

TEST(SimFaults, HangUpClosesThePty) {
  SimProcess sim({"--hangup-after", "1"});
  SimClient port = SimClient::openPort(sim.comLink());
  EXPECT_FALSE(port.exchange(plainCommand(0x01)).empty());
  // The second request is sent after the limit of one. The client then sees the line close, the
  // simulator logs it, and the port link is removed.
  port.send(plainCommand(0x01));
  EXPECT_TRUE(port.hungUp(2000));
  EXPECT_TRUE(sim.waitForLog("hung up"));
  EXPECT_FALSE(exists(sim.comLink()));
}

TEST(SimLine, PacedLineDeliversTheSameBytes) {
  EXPECT_EQ(answerWith({"--baud", "2400"}), answerWith({}));
}

// At 300 baud the 15-byte request itself takes 550 ms on the line: no answer comes sooner.
TEST(SimLine, APacedAnswerWaitsForTheRequestsWireTime) {
  SimProcess sim({"--baud", "300"});
  SimClient port = SimClient::openPort(sim.comLink());
  port.send(plainCommand(0x01));
  // 15 bytes of 11 bits each at 300 bits per second take 550 ms, so a 500 ms drain finds nothing.
  // The answer must then arrive within 3 s.
  EXPECT_TRUE(port.drain(500).empty());
  EXPECT_FALSE(port.receive(3000).empty());
}

}  // namespace

// Wine's server takes a pty that no session owns as its own controlling terminal and is hung
// up when the line closes: with --own-pty the simulator's new session holds it first.
TEST(SimProcess, OwnPtyMakesThePtyTheControllingTerminalOfTheSimulatorsSession) {
  SimProcess sim({"--own-pty"});
  ASSERT_TRUE(sim.ready()) << sim.log();
  // getsid returns the simulator's own pid only if it leads its own session.
  EXPECT_EQ(getsid(sim.pid()), sim.pid()) << "the simulator leads a session of its own";
  struct stat pty {};
  ASSERT_EQ(stat(sim.ptyPath().c_str(), &pty), 0);
  FILE* stat_file = std::fopen(("/proc/" + std::to_string(sim.pid()) + "/stat").c_str(), "r");
  ASSERT_NE(stat_file, nullptr);
  int pid = 0, parent = 0, group = 0, session = 0, tty = 0;
  char state = 0;
  // The format reads pid, state, parent, group, session and tty_nr, and skips the command name, so
  // a full read gives 6 fields.
  const int fields = std::fscanf(stat_file, "%d %*s %c %d %d %d %d", &pid, &state, &parent, &group, &session, &tty);
  std::fclose(stat_file);
  ASSERT_EQ(fields, 6);
  // tty_nr: major in bits 15-8, minor in bits 31-20 and 7-0.
  const unsigned tty_major = (static_cast<unsigned>(tty) >> 8) & 0xfff;
  // For example, tty_nr 0x8802 gives major (0x8802 >> 8) & 0xfff = 0x88 and minor 0x02. Minor bits
  // above 7 come from bits 20 to 31.
  const unsigned tty_minor = (static_cast<unsigned>(tty) & 0xff) | ((static_cast<unsigned>(tty) >> 12) & 0xfff00);
  EXPECT_EQ(tty_major, major(pty.st_rdev)) << "the pty is the session's controlling terminal";
  EXPECT_EQ(tty_minor, minor(pty.st_rdev));
}
