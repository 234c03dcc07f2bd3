#include "platform/serial_device.h"

#include <windows.h>

#include "platform/com_names.h"

std::string serial_device_problem(const std::string& device) {
  const std::string name = device.compare(0, 4, "\\\\.\\") == 0 ? device.substr(4) : device;
  if (com_port_number(name) == 0) return "it is not a COM port (COM1 to COM100)";
  char target[512];
  if (QueryDosDeviceA(name.c_str(), target, sizeof target) == 0) return "it does not exist";
  return {};
}
