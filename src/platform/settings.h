// Settings of the build or installation. The build gives the defaults; an environment
// variable of the same name overrides each one for an installation or a test.
#pragma once

#include <string>

namespace settings {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

std::string service_access_code();  // KELVARO_SERVICE_CODE
std::string vendor_url();           // KELVARO_VENDOR_URL
std::string stick_serial_prefix();  // KELVARO_STICK_PREFIX
std::string data_dir();             // KELVARO_DATA_DIR: all-users data folder (Windows: the common
                                    // application data folder, C:\ProgramData)
std::string config_dir();           // <data dir>/Pellorin/Kelvaro
std::string config_file_path();     // <config dir>/Kelvaro.ini
std::string ports_dir();            // KELVARO_PORTS_DIR, default $HOME/.local/share/kelvaro/ports
std::string stick_location();       // KELVARO_STICK, e.g. "sim:/path/to/socket"; empty: real sticks
std::string lock_dir();             // KELVARO_LOCK_DIR: serial port lock files, default /run/lock
std::string jobs_dir();             // KELVARO_JOBS_DIR: the window's job records, one per job; the
                                    // user's own data folder: $XDG_DATA_HOME/kelvaro/jobs (default
                                    // ~/.local/share/kelvaro/jobs), on Windows %APPDATA%\Pellorin\Kelvaro\jobs

// The login-store key as 32 hexadecimal digits, from KELVARO_LOGINKEY or the file
// "loginkey" in the configuration folder. Empty when the installation supplies none.
std::string login_key();

// The environment variable `name`, or `fallback` when it is unset or empty.
std::string from_env(const char* name, const std::string& fallback);

}  // namespace settings
