#include "platform/settings.h"

#include <shlobj.h>
#include <windows.h>

namespace settings {
namespace {

// C:\ProgramData on the Windows versions of today.
std::string common_app_data() {
  char folder[MAX_PATH];
  if (SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder) != S_OK) return "C:\\ProgramData";
  return folder;
}

// The user's own roaming application data folder (C:\Users\NAME\AppData\Roaming).
std::string user_app_data() {
  char folder[MAX_PATH];
  if (SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder) != S_OK) return ".";
  return folder;
}

}  // namespace

std::string data_dir() { return from_env("KELVARO_DATA_DIR", common_app_data()); }

std::string jobs_dir() { return from_env("KELVARO_JOBS_DIR", user_app_data() + "\\Pellorin\\Kelvaro\\jobs"); }

// Windows names its ports COMn itself: there are no links to make, and no lock files either
// (an open COM port is exclusive).
std::string ports_dir() { return {}; }
std::string lock_dir() { return {}; }

}  // namespace settings
