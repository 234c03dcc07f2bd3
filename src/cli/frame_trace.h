// kelvaro-cli --trace FILE: every frame sent and received, time-stamped, as the window's trace
// shows them ("Tx: 68 ..." / "Rx: 68 ..."), for support. Key bytes are "**" unless keys are
// shown (service mode or a key file); the file is then readable by its owner only.
#pragma once

#include <string>
#include <vector>

#include "session/dongle_exchange.h"

class FrameTrace {
 public:
  FrameTrace() = default;
  ~FrameTrace();
  FrameTrace(const FrameTrace&) = delete;
  FrameTrace& operator=(const FrameTrace&) = delete;

  // False with `error` naming the file (not a file, cannot be written).
  bool open(const std::string& path, bool show_keys, std::string& error);

  // Either does nothing until open succeeded, or after a write failed (error() says why).
  void sent(const Bytes& frame, const std::vector<int>& key_positions);
  void received(const Bytes& frame);
  const std::string& error() const { return error_; }

 private:
  void write(const char* direction, const Bytes& frame, const std::vector<int>& key_positions);

  int fd_ = -1;
  bool show_keys_ = false;
  std::string path_, error_;
};
