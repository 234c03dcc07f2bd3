/*
 * Settings shared by all platforms: each string comes from its environment variable or from the
 * build's default, and the configuration paths are built on data_dir.
 */
#include "platform/settings.h"

#include <cstdlib>
#include <fstream>

#include "build_settings.h"

namespace settings {

std::string from_env(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  // An empty value counts as unset, so KELVARO_DATA_DIR= falls back to the build default.
  return (value && *value) ? std::string(value) : fallback;
}

std::string service_access_code() { return from_env("KELVARO_SERVICE_CODE", KELVARO_DEFAULT_SERVICE_CODE); }
std::string vendor_url() { return from_env("KELVARO_VENDOR_URL", KELVARO_DEFAULT_VENDOR_URL); }
std::string stick_serial_prefix() { return from_env("KELVARO_STICK_PREFIX", KELVARO_DEFAULT_STICK_PREFIX); }
std::string config_dir() { return data_dir() + kPathSeparator + "Pellorin" + kPathSeparator + "Kelvaro"; }
std::string config_file_path() { return config_dir() + kPathSeparator + "Kelvaro.ini"; }
std::string stick_location() { return from_env("KELVARO_STICK", ""); }

std::string login_key() {
  std::string key = from_env("KELVARO_LOGINKEY", "");
  if (key.empty()) {
    std::ifstream file(config_dir() + kPathSeparator + "loginkey");
    // Only the file's first line is read; a missing file leaves the key empty.
    std::getline(file, key);
  }
  while (!key.empty() && (key.back() == '\r' || key.back() == ' ')) key.pop_back();
  return key;
}

}  // namespace settings
