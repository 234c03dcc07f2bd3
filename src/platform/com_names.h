// COM port names. The list shows "COM  1" ... "COM100". On Windows COM n is the device
// \\.\COMn. On Linux COM n is the device that a link named COMn in the ports folder points
// to, else COM1-32 are /dev/ttyS0-31, COM33-64 /dev/ttyUSB0-31 and COM65-96 /dev/ttyACM0-31
// (COM97-100 exist only as links).
#pragma once

#include <cstddef>
#include <string>

inline constexpr int kFirstComPort = 1;
inline constexpr int kLastComPort = 100;

// The list item of port n, always six characters: "COM  1", "COM 12", "COM100".
std::string com_item_text(int n);

// The port name of a list item: its text without spaces ("COM  3" -> "COM3").
std::string com_port_name(const std::string& item);

// The number of the port name "COMn" in any case ("com12" too), 1 to 100; 0 when the name is
// no such port.
int com_port_number(const std::string& port_name);

// Device path of the port name "COMn" under `ports_dir`; empty when the name maps to none.
std::string com_device_path(const std::string& port_name, const std::string& ports_dir);

// The entry of a port in the COM list: its item, the device and what it is, marked when
// another program holds it, cut to fit the Main tab:
// "COM 33  /dev/ttyUSB0  FTDI FT232R USB UART (usb-FTDI_FT232R_USB_UART_A1-if00-port0)".
std::string com_list_entry(const std::string& item, const std::string& device, const std::string& description,
                           bool busy);
inline constexpr size_t kMaxComEntryChars = 72;

// The item ("COM 33") at the start of a list entry.
std::string com_item_of_entry(const std::string& entry);

// The COM port that `device` gets for a run of "kelvaro --port": a link COM97 ... COM100 in
// `ports_dir` (made when missing) that points to it; one that already does is used again.
// 0 with *error set, and no link made, when the device is no serial device (the reason and
// the remedy) or no number is free.
int com_port_for_device(const std::string& device, const std::string& ports_dir, std::string* error);
