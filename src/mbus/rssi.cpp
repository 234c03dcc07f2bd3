#include "mbus/mbus_frame.h"

int convert_RSSI(uint8_t raw) {
  const int signed_value = raw >= 128 ? raw - 256 : raw;
  return signed_value / 2 - 74;  // C++ division truncates toward zero
}
