// A pseudo-terminal for link tests: the program opens the slave as its COM port, the test
// holds the master and plays the dongle on the other end of the line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class PtyPair {
 public:
  PtyPair();  // ok() tells whether it could be made
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool ok() const { return master_ >= 0; }
  const std::string& slavePath() const { return slave_path_; }

  // Makes ports_dir/COMn point to the slave (replacing what stood there).
  bool linkAs(const std::string& ports_dir, int n) const;

  void send(const std::vector<uint8_t>& bytes) const;
  // Reads until `count` bytes came or `timeout_ms` passed; returns what came.
  std::vector<uint8_t> receive(size_t count, int timeout_ms = 2000) const;
  // Everything that arrives within `quiet_ms`.
  std::vector<uint8_t> drain(int quiet_ms = 100) const;

  // The far end hangs up, as when the adapter is pulled.
  void closeMaster();

 private:
  int master_ = -1;
  std::string slave_path_;
};

// Holds a device open and locked, as another program using the port would.
class PortHolder {
 public:
  explicit PortHolder(const std::string& path);
  ~PortHolder();
  PortHolder(const PortHolder&) = delete;
  PortHolder& operator=(const PortHolder&) = delete;
  bool holds() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};
