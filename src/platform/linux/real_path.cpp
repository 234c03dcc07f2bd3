/*
 * Resolves links to give the real path of a file, or an empty string when it cannot be resolved.
 */
#include "platform/real_path.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>

std::string real_path(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? resolved : std::string();
}

std::string device_behind(const std::string& path) {
  const std::string device = real_path(path);
  if (!device.empty()) return device;
  char resolved[PATH_MAX];
  const ssize_t n = readlink(path.c_str(), resolved, sizeof resolved - 1);
  // For a link to a missing device, gives its target as read; otherwise gives the path itself.
  return n > 0 ? std::string(resolved, static_cast<size_t>(n)) : path;
}
