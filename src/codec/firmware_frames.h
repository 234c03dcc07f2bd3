// The data of the firmware download frames (CI field first; numbers most significant byte
// first) and the image CRC. Each frame goes to the dongle as an unencrypted long frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr uint8_t kFirmwareAddress = 0xFB;
constexpr uint8_t kFirmwareControl = 0x53;
constexpr uint8_t kRestartPollControl = 0x5B;  // REQ_UD2
constexpr uint32_t kFirmwareChunkSize = 192;
// Sizes and offsets travel as 16-bit numbers.
constexpr std::size_t kFirmwareMaxImageSize = 65535;

// 51 0F 11 00, the image size, 00 C0 (the chunk size).
std::vector<uint8_t> firmware_start_data(uint16_t image_size);

// 51 0F 11 03, the chunk's offset in the image, then its `count` bytes (1 to 192).
std::vector<uint8_t> firmware_chunk_data(uint16_t offset, const uint8_t* bytes, std::size_t count);

// 51 0F 11 01 and the image CRC.
std::vector<uint8_t> firmware_finalize_data(uint16_t image_crc);

// CRC-16/MODBUS of the whole image: crc16_calcALT from 0xFFFF, no final XOR.
uint16_t firmware_image_crc(const std::vector<uint8_t>& image);
