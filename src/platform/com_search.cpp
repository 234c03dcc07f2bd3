/*
 * Finds which COM ports can be opened. Each item's name is mapped to a device path, and the path
 * is probed with serial_port_state. A port is kept only when it is free or held by another
 * program, and is then filled with its resolved device and description.
 */
#include "platform/com_search.h"

#include "platform/com_names.h"
#include "platform/port_description.h"
#include "platform/real_path.h"
#include "platform/serial_port.h"

bool present_com_port(const std::string& item, const std::string& ports_dir, PresentPort& port) {
  const std::string path = com_device_path(com_port_name(item), ports_dir);
  if (path.empty()) return false;
  const SerialPortState state = serial_port_state(path.c_str());
  // In any other state `port` is returned untouched, so a caller may reuse one object across
  // items.
  if (state != SerialPortState::Free && state != SerialPortState::Busy) return false;
  port.item = item;
  port.device = device_behind(path);
  port.description = port_description(port.device);
  port.busy = state == SerialPortState::Busy;
  return true;
}

std::vector<PresentPort> present_com_ports(const std::string& ports_dir) {
  std::vector<PresentPort> ports;
  for (int n = kFirstComPort; n <= kLastComPort; ++n) {
    PresentPort port;
    if (present_com_port(com_item_text(n), ports_dir, port)) ports.push_back(port);
  }
  return ports;
}
