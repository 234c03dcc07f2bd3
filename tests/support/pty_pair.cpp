/*
 * A pseudo-terminal whose master the test holds. The constructor opens, grants and unlocks it,
 * records the slave path and makes the master raw; any failure leaves master_ at -1, so ok() is
 * false. linkAs points COMn at the slave, and send, receive and drain move bytes through the
 * master. PortHolder opens a device and takes an exclusive flock on it. If the lock is already
 * held, it closes the descriptor, so holds() is false.
 */
#include "pty_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>

PtyPair::PtyPair() {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) return;
  // On failure the master is closed and ok() stays false.
  if (grantpt(master) != 0 || unlockpt(master) != 0) {
    close(master);
    return;
  }
  slave_path_ = ptsname(master);
  // Raw on the test's side too: no echo, no line editing before the program configures it.
  termios tio{};
  if (tcgetattr(master, &tio) == 0) {
    cfmakeraw(&tio);
    tcsetattr(master, TCSANOW, &tio);
  }
  // master_ is set last, so ok() is true only once the slave path and raw mode are in place.
  master_ = master;
}

PtyPair::~PtyPair() { closeMaster(); }

bool PtyPair::linkAs(const std::string& ports_dir, int n) const {
  std::string link = ports_dir + "/COM" + std::to_string(n);
  unlink(link.c_str());
  return symlink(slave_path_.c_str(), link.c_str()) == 0;
}

// A short write resumes where it stopped; an error or a zero return stops silently.
void PtyPair::send(const std::vector<uint8_t>& bytes) const {
  size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = write(master_, bytes.data() + sent, bytes.size() - sent);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

// Stops at `count` bytes, at the deadline, or when poll times out or fails. One read can take more
// than is still missing, so the result may be longer than `count`.
std::vector<uint8_t> PtyPair::receive(size_t count, int timeout_ms) const {
  std::vector<uint8_t> got;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (got.size() < count) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd pfd{master_, POLLIN, 0};
    if (poll(&pfd, 1, static_cast<int>(left.count())) <= 0) break;
    // Without POLLIN, for instance a hang-up while no program holds the slave open, it waits 1 ms
    // and polls again until the deadline.
    if (!(pfd.revents & POLLIN)) {
      usleep(1000);  // the slave side is closed for a moment (a port search probe)
      continue;
    }
    uint8_t buffer[512];
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) {
      usleep(1000);
      continue;
    }
    got.insert(got.end(), buffer, buffer + n);
  }
  return got;
}

// With SIZE_MAX as the count, only the timeout ends the read, so drain reads for the whole
// quiet_ms, whether or not the line goes quiet earlier.
std::vector<uint8_t> PtyPair::drain(int quiet_ms) const { return receive(SIZE_MAX, quiet_ms); }

void PtyPair::closeMaster() {
  if (master_ >= 0) close(master_);
  master_ = -1;
}

PortHolder::PortHolder(const std::string& path) {
  // Opened non-blocking. The lock is taken without waiting; if another holder has it, the
  // descriptor is closed and holds() is false.
  fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

PortHolder::~PortHolder() {
  if (fd_ >= 0) close(fd_);
}
