#include "cli/local_time.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Seconds east of UTC: local calendar fields less the UTC ones of the same moment (at most a
// day apart).
long offset_between(const std::tm& local, const std::tm& utc) {
  long days = local.tm_yday - utc.tm_yday;
  if (local.tm_year != utc.tm_year) days = local.tm_year > utc.tm_year ? 1 : -1;
  return ((days * 24 + local.tm_hour - utc.tm_hour) * 60 + local.tm_min - utc.tm_min) * 60 + local.tm_sec - utc.tm_sec;
}

}  // namespace

std::string iso_time_text(const std::tm& local, long utc_offset_s) {
  const int minutes = static_cast<int>(std::labs(utc_offset_s) / 60 % (24 * 60));
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, utc_offset_s < 0 ? '-' : '+', minutes / 60,
                minutes % 60);
  return text;
}

std::string local_time_text(std::time_t when) {
  const std::tm local = *std::localtime(&when);
  const std::tm utc = *std::gmtime(&when);
  return iso_time_text(local, offset_between(local, utc));
}
