// Settings of the build or installation. The build gives the defaults; an environment
// variable of the same name overrides each one for an installation or a test.
#pragma once

#include <string>

namespace settings {

std::string service_access_code();  // KELVARO_SERVICE_CODE
std::string vendor_url();           // KELVARO_VENDOR_URL
std::string stick_serial_prefix();  // KELVARO_STICK_PREFIX
std::string data_dir();             // KELVARO_DATA_DIR: all-users data folder
std::string config_dir();           // <data dir>/Pellorin/Kelvaro
std::string config_file_path();     // <config dir>/Kelvaro.ini
std::string ports_dir();            // KELVARO_PORTS_DIR, default $HOME/.local/share/kelvaro/ports
std::string stick_location();       // KELVARO_STICK, e.g. "sim:/path/to/socket"; empty: real sticks
std::string lock_dir();             // KELVARO_LOCK_DIR: serial port lock files, default /run/lock

// The login-store key as 32 hexadecimal digits, from KELVARO_LOGINKEY or the file
// "loginkey" in the configuration folder. Empty when the installation supplies none.
std::string login_key();

}  // namespace settings
