// The desktop's browser, and the installer's manual that the window opens in it.
#pragma once

#include <string>
#include <vector>

// Opens a local HTML file in the desktop's browser without waiting for it. Empty when the
// browser was asked; else what went wrong and what to do, for a message.
std::string open_in_browser(const std::string& path);

// Where the installed manual may be (beside the program, or in the installation's shared data
// folder), in the order they are tried.
std::vector<std::string> manual_locations();

// The first of manual_locations() that exists; empty when none does.
std::string find_manual();
