/*
 * Linux defaults for the folder settings: each uses its environment variable when that is set and
 * not empty, else a path built from the build's data folder, $HOME or /run/lock.
 */
#include "platform/settings.h"

#include <cstdlib>

#include "build_settings.h"

namespace settings {

std::string data_dir() { return from_env("KELVARO_DATA_DIR", KELVARO_DEFAULT_DATA_DIR); }

std::string ports_dir() {
  // With HOME unset the prefix is empty, so the default starts at the root:
  // /.local/share/kelvaro/ports.
  const char* home = std::getenv("HOME");
  return from_env("KELVARO_PORTS_DIR", std::string(home ? home : "") + "/.local/share/kelvaro/ports");
}

std::string lock_dir() { return from_env("KELVARO_LOCK_DIR", "/run/lock"); }

std::string jobs_dir() {
  const char* home = std::getenv("HOME");
  const std::string data_home = from_env("XDG_DATA_HOME", std::string(home ? home : "") + "/.local/share");
  return from_env("KELVARO_JOBS_DIR", data_home + "/kelvaro/jobs");
}

}  // namespace settings
