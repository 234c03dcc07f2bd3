// Text files the program writes for its user (a saved trace, a batch's result CSV) end their
// lines as the system's own editors and tools expect: LF on Linux, CR LF on Windows.
#pragma once

#include <string>

// `text`, whose lines end in LF, with the system's line ends.
std::string with_system_line_ends(const std::string& text);
