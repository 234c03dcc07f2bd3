// EEPROM read-out: the address of a 128-byte page and the dump text of a reply.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

constexpr int EEPROM_PAGE_SIZE = 128;
constexpr int EEPROM_REPLY_SIZE = 2 + EEPROM_PAGE_SIZE;  // address, then the page

// Page number text (decimal) times 128, kept in 16 bits.
uint16_t eeprom_page_address(const char* page_text);

// "\n" then eight lines "0x%04X: " and sixteen "%02X " each; nothing when size is below
// the address and the 128 bytes.
std::optional<std::string> eeprom_dump_text(const uint8_t* data, int size);
