/*
 * Supplies facts about the host for job records: computer and user names, the local time and date
 * as text, a name for a new journal file, and the making of folders. now_text formats the current
 * local time with a caller's printf format and may append the offset from UTC. Failing name
 * lookups give empty strings.
 */
#include "platform/job_host.h"

#include <windows.h>

#include <cstdio>

namespace {

std::string now_text(bool with_offset, const char* format) {
  SYSTEMTIME t;
  GetLocalTime(&t);
  char text[64];
  std::snprintf(text, sizeof text, format, t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
  std::string result = text;
  if (!with_offset) return result;
  TIME_ZONE_INFORMATION zone;
  const DWORD kind = GetTimeZoneInformation(&zone);
  // Bias is the minutes added to local time to reach UTC, so its negation is minutes east; Bias
  // -60 with DaylightBias -60 in daylight time gives 120, printed "+02:00".
  long bias = -zone.Bias - (kind == TIME_ZONE_ID_DAYLIGHT ? zone.DaylightBias : 0);  // minutes east of UTC
  std::snprintf(text, sizeof text, "%c%02ld:%02ld", bias < 0 ? '-' : '+', (bias < 0 ? -bias : bias) / 60,
                (bias < 0 ? -bias : bias) % 60);
  return result + text;
}

}  // namespace

std::string computer_name() {
  char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = sizeof name;
  return GetComputerNameA(name, &size) ? name : "";
}

std::string computer_user_name() {
  char name[257] = {};
  DWORD size = sizeof name;
  return GetUserNameA(name, &size) ? name : "";
}

std::string local_time_text() { return now_text(true, "%04u-%02u-%02uT%02u:%02u:%02u"); }

std::string local_date_text() { return now_text(false, "%04u-%02u-%02u"); }

std::string new_journal_name() {
  // Gives job-YYYYMMDD-hhmmss-<pid>.journal; the process id keeps two programs started in the same
  // second apart.
  return "job-" + now_text(false, "%04u%02u%02u-%02u%02u%02u") + "-" + std::to_string(GetCurrentProcessId()) + ".journal";
}

bool make_folders(const std::string& folder, std::string& error) {
  // Starting at 3 skips the drive root "C:\"; each separator ends a prefix to create, and at ==
  // size creates the whole path, so "C:\a\b" makes "C:\a" then "C:\a\b".
  for (size_t at = 3; at <= folder.size(); ++at) {
    if (at < folder.size() && folder[at] != '\\' && folder[at] != '/') continue;
    const std::string part = folder.substr(0, at);
    if (!CreateDirectoryA(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
      error = "the folder " + part + " cannot be made (Windows error " + std::to_string(GetLastError()) + ")";
      return false;
    }
  }
  // CreateDirectoryA also reports ERROR_ALREADY_EXISTS for a file of that name, so the final path
  // is checked to be a folder.
  const DWORD attributes = GetFileAttributesA(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    error = folder + " is not a folder";
    return false;
  }
  return true;
}
