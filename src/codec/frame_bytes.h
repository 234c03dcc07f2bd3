// M-Bus frames as byte vectors, built without the shared parser buffer.
#pragma once

#include <cstdint>
#include <vector>

// 68 L L 68 C A <data> CS 16; data starts with the CI field and holds at most 253 bytes.
std::vector<uint8_t> long_frame_bytes(uint8_t address, uint8_t control, const std::vector<uint8_t>& data);
// 10 C A CS 16.
std::vector<uint8_t> short_frame_bytes(uint8_t address, uint8_t control);
