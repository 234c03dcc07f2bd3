// A tiny client for kelvaro-sim in tests: sends raw frames over the pty or the stick socket
// and collects whole frames (acknowledgement, short or long) from what comes back.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <string>
#include <vector>

using FrameBytes = std::vector<uint8_t>;

class SimClient {
 public:
  // Opens the pty (raw mode) behind `path`, e.g. SimProcess::comLink().
  static SimClient openPort(const std::string& path);
  // Connects to the stick socket and reads the greeting line into greeting().
  static SimClient connectStick(const std::string& socket_path);
  // The same, for the stick served on a TCP port of 127.0.0.1.
  static SimClient connectStickPort(int port);

  SimClient(SimClient&& other) noexcept;
  SimClient& operator=(SimClient&&) = delete;
  SimClient(const SimClient&) = delete;
  ~SimClient();

  bool connected() const { return fd_ >= 0; }
  const std::string& greeting() const { return greeting_; }

  bool send(const FrameBytes& bytes);
  bool sendHex(const std::string& hex);

  // The next whole frame, waiting at most timeout_ms; empty on timeout. Bytes that cannot
  // start a frame are skipped.
  FrameBytes receive(int timeout_ms = 2000);
  // Everything that arrives within `ms` (frames and stray bytes alike).
  FrameBytes drain(int ms);
  // True when the peer has closed the link (read gives end of file or an error).
  bool hungUp(int timeout_ms = 1000);

  // send() then receive().
  FrameBytes exchange(const FrameBytes& request, int timeout_ms = 2000);
  FrameBytes exchangeHex(const std::string& hex, int timeout_ms = 2000);

 private:
  explicit SimClient(int fd) : fd_(fd) {}
  static SimClient greetedStick(int domain, const sockaddr* address, socklen_t length);
  bool readSome(int timeout_ms);

  int fd_ = -1;
  bool socket_ = false;
  std::string greeting_;
  FrameBytes pending_;
};

// Frame helpers for tests.
FrameBytes hexBytes(const std::string& hex);  // "68 09 .." or "6809.."
std::string hexString(const FrameBytes& bytes);  // "68 09 09 .."
// A long frame 68 L L 68 C A data CS 16 (data starts with the CI field).
FrameBytes longFrame(uint8_t address, uint8_t control, const FrameBytes& data);
