#include "platform/real_path.h"

#include <windows.h>

std::string real_path(const std::string& path) {
  if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) return {};
  char full[MAX_PATH];
  const DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  return n > 0 && n < sizeof full ? std::string(full, n) : std::string();
}

// A COM port's name is the device itself: Windows has no links to ports to see through. The
// device is named as Windows users know it, "COM5" rather than "\\.\COM5".
std::string device_behind(const std::string& path) {
  const std::string prefix = "\\\\.\\";
  return path.compare(0, prefix.size(), prefix) == 0 ? path.substr(prefix.size()) : path;
}
