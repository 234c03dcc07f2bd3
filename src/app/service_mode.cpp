// Service mode: decided once at start-up by the access code in the configuration file.
#include "app/Kelvaro.h"
#include "platform/settings.h"
#include "platform/config_file.h"

bool Kelvaro::serviceModeRequested() {
  if (!rdCfgFile(config_text, sizeof config_text)) return false;
  return service_code_at_first_at(config_text, settings::service_access_code());
}
