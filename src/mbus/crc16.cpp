/*
 * Computes two 16-bit CRCs bit by bit. The wireless M-Bus CRC shifts most significant bit first
 * through 0x3D65, starting at 0 and complemented at the end. The firmware image CRC shifts least
 * significant bit first through the reflected 0xA001. The unrolled variants feed the same bits in
 * the same order as the looped ones. The check functions compare with a 32-bit expected value, so
 * a value above 0xFFFF never matches.
 */
#include "mbus/crc16.h"

namespace {

constexpr uint16_t kWmbusPolynomial = 0x3D65;
constexpr uint16_t kFirmwarePolynomialReflected = 0xA001;

// One bit of the wireless M-Bus CRC: bit 7 of byte is the next input bit.
inline uint16_t wmbus_bit(uint16_t crc, uint8_t byte) {
  // The CRC's top bit is compared with the next input bit; when they differ, the polynomial is
  // added after the shift.
  const bool differ = ((crc >> 15) ^ (byte >> 7)) & 1;
  crc = static_cast<uint16_t>(crc << 1);
  return differ ? static_cast<uint16_t>(crc ^ kWmbusPolynomial) : crc;
}

}  // namespace

uint16_t crc16_calcCRC(uint8_t byte, uint16_t crc) {
  for (int bit = 0; bit < 8; ++bit) {
    crc = wmbus_bit(crc, byte);
    // Shifting left brings the next lower bit into bit 7 for the following step.
    byte = static_cast<uint8_t>(byte << 1);
  }
  return crc;
}

uint16_t crc16_doCRC(const uint8_t* data, uint8_t length) {
  uint16_t crc = 0;
  for (unsigned i = 0; i < length; ++i) crc = crc16_calcCRC(data[i], crc);
  return static_cast<uint16_t>(~crc);
}

uint16_t crc16_doCRC_unrolled(const uint8_t* data, uint8_t length) {
  uint16_t crc = 0;
  for (unsigned i = 0; i < length; ++i) {
    const uint8_t b = data[i];
    crc = wmbus_bit(crc, b);
    crc = wmbus_bit(crc, static_cast<uint8_t>(b << 1));
    crc = wmbus_bit(crc, static_cast<uint8_t>(b << 2));
    crc = wmbus_bit(crc, static_cast<uint8_t>(b << 3));
    crc = wmbus_bit(crc, static_cast<uint8_t>(b << 4));
    crc = wmbus_bit(crc, static_cast<uint8_t>(b << 5));
    crc = wmbus_bit(crc, static_cast<uint8_t>(b << 6));
    crc = wmbus_bit(crc, static_cast<uint8_t>(b << 7));
  }
  return static_cast<uint16_t>(~crc);
}

bool crc16_checkmessageCRC(const uint8_t* data, uint8_t length, uint32_t expected) {
  return crc16_doCRC(data, length) == expected;
}

bool crc16_checkmessageCRC_unrolled(const uint8_t* data, uint8_t length, uint32_t expected) {
  return crc16_doCRC_unrolled(data, length) == expected;
}

uint16_t crc16_calcALT(uint8_t byte, uint16_t crc) {
  for (int bit = 0; bit < 8; ++bit) {
    // Compares the low bits of crc and byte, so each byte is consumed from bit 0 upward.
    const bool differ = (crc ^ byte) & 1;
    crc = static_cast<uint16_t>(crc >> 1);
    if (differ) crc ^= kFirmwarePolynomialReflected;
    byte = static_cast<uint8_t>(byte >> 1);
  }
  return crc;
}
