// The absolute path without links that a path names.
#pragma once

#include <string>

// Empty when the path does not exist (or names nothing that can be reached).
std::string real_path(const std::string& path);

// The device a port name stands for; for a link to a device that has gone, where it pointed;
// else the path itself.
std::string device_behind(const std::string& path);
