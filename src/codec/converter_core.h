// The Convert tab's arithmetic on typed hexadecimal data: input cleaning, capacity limits and
// the texts shown in the output area. No widgets here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One run handles the input as one block: AES output stays within 512 characters, and the
// CRC-16 and the checksum take an 8-bit length.
constexpr std::size_t kConverterAesCapacity = 160;
constexpr std::size_t kConverterSumCapacity = 255;

// Removes every line feed, then every carriage return, then every "0x", then every space.
std::string clean_converter_input(std::string text);

// Number of bytes the cleaned text stands for (a last odd digit is ignored).
inline std::size_t converter_byte_count(const std::string& cleaned) { return cleaned.size() / 2; }

// The cleaned text as bytes; characters that are not hexadecimal digits count as 0.
std::vector<uint8_t> converter_bytes(const std::string& cleaned);

// "%02X " per byte, a line feed after every 32nd byte.
std::string format_aes_output(const std::vector<uint8_t>& bytes);

std::string format_crc16(uint16_t crc);       // "0x%04X"
std::string format_checksum(uint8_t checksum);  // "0x%02X"

// The refusal text for a cleaned input holding a character that is not a hexadecimal digit,
// or empty when every character is one.
std::string converter_hex_error(const std::string& cleaned);

// The refusal text for AES input that is not whole 16-byte blocks, or empty.
std::string converter_block_error(std::size_t byte_count);

// The refusal text for input beyond `capacity` bytes, or empty when the input fits.
std::string converter_capacity_error(std::size_t byte_count, std::size_t capacity, const char* what);
