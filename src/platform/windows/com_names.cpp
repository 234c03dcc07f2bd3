/*
 * Maps between COM port names and Windows device paths. com_device_path builds the \\.\COMn form
 * from com_port_number. com_port_for_device goes the other way: it upper-cases the input and
 * strips that prefix before serial_device_problem judges it. The unnamed string parameters are
 * ignored here.
 */
#include "platform/com_names.h"

#include <cctype>

#include "platform/serial_device.h"

namespace {

constexpr char kDevicePrefix[] = "\\\\.\\";

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

// \\.\COMn reaches every port, also COM10 and above, which the plain name does not.
std::string com_device_path(const std::string& port_name, const std::string&) {
  const int n = com_port_number(port_name);
  return n == 0 ? std::string() : kDevicePrefix + std::string("COM") + std::to_string(n);
}

int com_port_for_device(const std::string& device, const std::string&, std::string* error) {
  std::string name = upper(device);
  // sizeof kDevicePrefix - 1 is the prefix without its terminating zero; after upper(), "\\.\com3"
  // becomes COM3.
  if (name.compare(0, sizeof kDevicePrefix - 1, kDevicePrefix) == 0) name.erase(0, sizeof kDevicePrefix - 1);
  const std::string problem = serial_device_problem(name);
  if (!problem.empty()) {
    *error = "'" + device + "' is no serial port: " + problem + ".\nGive a COM port, e.g. COM3.";
    return 0;
  }
  return com_port_number(name);
}
