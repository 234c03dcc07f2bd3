// The address block of a device (identification number, manufacturer, version, device
// type) as typed in the tabs' four address fields and as carried in records.
#pragma once

#include <cstdint>
#include <string>

struct AddressBlock {
  uint32_t id = 0;
  uint16_t manufacturer = 0;
  uint8_t version = 0;
  uint8_t media = 0;
};

struct AddressTexts {
  std::string manufacturer;  // "0x2324:HYD"
  std::string id;            // "12345678"
  std::string version;       // "01"
  std::string media;         // "0x07:Water"
};

enum class AddressError { None, Manufacturer, Media };

// Reads the fields by position: manufacturer hex digits 2..5, id digits 0..7, version 0..1,
// media 2..3; characters missing at the end count as 0. Manufacturer and media must begin
// with "0x" (checked in that order).
AddressError parse_address_texts(const AddressTexts& texts, AddressBlock& block);

// 8 bytes in wired order (id, manufacturer, version, type) or radio order (manufacturer, id,
// version, type); numbers least significant byte first.
void put_wired_order(uint8_t* p, const AddressBlock& block);
void put_radio_order(uint8_t* p, const AddressBlock& block);

// Texts of the address fields from the separate pieces as records carry them.
AddressTexts address_texts(const uint8_t* manufacturer, const uint8_t* id, uint8_t version, uint8_t media);

// Index of the first of the (up to 4) slot addresses equal to address, or -1.
int slot_of_address(const uint8_t* slot_addresses, int slots, uint8_t address);

// A text read as a decimal number the way the tabs do: leading digits, none give 0.
unsigned long decimal_of_text(const char* text);
