/*
 * Reads one heard telegram from the stick's listening-log frame: the sender's manufacturer,
 * identification number, version and media, the C field and the RSSI byte, each from a fixed
 * position. No length is checked, so the frame must be a whole one.
 */
#include "codec/logged_telegram.h"

#include "mbus/mbus_frame.h"

namespace {
// Positions in the stick's frame: the heard sender's link header, then the stick's own bytes.
constexpr int kManufacturerPos = 7;
constexpr int kIdPos = 9;
constexpr int kVersionPos = 13;
constexpr int kMediaPos = 14;
constexpr int kRssiPos = 21;
constexpr int kCFieldPos = 22;
}  // namespace

HeardTelegram logged_telegram(const uint8_t* frame) {
  HeardTelegram heard;
  // Two bytes, low first: 0x2D then 0x2C give 0x2C2D.
  heard.address.manufacturer = static_cast<uint16_t>(frame[kManufacturerPos] | frame[kManufacturerPos + 1] << 8);
  heard.address.id = static_cast<uint32_t>(frame[kIdPos]) | static_cast<uint32_t>(frame[kIdPos + 1]) << 8 |
                     static_cast<uint32_t>(frame[kIdPos + 2]) << 16 | static_cast<uint32_t>(frame[kIdPos + 3]) << 24;
  heard.address.version = frame[kVersionPos];
  heard.address.media = frame[kMediaPos];
  heard.c_field = frame[kCFieldPos];
  heard.rssi_dbm = convert_RSSI(frame[kRssiPos]);
  return heard;
}
