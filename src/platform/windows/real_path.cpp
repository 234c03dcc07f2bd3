#include "platform/real_path.h"

#include <windows.h>

std::string real_path(const std::string& path) {
  if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) return {};
  char full[MAX_PATH];
  const DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  return n > 0 && n < sizeof full ? std::string(full, n) : std::string();
}

// A COM port's name is the device itself: Windows has no links to ports to see through.
std::string device_behind(const std::string& path) { return path; }
