/*
 * Helpers and a client that let tests talk to the simulator in raw frames. hexBytes and hexString
 * convert between bytes and hex text, and longFrame builds a checksummed 68 L L 68 frame. A
 * SimClient owns one descriptor: either a raw, nonblocking pty or a nonblocking stream socket to
 * the stick. readSome appends whatever arrives to pending_, and receive cuts whole frames off its
 * front, choosing the size from the first byte. Stick connections first take the greeting line out
 * of pending_, so any frame bytes read with it are still there for receive.
 */
#include "sim_client.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

// Monotonic milliseconds for deadlines, so changes to the wall clock neither stretch nor cut a
// wait.
long long now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// Any character that is not a hex digit is skipped, so "68 09" and "6809" both parse; digits are
// paired in order, e.g. "6 8 0a" gives 0x68 0x0A, and an odd last digit is dropped.
FrameBytes hexBytes(const std::string& hex) {
  FrameBytes out;
  int high = -1;
  for (char c : hex) {
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else continue;
    // high holds the first digit of a pair, or -1 when none is waiting.
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<uint8_t>(high << 4 | v));
      high = -1;
    }
  }
  return out;
}

// Upper-case pairs joined by single spaces, e.g. {0x68, 0x0A} gives "68 0A"; an empty input gives
// an empty string.
std::string hexString(const FrameBytes& bytes) {
  std::string s;
  char two[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(two, sizeof two, "%02X", bytes[i]);
    if (i) s += ' ';
    s += two;
  }
  return s;
}

// L counts C, A and the data, and the frame is 8 bytes longer than the data; e.g. data {0x51}
// gives L = 3 and 68 03 03 68 C A 51 CS 16, with CS = (C + A + 0x51) mod 256.
FrameBytes longFrame(uint8_t address, uint8_t control, const FrameBytes& data) {
  const uint8_t l = static_cast<uint8_t>(data.size() + 2);
  FrameBytes f(data.size() + 8);
  f[0] = f[3] = 0x68;
  f[1] = f[2] = l;
  f[4] = control;
  f[5] = address;
  uint8_t sum = static_cast<uint8_t>(control + address);
  for (size_t i = 0; i < data.size(); ++i) {
    f[6 + i] = data[i];
    sum = static_cast<uint8_t>(sum + data[i]);
  }
  f[data.size() + 6] = sum;
  f[data.size() + 7] = 0x16;
  return f;
}

// A client is returned even when open fails (connected() is then false); raw mode keeps the line
// discipline from translating or buffering frame bytes.
SimClient SimClient::openPort(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd >= 0) {
    termios t{};
    if (tcgetattr(fd, &t) == 0) {
      cfmakeraw(&t);
      tcsetattr(fd, TCSANOW, &t);
    }
  }
  return SimClient(fd);
}

SimClient SimClient::connectStick(const std::string& socket_path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socket_path.c_str());
  return greetedStick(AF_UNIX, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
}

SimClient SimClient::connectStickPort(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  return greetedStick(AF_INET, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
}

// When socket or connect fails, the result is a client with fd -1. Otherwise it waits up to 2 s
// for the first '\n'. The greeting keeps the text without the newline, and any bytes after it stay
// in pending_ for receive. With no newline in time, greeting_ stays empty and everything read
// remains pending.
SimClient SimClient::greetedStick(int domain, const sockaddr* address, socklen_t length) {
  const int fd = socket(domain, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || connect(fd, address, length) != 0) {
    if (fd >= 0) close(fd);
    return SimClient(-1);
  }
  // Set only after connect, so connect itself still blocks; afterwards a read following a
  // successful poll returns at once.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  SimClient client(fd);
  // Makes send() use MSG_NOSIGNAL, so writing to a closed peer gives an error instead of SIGPIPE.
  client.socket_ = true;
  const long long deadline = now_ms() + 2000;
  while (now_ms() < deadline) {
    auto newline = std::find(client.pending_.begin(), client.pending_.end(), '\n');
    if (newline != client.pending_.end()) {
      client.greeting_.assign(client.pending_.begin(), newline);
      client.pending_.erase(client.pending_.begin(), newline + 1);
      break;
    }
    if (!client.readSome(static_cast<int>(deadline - now_ms()))) break;
  }
  return client;
}

SimClient::SimClient(SimClient&& other) noexcept
    : fd_(other.fd_), socket_(other.socket_), greeting_(std::move(other.greeting_)), pending_(std::move(other.pending_)) {
  other.fd_ = -1;
}

SimClient::~SimClient() {
  if (fd_ >= 0) close(fd_);
}

bool SimClient::send(const FrameBytes& bytes) {
  if (fd_ < 0) return false;
  // A short write counts as failure; there is no retry.
  const ssize_t n = socket_ ? ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) : write(fd_, bytes.data(), bytes.size());
  return n == static_cast<ssize_t>(bytes.size());
}

bool SimClient::sendHex(const std::string& hex) { return send(hexBytes(hex)); }

// One poll and at most one read of up to 512 bytes. A negative timeout becomes 0, so a deadline
// already passed gives a quick check instead of poll's endless wait on -1.
bool SimClient::readSome(int timeout_ms) {
  if (fd_ < 0) return false;
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, timeout_ms < 0 ? 0 : timeout_ms) <= 0) return false;
  uint8_t buffer[512];
  const ssize_t n = read(fd_, buffer, sizeof buffer);
  if (n <= 0) return false;
  pending_.insert(pending_.end(), buffer, buffer + n);
  return true;
}

// Sizes by first byte: E5 is 1 byte, 10 is 5 bytes, and 68 is L + 6 once L is in, e.g. 68 03 ...
// is 9 bytes. Other bytes are dropped one by one. On timeout it returns empty, and a partial frame
// stays in pending_.
FrameBytes SimClient::receive(int timeout_ms) {
  const long long deadline = now_ms() + timeout_ms;
  for (;;) {
    while (!pending_.empty()) {
      const uint8_t first = pending_[0];
      size_t size = 0;
      if (first == 0xE5) size = 1;
      else if (first == 0x10) size = 5;
      else if (first == 0x68 && pending_.size() >= 2) size = pending_[1] + 6u;
      else if (first == 0x68) break;
      if (size == 0) {
        pending_.erase(pending_.begin());
        continue;
      }
      if (pending_.size() < size) break;
      FrameBytes frame(pending_.begin(), pending_.begin() + static_cast<long>(size));
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(size));
      return frame;
    }
    const long long left = deadline - now_ms();
    if (left <= 0 || !readSome(static_cast<int>(left))) return {};
  }
}

// Keeps reading until ms have passed, even after data stops, and hands over everything pending,
// including partial frames and bytes receive would skip; pending_ is left empty.
FrameBytes SimClient::drain(int ms) {
  const long long deadline = now_ms() + ms;
  while (now_ms() < deadline) readSome(static_cast<int>(deadline - now_ms()));
  FrameBytes all;
  all.swap(pending_);
  return all;
}

// False when nothing arrives in time; a data byte that does arrive is read past pending_ and lost,
// and the result is false.
bool SimClient::hungUp(int timeout_ms) {
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0) return false;
  if (p.revents & (POLLHUP | POLLERR)) return true;
  uint8_t b;
  return read(fd_, &b, 1) <= 0;
}

// Frames already in pending_ before the request are returned first.
FrameBytes SimClient::exchange(const FrameBytes& request, int timeout_ms) {
  if (!send(request)) return {};
  return receive(timeout_ms);
}

FrameBytes SimClient::exchangeHex(const std::string& hex, int timeout_ms) { return exchange(hexBytes(hex), timeout_ms); }
