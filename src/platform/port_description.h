// What a serial device is, in the words Linux gives it: the USB adapter's maker and product
// from sysfs and its stable name in /dev/serial/by-id.
#pragma once

#include <string>

// "FTDI FT232R USB UART (usb-FTDI_FT232R_USB_UART_A10K1234-if00-port0)" for an FTDI adapter,
// "pseudo-terminal" for a pty, empty when nothing is known. The folders are parameters so
// a test can stand in for them.
std::string port_description(const std::string& device, const std::string& sys_dir = "/sys",
                             const std::string& by_id_dir = "/dev/serial/by-id");
