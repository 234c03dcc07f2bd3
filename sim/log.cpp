/*
 * Writes time-stamped log lines to stderr, one per frame with its hex bytes and description.
 */
#include "log.h"

#include <sys/time.h>

#include <cstdio>
#include <ctime>

void log_line(const std::string& text) {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  std::tm t{};
  localtime_r(&tv.tv_sec, &t);
  // Milliseconds come from microseconds by integer division, so 123999 microseconds prints as 123.
  std::fprintf(stderr, "%02d:%02d:%02d.%03ld %s\n", t.tm_hour, t.tm_min, t.tm_sec, static_cast<long>(tv.tv_usec / 1000),
               text.c_str());
  // Flushing after each line keeps the log current even when stderr is redirected and buffered.
  std::fflush(stderr);
}

void log_bytes(const char* link, bool incoming, const Bytes& bytes, const std::string& note) {
  log_line(std::string(link) + (incoming ? " <- " : " -> ") + hex_text(bytes) + (note.empty() ? "" : "  [" + note + "]"));
}

void log_frame(const char* link, bool incoming, const Frame& frame) {
  log_bytes(link, incoming, frame.raw, describe_frame(frame));
}
