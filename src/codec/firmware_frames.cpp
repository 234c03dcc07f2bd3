/*
 * Builds the data of the three firmware download steps: start with the image size, code chunks at
 * their offsets, and finalize with the image CRC. Each step shares the six-byte head that
 * command() writes. firmware_image_crc computes the value finalize carries; sending start, then
 * the chunks, then finalize is left to the caller.
 */
#include "codec/firmware_frames.h"

#include <algorithm>

#include "mbus/crc16.h"

namespace {

constexpr uint8_t kCi = 0x51;
constexpr uint8_t kManufacturerMarker = 0x0F;
constexpr uint8_t kFirmwareCommand = 0x11;
enum : uint8_t { kStart = 0x00, kFinalize = 0x01, kCode = 0x03 };

// The command's six bytes, then `tail`.
std::vector<uint8_t> command(uint8_t step, uint16_t value, const uint8_t* tail = nullptr, std::size_t tail_size = 0) {
  // The 16-bit value goes most significant byte first, so 0x1234 becomes 12 34.
  const uint8_t head[] = {kCi, kManufacturerMarker, kFirmwareCommand, step, static_cast<uint8_t>(value >> 8),
                          static_cast<uint8_t>(value & 0xFF)};
  std::vector<uint8_t> data(sizeof head + tail_size);
  std::copy(std::begin(head), std::end(head), data.begin());
  // With the default null tail and size 0 nothing is copied, which is how finalize gets just the
  // head.
  std::copy_n(tail, tail_size, data.begin() + sizeof head);
  return data;
}

}  // namespace

std::vector<uint8_t> firmware_start_data(uint16_t image_size) {
  // The chunk size travels as two bytes, 00 C0 for 192; the cast keeps only its low byte.
  const uint8_t chunk_size[] = {0x00, static_cast<uint8_t>(kFirmwareChunkSize)};
  return command(kStart, image_size, chunk_size, sizeof chunk_size);
}

std::vector<uint8_t> firmware_chunk_data(uint16_t offset, const uint8_t* bytes, std::size_t count) {
  return command(kCode, offset, bytes, count);
}

std::vector<uint8_t> firmware_finalize_data(uint16_t image_crc) { return command(kFinalize, image_crc); }

uint16_t firmware_image_crc(const std::vector<uint8_t>& image) {
  uint16_t crc = 0xFFFF;
  for (uint8_t byte : image) crc = crc16_calcALT(byte, crc);
  return crc;
}
