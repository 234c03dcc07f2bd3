// What each stick back end provides behind the driver interface of ftd2xx.h.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ftd2xx.h"
#include "platform/stick_problem.h"

class StickDevice {
 public:
  virtual ~StickDevice() = default;
  virtual FT_STATUS setBaudRate(DWORD baud_rate) = 0;
  virtual FT_STATUS setDataCharacteristics(UCHAR word_length, UCHAR stop_bits, UCHAR parity) = 0;
  virtual FT_STATUS write(const uint8_t* data, DWORD len, DWORD* written) = 0;
  // Received and not yet read; FT_DEVICE_NOT_FOUND once the stick has gone.
  virtual FT_STATUS queuedBytes(DWORD* count) = 0;
  virtual FT_STATUS read(uint8_t* buffer, DWORD max, DWORD* returned) = 0;
};

class StickBackend {
 public:
  virtual ~StickBackend() = default;
  // The serial numbers of the attached sticks; an empty one for a device whose serial
  // number could not be read, with the reason in *unreadable.
  virtual std::vector<std::string> serialNumbers(StickProblem* unreadable) = 0;
  // Null when the stick did not open, with the reason in *problem.
  virtual std::unique_ptr<StickDevice> open(const std::string& serial_number, StickProblem* problem) = 0;
};

std::unique_ptr<StickBackend> make_ftdi_backend();
std::unique_ptr<StickBackend> make_virtual_stick_backend(const std::string& socket_path);
