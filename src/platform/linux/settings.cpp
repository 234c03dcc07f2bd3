#include "platform/settings.h"

#include <cstdlib>
#include <fstream>

#include "build_settings.h"

namespace settings {
namespace {

std::string from_env(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return (value && *value) ? std::string(value) : std::string(fallback);
}

}  // namespace

std::string service_access_code() { return from_env("KELVARO_SERVICE_CODE", KELVARO_DEFAULT_SERVICE_CODE); }
std::string vendor_url() { return from_env("KELVARO_VENDOR_URL", KELVARO_DEFAULT_VENDOR_URL); }
std::string stick_serial_prefix() { return from_env("KELVARO_STICK_PREFIX", KELVARO_DEFAULT_STICK_PREFIX); }
std::string data_dir() { return from_env("KELVARO_DATA_DIR", KELVARO_DEFAULT_DATA_DIR); }
std::string config_dir() { return data_dir() + "/Pellorin/Kelvaro"; }
std::string config_file_path() { return config_dir() + "/Kelvaro.ini"; }

std::string ports_dir() {
  const char* dir = std::getenv("KELVARO_PORTS_DIR");
  if (dir && *dir) return dir;
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/.local/share/kelvaro/ports";
}

std::string stick_location() { return from_env("KELVARO_STICK", ""); }
std::string lock_dir() { return from_env("KELVARO_LOCK_DIR", "/run/lock"); }

std::string login_key() {
  std::string key = from_env("KELVARO_LOGINKEY", "");
  if (key.empty()) {
    std::ifstream file(config_dir() + "/loginkey");
    std::getline(file, key);
  }
  while (!key.empty() && (key.back() == '\r' || key.back() == ' ')) key.pop_back();
  return key;
}

}  // namespace settings
