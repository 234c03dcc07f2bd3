// kelvaro-cli names what is wrong with a port as the window does (held by another program,
// no permission, adapter unplugged), and a slow reply on a slow line is not silence.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli_process.h"
#include "platform/linux/port_holder.h"
#include "platform/linux/uucp_lock.h"
#include "sim_process.h"

namespace {

const SimProcess::Config WIRED_ONLY{7, false, false};

TEST(CliPort, APortHeldByAnotherProgramNamesIt) {
  SimProcess sim(WIRED_ONLY, {});
  ASSERT_TRUE(sim.ready()) << sim.log();
  // The lock file of a program that holds the port: this test's own process.
  const std::string locks = sim.dir() + "/locks";
  mkdir(locks.c_str(), 0755);
  char pid[16];
  std::snprintf(pid, sizeof pid, "%10d\n", static_cast<int>(getpid()));
  write_file(locks + "/" + uucp_lock_name(sim.ptyPath()), pid);
  setenv("KELVARO_LOCK_DIR", locks.c_str(), 1);
  CliResult read = run_cli(sim.dir(), {"read", "--port", sim.ptyPath()});
  unsetenv("KELVARO_LOCK_DIR");
  EXPECT_EQ(read.exit_code, 1);
  EXPECT_EQ(read.err, "kelvaro-cli: the port " + sim.ptyPath() + " is in use by " + process_text(getpid()) +
                          ": close it there and try again\n");
}

TEST(CliPort, NoPermissionAsksForTheDialoutGroup) {
  SimProcess sim(WIRED_ONLY, {});
  ASSERT_TRUE(sim.ready()) << sim.log();
  const std::string pty = sim.ptyPath();
  // root opens any device: then kelvaro-cli runs as nobody; else the pty allows no one.
  const bool as_root = geteuid() == 0;
  if (!as_root) chmod(pty.c_str(), 0);
  CliResult read = run_cli(sim.dir(), {"read", "--port", pty}, nullptr, [as_root] {
    if (as_root && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(125);
  });
  EXPECT_EQ(read.exit_code, 1);
  EXPECT_EQ(read.err, "kelvaro-cli: Permission denied on " + pty + ": add your user to the dialout group and log in again\n");
}

TEST(CliPort, AnUnpluggedAdapterIsSaidSo) {
  SimProcess sim(WIRED_ONLY, {});
  ASSERT_TRUE(sim.ready()) << sim.log();
  // The port's link outlives the USB adapter it pointed to.
  const std::string link = sim.portsDir() + "/COM9", gone = "/dev/kelvaro-test-adapter-gone";
  ASSERT_EQ(symlink(gone.c_str(), link.c_str()), 0);
  CliResult read = run_cli(sim.dir(), {"read", "--port", link});
  EXPECT_EQ(read.exit_code, 1);
  EXPECT_EQ(read.err, "kelvaro-cli: the port " + link + " (" + gone + ") is gone: the adapter was unplugged; plug it in again\n");
}

TEST(CliPort, AReplyThatTakesLongerThanTheTimeOutToArriveIsNotSilence) {
  // At 2400 baud a meter slot's reply takes about 600 ms on the line.
  SimProcess sim(WIRED_ONLY, {"--meter", "1", "2", "--baud", "2400"});
  ASSERT_TRUE(sim.ready()) << sim.log();
  CliResult read = run_cli(sim.dir(), {"read", "--port", sim.comLink(), "--timeout", "500"});
  EXPECT_EQ(read.exit_code, 0) << read.err;
  EXPECT_NE(read.out.find("\"slot\": 2"), std::string::npos) << read.out;
}

}  // namespace
