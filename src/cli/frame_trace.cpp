/*
 * Appends each frame as hex rows to the file that open sets up, every row prefixed by one shared
 * local time stamp. Sent frames bring their key positions; received ones get them from
 * reply_key_positions. The first failed write records the error and closes the file, after which
 * every call returns at once.
 */
#include "cli/frame_trace.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "cli/local_time.h"
#include "codec/trace_mask.h"
#include "platform/written_file.h"

FrameTrace::~FrameTrace() {
  if (fd_ >= 0) close(fd_);
}

bool FrameTrace::open(const std::string& path, bool show_keys, std::string& error) {
  path_ = path;
  show_keys_ = show_keys;
  bool made = false;
  std::string why;
  // show_keys also makes the file private, since keys then stand in it in clear.
  fd_ = open_written_file(path, ExistingFile::Empty, show_keys, made, why);
  if (fd_ < 0) error = path + ": cannot be written: " + why;
  return fd_ >= 0;
}

void FrameTrace::sent(const Bytes& frame, const std::vector<int>& key_positions) { write("Tx: ", frame, key_positions); }

void FrameTrace::received(const Bytes& frame) {
  write("Rx: ", frame, reply_key_positions(frame.data(), static_cast<int>(frame.size())));
}

void FrameTrace::write(const char* direction, const Bytes& frame, const std::vector<int>& key_positions) {
  if (fd_ < 0) return;
  const std::string stamp = local_time_text(std::time(nullptr)) + " ";
  std::string text;
  const std::vector<int> masked = show_keys_ ? std::vector<int>() : key_positions;
  for (const std::string& row :
       hex_dump_rows(direction, "%02X ", frame.data(), static_cast<int>(frame.size()), masked))
    text += stamp + row;
  if (!write_all(fd_, text)) {
    error_ = path_ + ": cannot be written: " + std::strerror(errno) + "; the trace stops here";
    close(fd_);
    fd_ = -1;
  }
}
