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

}  // namespace

std::string data_dir() { return from_env("KELVARO_DATA_DIR", common_app_data()); }

// Windows names its ports COMn itself: there are no links to make, and no lock files either
// (an open COM port is exclusive).
std::string ports_dir() { return {}; }
std::string lock_dir() { return {}; }

}  // namespace settings
