// Bytes waiting to go out on one link, each with the time it is due; with a baud rate the
// bytes of a frame follow each other as on a real line (11 bits a byte for 8E1).
#pragma once

#include <climits>
#include <deque>
#include <utility>

#include "bytes.h"

class OutputQueue {
 public:
  explicit OutputQueue(int baud = 0) : byte_us_(baud > 0 ? 11000000LL / baud : 0) {}

  void add(const Bytes& bytes, long long due_us);
  // Writes what is due by now_us; false on a write error (other than a full buffer).
  bool flush(int fd, long long now_us);
  long long next_due_us() const { return bytes_.empty() ? LLONG_MAX : bytes_.front().first; }
  bool empty() const { return bytes_.empty(); }
  void clear() { bytes_.clear(); }

 private:
  long long byte_us_;
  long long line_free_us_ = 0;
  std::deque<std::pair<long long, uint8_t>> bytes_;
};
