/*
 * Finds the friendly name of a COM port by walking the present devices of the Ports class through
 * SetupAPI. For each device it reads the PortName value from the device's registry key, compares
 * it with the port, and on a match takes the SPDRP_FRIENDLYNAME property. An unknown port or any
 * failing call gives an empty string.
 */
#include "platform/port_description.h"

// clang-format off
#include <windows.h>
#include <initguid.h>
#include <devguid.h>
#include <setupapi.h>
// clang-format on

namespace {

std::string registry_text(HKEY key, const char* value) {
  char text[256];
  // One byte is held back so that a value filling the buffer still has room for the zero written
  // below; a value that is not REG_SZ gives an empty string.
  DWORD size = sizeof text - 1, type = 0;
  if (RegQueryValueExA(key, value, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) != ERROR_SUCCESS ||
      type != REG_SZ)
    return {};
  text[size] = '\0';
  return text;
}

}  // namespace

// The friendly name Device Manager shows for the port, "USB Serial Port (COM5)", found by its
// PortName among the present devices of the Ports class.
std::string port_description(const std::string& device, const std::string&, const std::string&) {
  // Only the part after the last backslash is compared, so "\\.\COM5" and "COM5" both match
  // PortName "COM5", case ignored.
  const size_t name_start = device.rfind('\\');
  const std::string port = name_start == std::string::npos ? device : device.substr(name_start + 1);
  HDEVINFO devices = SetupDiGetClassDevsA(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
  if (devices == INVALID_HANDLE_VALUE) return {};
  std::string description;
  SP_DEVINFO_DATA info{};
  info.cbSize = sizeof info;
  // Stops at the first port whose friendly name was read, or when enumeration runs out; a matching
  // port without a friendly name leaves the search going.
  for (DWORD i = 0; description.empty() && SetupDiEnumDeviceInfo(devices, i, &info); ++i) {
    HKEY key = SetupDiOpenDevRegKey(devices, &info, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE) continue;
    const bool ours = _stricmp(registry_text(key, "PortName").c_str(), port.c_str()) == 0;
    RegCloseKey(key);
    if (!ours) continue;
    char name[256];
    DWORD type = 0;
    if (SetupDiGetDeviceRegistryPropertyA(devices, &info, SPDRP_FRIENDLYNAME, &type, reinterpret_cast<BYTE*>(name),
                                          sizeof name, nullptr))
      description = name;
  }
  SetupDiDestroyDeviceInfoList(devices);
  return description;
}
