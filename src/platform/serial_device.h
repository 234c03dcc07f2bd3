// Whether a path can be the M-Bus line's serial port at all, asked before it is given a COM
// number (kelvaro --port).
#pragma once

#include <string>

// Empty when `device` is a terminal device other than the computer's own consoles, or one that
// cannot be opened now (in use, no permission: Connect names that cause). Otherwise what it
// is instead: "it does not exist", "it is a folder", "it is not a terminal device", ...
std::string serial_device_problem(const std::string& device);
// The problem of a device node with no device behind it (an adapter unplugged under it).
inline constexpr const char* NO_DEVICE_BEHIND = "no device answers behind it";
