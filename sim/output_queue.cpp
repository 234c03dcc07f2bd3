/*
 * Schedules bytes for one descriptor and, on flush, writes those that have fallen due, up to 512
 * at a time.
 */
#include "output_queue.h"

#include <errno.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

void OutputQueue::add(const Bytes& bytes, long long due_us) {
  // At 2400 baud byte_us_ is 4583. Three bytes due at 0 go at 0, 4583 and 9166, and the line is
  // free at 13749.
  long long at = std::max(due_us, line_free_us_);
  for (uint8_t b : bytes) {
    bytes_.emplace_back(at, b);
    at += byte_us_;
  }
  line_free_us_ = at;
}

bool OutputQueue::flush(int fd, long long now_us) {
  uint8_t chunk[512];
  while (!bytes_.empty() && bytes_.front().first <= now_us) {
    size_t n = 0;
    while (n < bytes_.size() && n < sizeof chunk && bytes_[n].first <= now_us) chunk[n] = bytes_[n].second, ++n;
    struct stat st {};
    const bool socket = fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
    const ssize_t written = socket ? send(fd, chunk, n, MSG_NOSIGNAL) : write(fd, chunk, n);
    if (written < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    bytes_.erase(bytes_.begin(), bytes_.begin() + written);
  }
  return true;
}
