// Service mode: decided once at start-up by the access code in the configuration file.
#include <cstring>

#include "app/Kelvaro.h"
#include "app/settings.h"
#include "users/config_file.h"

bool Kelvaro::serviceModeRequested() {
  if (!rdCfgFile(config_text, sizeof config_text)) return false;
  // Only the first "@" of the file counts, so an "@" in an earlier record turns it off.
  const char* at = std::strchr(config_text, '@');
  const std::string code = settings::service_access_code();
  return at && !code.empty() && std::strncmp(at, code.c_str(), code.size()) == 0;
}
