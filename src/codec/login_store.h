// The user login store: the records after the "Users:" line of the configuration file text.
//
// A record is "%04x" of its own length (these 4 digits, the text and the final line feed), the
// user name, ";", the encrypted password block (32 hex digits), ";", the dongle data (66 hex
// digits), one line per complete meter slot ("\n" and 214 hex digits) and a line feed.
// Passwords and keys are AES-128 encrypted under the installation's login-store key.
#pragma once

#include "codec/address_block.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The line that starts the store; the records follow it.
inline constexpr char kUsersMarker[] = "Users:";
constexpr std::size_t kDongleRecordSize = 33;
constexpr std::size_t kMeterRecordSize = 107;
constexpr std::size_t kPasswordLength = 6;
// The configuration file is read back line by line: a record's first line may hold 255
// characters.
constexpr std::size_t kMaxUserNameLength = 255 - (4 + 1 + 32 + 1 + 2 * kDongleRecordSize);
// Where the keys are in the decoded records.
constexpr std::size_t kDongleRecordKey = 17;
constexpr std::size_t kMeterRecordIek = 25;
constexpr std::size_t kMeterRecordKey = 41;

struct DongleTexts {
  AddressTexts address;
  std::string options, key;
};

struct MeterTexts {
  AddressTexts address;
  std::string options, install_state, mbus_address, t1, t2, iek, key;
};

// Manufacturer at least 6 characters, Id No exactly 8, Ver. exactly 2, Media at least 4.
bool address_complete(const AddressTexts& address);

// True when `key` is 32 hexadecimal digits.
bool login_key_valid(const std::string& key);

// The record's pieces as stored text.
std::string password_block_text(const std::string& password, const std::string& loginkey);
std::string dongle_data_text(const DongleTexts& dongle, const std::string& loginkey);
std::string meter_line_text(int slot, const MeterTexts& meter, const std::string& loginkey);
std::string build_record(const std::string& user, const std::string& password_block,
                         const std::string& dongle_data, const std::vector<std::string>& meter_lines);

// Position of the first record of `user` after "Users:" (its length digits), or npos.
std::size_t find_record(const std::string& text, const std::string& user);

struct StoredRecord {
  std::size_t start = 0;
  std::size_t end = 0;  // one past its final line feed
  std::string password_block;            // 32 hex digits
  std::string dongle_data;               // 66 hex digits
  std::vector<std::string> meter_lines;  // 214 hex digits each
};

// Reads the record of `user` at `start` by its layout. False when the text there does not
// have the layout of a record or when its length digits (upper- or lower-case) do not give
// exactly its length: such a record is neither used nor cut out.
bool read_record(const std::string& text, std::size_t start, const std::string& user, StoredRecord& record);

// True when the decrypted password block begins with the first 6 characters of `typed`.
bool password_matches(const std::string& password_block, const std::string& typed, const std::string& loginkey);

// Whether a stored key (32 hex digits, encrypted) is one the profile does not hold: stored
// from a field that showed it masked (sixteen '*' bytes once decrypted) or from one that held
// no key (32 "F" fillers).
bool stored_key_missing(const std::string& key_digits, const std::string& loginkey);
// The 32 digits of the key at `key_offset` (kDongleRecordKey, ...) of a stored record's digits.
std::string stored_key_digits(const std::string& record_digits, std::size_t key_offset);

// How a key field shows a key its profile does not hold. The text carries the field's CRC
// marker, so that Set leaves the key in the dongle unchanged, as it does for a masked key.
std::string no_stored_key_text(const char* crc_marker);
bool shows_no_stored_key(const std::string& field_text);
inline constexpr char kNoStoredKeyRefusal[] = "This profile holds no key: type the key or read it in service mode";

// The stored data as the decoders take them, with the keys decrypted.
std::array<uint8_t, kDongleRecordSize> dongle_record(const std::string& dongle_data, const std::string& loginkey);
std::array<uint8_t, kMeterRecordSize> meter_record(const std::string& meter_line, const std::string& loginkey);
