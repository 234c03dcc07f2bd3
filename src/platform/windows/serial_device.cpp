#include "platform/serial_device.h"

#include "platform/com_names.h"
#include "platform/serial_port.h"

std::string serial_device_problem(const std::string& device) {
  const std::string name = device.compare(0, 4, "\\\\.\\") == 0 ? device.substr(4) : device;
  if (com_port_number(name) == 0) return "it is not a COM port (COM1 to COM100)";
  // A port held by another program is there all the same: Connect names that cause.
  if (serial_port_state(com_device_path(name, "").c_str()) == SerialPortState::Absent) return "it does not exist";
  return {};
}
