// The absolute path without links that a path names.
#pragma once

#include <string>

// Empty when the path does not exist (or names nothing that can be reached).
std::string real_path(const std::string& path);
