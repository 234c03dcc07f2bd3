// Text from an input file as a one-line message shows it.
#pragma once

#include <string>

// Control characters (a line break inside a quoted CSV cell or a JSON string, an escape
// sequence) as \n, \r, \t or \xNN, so that a message stays one line and the terminal shows
// what the file holds.
std::string printable(const std::string& text);
