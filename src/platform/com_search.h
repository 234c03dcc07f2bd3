// The COM port search of the window's "Search COM" and of "kelvaro-cli ports": which of the
// ports COM1 ... COM100 are there to be opened, with their device and what it is.
#pragma once

#include <string>
#include <vector>

struct PresentPort {
  std::string item;         // "COM  7"
  std::string device;       // "/dev/ttyUSB0", the device behind the port's name
  std::string description;  // maker, product and stable name; "pseudo-terminal"; or empty
  bool busy = false;        // another program holds it
};

// Port `item` ("COM  3") when it is there to be opened (free or held by another program);
// false when it names no device, or one that is absent or has no UART behind it.
bool present_com_port(const std::string& item, const std::string& ports_dir, PresentPort& port);

// Every port COM1 ... COM100 that is there, in order.
std::vector<PresentPort> present_com_ports(const std::string& ports_dir);
