/*
 * Resolves a path through POSIX realpath into a PATH_MAX buffer.
 */
#include "link/real_path.h"

#include <climits>
#include <cstdlib>

std::string real_path(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? resolved : std::string();
}
