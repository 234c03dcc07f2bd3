// Wireless M-Bus telegrams of meters, as receivers log them (from the L field, without CRCs)
// and as the stick's listening log delivers them, and whether a key decrypts one (security
// mode 5 of EN 13757-7: AES-128-CBC, the IV from the address and the access number).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "codec/address_block.h"

struct RadioTelegram {
  AddressBlock address;  // the meter's: the long header's when there is one, else the link layer's
  uint8_t c_field = 0;
  uint8_t access_number = 0;
  uint16_t config_word = 0;      // mode in bits 8-12, encrypted blocks in bits 4-7
  std::vector<uint8_t> payload;  // everything after the configuration word
};

// A telegram from its L field on. False with `problem` (what is wrong with it) when it is not
// one, its length does not match its L field, or it has no header with a configuration word
// (CI 0x7A or 0x5A short, 0x72 or 0x5B long).
bool parse_radio_telegram(const uint8_t* bytes, size_t size, RadioTelegram& telegram, std::string& problem);

// A frame of the stick's listening log (code 0x16 at position 20): the overheard telegram and
// its signal strength. False when the frame is not one.
bool parse_logged_telegram(const uint8_t* frame, size_t size, RadioTelegram& telegram, int& rssi_dbm);

enum class KeyFit {
  Fits,          // the first decrypted block starts with 2F 2F
  DoesNotFit,
  NotEncrypted,  // security mode 0
  Unchecked,     // another mode, or the blocks are not there: see `problem`
};

uint8_t security_mode(const RadioTelegram& telegram);
int encrypted_blocks(const RadioTelegram& telegram);

// The IV of mode 5: manufacturer (2), identification number (4), version, device type, then
// the access number eight times.
std::array<uint8_t, 16> mode5_iv(const RadioTelegram& telegram);

// Whether `key` decrypts the telegram. Never says anything of the key itself.
KeyFit mode5_key_fits(const RadioTelegram& telegram, const std::array<uint8_t, 16>& key, std::string& problem);
