// The simulator's log on stderr: one time-stamped line per frame and per device action.
#pragma once

#include <string>

#include "frames.h"

void log_line(const std::string& text);
// "pty <- 10 5B FB 56 16  [REQ_UD2 to FB]"
void log_frame(const char* link, bool incoming, const Frame& frame);
void log_bytes(const char* link, bool incoming, const Bytes& bytes, const std::string& note);
