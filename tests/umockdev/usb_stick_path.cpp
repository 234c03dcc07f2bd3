/*
 * Offers one stick path, "EmulatedUsbChip", which selects the libftdi1 back end and puts an
 * emulated FTDI chip in front of the simulator's stick socket. The returned pointer keeps the
 * testbed and chip alive.
 */
#include <cstdlib>

#include "emulated_ftdi_chip.h"
#include "stick_paths.h"

namespace {

// The testbed is declared first, so it is built before the chip that refers to it and destroyed
// after it.
struct UsbStick {
  UsbTestbed testbed;
  EmulatedFtdiChip chip;
  explicit UsbStick(const std::string& stick_socket)
      : chip(testbed, 1, simulator_stick_serial(stick_socket), stick_socket) {}
};

}  // namespace

std::vector<StickPath> stick_paths() {
  return {{"EmulatedUsbChip", [](const std::string& stick_socket) {
             unsetenv("KELVARO_STICK");  // the libftdi1 back end
             return std::static_pointer_cast<void>(std::make_shared<UsbStick>(stick_socket));
           }}};
}
