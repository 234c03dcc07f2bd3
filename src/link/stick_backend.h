// What each stick back end provides behind the driver interface of ftd2xx.h.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "link/ftd2xx.h"

// One opened stick; each call reports its outcome as an FT_STATUS, as the ftd2xx driver calls do.
class StickDevice {
 public:
  virtual ~StickDevice() = default;
  virtual FT_STATUS setBaudRate(DWORD baud_rate) = 0;
  virtual FT_STATUS setDataCharacteristics(UCHAR word_length, UCHAR stop_bits, UCHAR parity) = 0;
  virtual FT_STATUS write(const uint8_t* data, DWORD len, DWORD* written) = 0;
  virtual FT_STATUS queuedBytes(DWORD* count) = 0;  // received and not yet read
  virtual FT_STATUS read(uint8_t* buffer, DWORD max, DWORD* returned) = 0;
};

// Lists the sticks present by serial number and opens one of them; the caller owns the returned
// device.
class StickBackend {
 public:
  virtual ~StickBackend() = default;
  virtual std::vector<std::string> serialNumbers() = 0;
  virtual std::unique_ptr<StickDevice> open(const std::string& serial_number) = 0;
};

std::unique_ptr<StickBackend> make_ftdi_backend();
// Back end that reaches a simulated stick over the Unix socket at socket_path instead of USB.
std::unique_ptr<StickBackend> make_virtual_stick_backend(const std::string& socket_path);
