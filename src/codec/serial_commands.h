// Production commands to the dongle: the hardware and serial numbers of the dongle and of a
// meter's radio part, and the dongle's version reply. No window code here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr unsigned SERIAL_NUMBER_LENGTH = 8;
constexpr unsigned DONGLE_VERSION_LENGTH = 23;

// The two numbers as command data (hardware number first, their character codes), or the
// "Wrong length" message when either is not exactly 8 characters long.
struct SerialNumbers {
  std::vector<uint8_t> data;
  std::string error;  // empty when the numbers are fine
};
SerialNumbers serial_number_data(const std::string& hardware_no, const std::string& serial_no);

// "ABC-1.23-4-12345678-87654321" of the dongle's version reply: type (3), version major (1) and
// minor (2), hardware version (1), hardware number (8), serial number (8). A reply of fewer
// than 23 bytes shows what it holds.
std::string dongle_version_text(const uint8_t* data, int length);
