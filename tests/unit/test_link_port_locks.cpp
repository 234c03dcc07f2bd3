// The UUCP lock files of serial ports and the names the COM list shows for a device.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iomanip>
#include <sstream>

#include "platform/port_description.h"
#include "platform/linux/uucp_lock.h"

namespace {

std::string temp_dir() {
  char pattern[] = "/tmp/kelvaro-locks-XXXXXX";
  return mkdtemp(pattern);
}

// Reads the whole file into one string.
std::string read_file(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Writes the pid right-aligned in ten columns followed by a newline, the ASCII form of a UUCP lock
// file; this is the same text uucp_lock is expected to write, as ours below shows.
void write_lock(const std::string& path, pid_t pid) { std::ofstream(path) << std::setw(10) << pid << "\n"; }

// A process id that ran and has ended.
pid_t ended_process() {
  // The child exits at once and the parent reaps it, so the returned pid belongs to no running
  // process.
  pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

}  // namespace

TEST(UucpLock, NamesFollowTheDeviceBehindLinks) {
  const std::string dir = temp_dir();
  ASSERT_EQ(symlink("/dev/null", (dir + "/by-id-link").c_str()), 0);
  const struct {
    std::string device;
    const char* name;
  } cases[] = {{"/dev/null", "LCK..null"},
               {dir + "/by-id-link", "LCK..null"},
               {"/dev/kelvaro-none/ttyUSB9", "LCK..kelvaro-none_ttyUSB9"},
               {"/dev/pts/ptmx", "LCK..pts_ptmx"}};
  for (const auto& c : cases) EXPECT_EQ(uucp_lock_name(c.device), c.name) << c.device;
}

TEST(UucpLock, TakesAFreeOrStaleLockHonoursALiveOneAndRemovesOnlyItsOwn) {
  const std::string dir = temp_dir();
  const std::string device = "/dev/null";
  const std::string lock = dir + "/LCK..null";
  char ours[16];
  std::snprintf(ours, sizeof ours, "%10d\n", getpid());

  // The lock file is made in dir, not in the system lock folder.
  EXPECT_EQ(uucp_lock(dir, device), 0) << "free";
  EXPECT_EQ(read_file(lock), ours);
  // uucp_unlock takes the full lock path and removes the file that this process wrote.
  uucp_unlock(uucp_lock_path(dir, device));
  EXPECT_NE(access(lock.c_str(), F_OK), 0);

  write_lock(lock, ended_process());
  // A lock whose pid runs no process has holder 0, meaning no one.
  EXPECT_EQ(uucp_lock_holder(dir, device), 0) << "stale";
  EXPECT_EQ(uucp_lock(dir, device), 0) << "a stale lock is taken over";
  EXPECT_EQ(read_file(lock), ours);
  uucp_unlock(uucp_lock_path(dir, device));

  // The parent of this process runs for as long as the test does, so its pid makes a live lock.
  const pid_t parent = getppid();  // a process that runs
  write_lock(lock, parent);
  EXPECT_EQ(uucp_lock_holder(dir, device), parent);
  EXPECT_EQ(uucp_lock(dir, device), parent) << "a live lock is honoured";
  uucp_unlock(uucp_lock_path(dir, device));
  // Unlocking checks the pid inside the file, so a lock naming another process survives.
  EXPECT_EQ(std::stoi(read_file(lock)), parent) << "another program's lock is never removed";

  // A missing lock folder is no error: locking returns 0 and relies on the port's other locks.
  EXPECT_EQ(uucp_lock("/nonexistent-lock-folder", device), 0) << "no lock folder: the other locks apply";
}

TEST(PortDescription, UsbAdaptersAreNamedByProductAndStableName) {
  // A stand-in for /sys and /dev/serial/by-id around the device /dev/null as if it were a
  // USB adapter's tty.
  const std::string root = temp_dir();
  // The fake USB device is the folder holding manufacturer and product; the tty lies below it,
  // under its interface.
  const std::string usb = root + "/sys/devices/pci0000:00/usb1/1-1";
  ASSERT_EQ(system(("mkdir -p " + usb + "/1-1:1.0/ttyUSB0/tty/null " + root + "/sys/class/tty " + root + "/by-id").c_str()),
            0);
  std::ofstream(usb + "/manufacturer") << "FTDI\n";
  std::ofstream(usb + "/product") << "FT232R USB UART\n";
  // sys/class/tty/null links into the device tree, which is how the device's USB parent is found.
  ASSERT_EQ(symlink((usb + "/1-1:1.0/ttyUSB0/tty/null").c_str(), (root + "/sys/class/tty/null").c_str()), 0);
  ASSERT_EQ(symlink("/dev/null", (root + "/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0").c_str()), 0);

  // Manufacturer and product are joined by a blank, followed in parentheses by the name of the
  // by-id link that points at the device.
  EXPECT_EQ(port_description("/dev/null", root + "/sys", root + "/by-id"),
            "FTDI FT232R USB UART (usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0)");
  EXPECT_EQ(port_description("/dev/null", root + "/sys", root + "/no-by-id"), "FTDI FT232R USB UART");
  EXPECT_EQ(port_description("/dev/null", root + "/no-sys", root + "/no-by-id"), "");
  EXPECT_EQ(port_description("/dev/kelvaro-no-such-port", root + "/sys", root + "/by-id"), "");
  EXPECT_EQ(system(("rm -rf " + root).c_str()), 0);
}
