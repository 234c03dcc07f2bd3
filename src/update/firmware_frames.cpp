/*
 * Builds the data of the firmware download frames. Each begins with six bytes: kCi, the
 * manufacturer marker, the firmware command, the step (start, code or finalize) and a 16-bit value
 * sent high byte first. The start and code steps append more bytes to that, and the image's CRC is
 * the finalize step's value.
 */
#include "update/firmware_frames.h"

#include "mbus/crc16.h"

namespace {

constexpr uint8_t kCi = 0x51;
constexpr uint8_t kManufacturerMarker = 0x0F;
constexpr uint8_t kFirmwareCommand = 0x11;
enum : uint8_t { kStart = 0x00, kFinalize = 0x01, kCode = 0x03 };

// A value 0x1234 goes out as 0x12, then 0x34.
std::vector<uint8_t> command(uint8_t step, uint16_t value) {
  return {kCi, kManufacturerMarker, kFirmwareCommand, step, static_cast<uint8_t>(value >> 8),
          static_cast<uint8_t>(value & 0xFF)};
}

}  // namespace

std::vector<uint8_t> firmware_start_data(uint16_t image_size) {
  std::vector<uint8_t> data = command(kStart, image_size);
  data.push_back(0x00);
  data.push_back(static_cast<uint8_t>(kFirmwareChunkSize));
  return data;
}

std::vector<uint8_t> firmware_chunk_data(uint16_t offset, const uint8_t* bytes, std::size_t count) {
  std::vector<uint8_t> data = command(kCode, offset);
  data.insert(data.end(), bytes, bytes + count);
  return data;
}

std::vector<uint8_t> firmware_finalize_data(uint16_t image_crc) { return command(kFinalize, image_crc); }

uint16_t firmware_image_crc(const std::vector<uint8_t>& image) {
  // An empty image gives the start value 0xFFFF.
  uint16_t crc = 0xFFFF;
  for (uint8_t byte : image) crc = crc16_calcALT(byte, crc);
  return crc;
}
