/*
 * Writes and reads the user records of the login store as hex text. The *_text builders encode a
 * password, the dongle data and each meter slot, encrypting passwords and keys under the login
 * key, and build_record joins the pieces behind their length digits. On the way back, find_record
 * locates a user's record after the "Users:" line and read_record checks its layout and length.
 * password_matches, dongle_record and meter_record then decrypt the pieces.
 */
#include "codec/login_store.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "crypto/aes_text.h"
#include "crypto/hex_text.h"

namespace {

constexpr std::size_t kLengthDigits = 4;
constexpr std::size_t kPasswordBlockDigits = 32;
// 66 digits for the 33-byte dongle record; a meter line is 214 digits for 107 bytes.
constexpr std::size_t kDongleDigits = 2 * kDongleRecordSize;
constexpr std::size_t kMeterDigits = 2 * kMeterRecordSize;
constexpr std::size_t kKeyDigits = 32;
constexpr std::size_t kKeyBytes = 16;
constexpr int kMeterSlots = 4;
// The fixed 0xFF bytes are written upper-case, as the stored format has them; the digits
// computed from data are lower-case. Either case is read.
constexpr char kFiller[] = "FF";

bool is_hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// The length of the line end at `at`: 1 for LF, 2 for CR LF (the file was saved by a Windows
// editor), 0 when no line ends there.
std::size_t line_end_at(const std::string& text, std::size_t at) {
  // Both checks stay inside the text, so `at` may be its size or past it; a lone CR is no line
  // end.
  if (at < text.size() && text[at] == '\n') return 1;
  if (at + 1 < text.size() && text[at] == '\r' && text[at + 1] == '\n') return 2;
  return 0;
}

bool all_hex(const std::string& text, std::size_t from, std::size_t count) {
  // A range running past the end is not all hex, so callers can test positions near the end
  // without a size check.
  if (from + count > text.size()) return false;
  for (std::size_t i = from; i < from + count; ++i)
    if (!is_hex(text[i])) return false;
  return true;
}

std::string hex_of(const uint8_t* bytes, std::size_t count) {
  std::string out;
  char pair[3];
  for (std::size_t i = 0; i < count; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
    out += pair;
  }
  return out;
}

std::string hex_byte(unsigned value) {
  const auto byte = static_cast<uint8_t>(value);
  return hex_of(&byte, 1);
}

// 16 bits, low byte first.
std::string hex_word_le(unsigned value) { return hex_byte(value & 0xFF) + hex_byte((value >> 8) & 0xFF); }

std::string repeat(const char* piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Digits of a field copied as they stand, in the order given; a missing character or one
// that is not a hexadecimal digit is written as "0", the value it has when read.
std::string field_digits(const std::string& field, std::initializer_list<std::size_t> positions) {
  std::string out;
  for (std::size_t at : positions) out += (at < field.size() && is_hex(field[at])) ? field[at] : '0';
  return out;
}

// The options text is read as its first byte: with fewer than two digits it counts as 0.
std::string options_digits(const std::string& field) {
  return field.size() < 2 ? std::string("00") : field_digits(field, {0, 1});
}

unsigned decimal(const std::string& field) { return static_cast<unsigned>(std::strtoul(field.c_str(), nullptr, 10)); }

std::string address_text(const AddressTexts& a, bool id_first) {
  // The 8 id digits are written in reverse pair order, least significant byte first: "12345678"
  // gives "78563412". Manufacturer and media skip their first two characters: "0x2C2D" gives
  // "2D2C" and "0x07" gives "07".
  const std::string id = field_digits(a.id, {6, 7, 4, 5, 2, 3, 0, 1});
  const std::string manufacturer = field_digits(a.manufacturer, {4, 5, 2, 3});
  // The dongle data put the manufacturer first and a meter line puts the id first; both give 16
  // digits.
  return (id_first ? id + manufacturer : manufacturer + id) + field_digits(a.version, {0, 1}) +
         field_digits(a.media, {2, 3});
}

// A key the tab shows as 32 '*' is not known here. It is stored as sixteen '*' bytes, which
// the dongle takes as "leave the key unchanged" when the profile is written back; storing
// the digits of the mask would give a zero key.
constexpr uint8_t kKeyUnchanged = 0x2A;

std::string key_text(const std::string& field, const std::string& loginkey) {
  // A field that is not 32 characters long is stored as 32 unencrypted "F" digits, which
  // stored_key_missing reads as no key.
  if (field.size() != kKeyDigits) return repeat(kFiller, kKeyBytes);
  uint8_t key[kKeyBytes] = {};
  if (field == std::string(kKeyDigits, '*'))
    std::fill(key, key + kKeyBytes, kKeyUnchanged);
  else
    convertStringToHex(field.c_str(), key, sizeof key);
  // The bytes of a typed or masked key are encrypted before they become digits.
  encrypt(loginkey.c_str(), key, kKeyBytes);
  return hex_of(key, kKeyBytes);
}

template <std::size_t N>
std::array<uint8_t, N> bytes_of(const std::string& digits) {
  std::array<uint8_t, N> bytes{};
  convertStringToHex(digits.c_str(), bytes.data(), bytes.size());
  return bytes;
}

}  // namespace

bool address_complete(const AddressTexts& a) {
  return a.manufacturer.size() >= 6 && a.id.size() == 8 && a.version.size() == 2 && a.media.size() >= 4;
}

bool login_key_valid(const std::string& key) { return key.size() == kKeyDigits && all_hex(key, 0, kKeyDigits); }

std::string password_block_text(const std::string& password, const std::string& loginkey) {
  uint8_t block[kKeyBytes];
  // Unused bytes are '/' and at most 6 characters are kept: "abc" becomes "abc" and thirteen '/'
  // before encryption.
  std::memset(block, '/', sizeof block);
  std::memcpy(block, password.data(), std::min(password.size(), kPasswordLength));
  encrypt(loginkey.c_str(), block, sizeof block);
  return hex_of(block, sizeof block);
}

std::string dongle_data_text(const DongleTexts& dongle, const std::string& loginkey) {
  // 2 options digits, 16 filler digits, 16 address digits and 32 key digits make the 66 of
  // kDongleDigits; the key starts at digit 34, byte 17, as kDongleRecordKey says.
  return options_digits(dongle.options) + repeat(kFiller, 8) + address_text(dongle.address, false) +
         key_text(dongle.key, loginkey);
}

std::string meter_line_text(int slot, const MeterTexts& meter, const std::string& loginkey) {
  // The digits add up to 214: slot, options, install state, M-Bus address and filler (10), address
  // (16), filler (16), T1 and T2 (8), IEK and KEY (64), and the fixed tail (100). The IEK lands at
  // byte 25 and the KEY at byte 41. A number above 255 keeps its low byte: "300" gives "2c".
  return hex_byte(slot) + options_digits(meter.options) + hex_byte(decimal(meter.install_state)) +
         hex_byte(decimal(meter.mbus_address)) + kFiller + address_text(meter.address, true) + repeat(kFiller, 8) +
         hex_word_le(decimal(meter.t1)) + hex_word_le(decimal(meter.t2)) + key_text(meter.iek, loginkey) +
         key_text(meter.key, loginkey) + repeat("30", 17) + kFiller + repeat("00", 32);
}

std::string build_record(const std::string& user, const std::string& password_block, const std::string& dongle_data,
                         const std::vector<std::string>& meter_lines) {
  std::string body = user + ";" + password_block + ";" + dongle_data;
  for (const std::string& line : meter_lines) body += "\n" + line;
  body += "\n";
  char length[kLengthDigits + 1];
  // The length counts its own 4 digits: a body of 100 characters gives 104, written "0068".
  std::snprintf(length, sizeof length, "%04x", static_cast<unsigned>(kLengthDigits + body.size()));
  return length + body;
}

std::size_t find_record(const std::string& text, const std::string& user) {
  const std::size_t marker = text.find(kUsersMarker);
  if (user.empty() || marker == std::string::npos) return std::string::npos;
  // The search starts past the marker, one line-end character and the first record's length
  // digits.
  const std::size_t first_name = marker + std::strlen(kUsersMarker) + 1 + kLengthDigits;
  const std::string key = user + ";";
  for (std::size_t at = text.find(key, first_name); at != std::string::npos; at = text.find(key, at + 1)) {
    const std::size_t start = at - kLengthDigits;
    // A hit counts only after 4 hex digits that begin a line: for "bob" in "\n0068cbob;" they
    // would be "068c", preceded by '0', so it is not taken.
    if (text[start - 1] == '\n' && all_hex(text, start, kLengthDigits)) return start;
  }
  return std::string::npos;
}

bool read_record(const std::string& text, std::size_t start, const std::string& user, StoredRecord& record) {
  std::size_t at = start + kLengthDigits;
  if (text.compare(at, user.size() + 1, user + ";") != 0) return false;
  at += user.size() + 1;
  if (!all_hex(text, at, kPasswordBlockDigits) || at + kPasswordBlockDigits >= text.size() ||
      text[at + kPasswordBlockDigits] != ';')
    return false;
  record.password_block = text.substr(at, kPasswordBlockDigits);
  at += kPasswordBlockDigits + 1;
  if (!all_hex(text, at, kDongleDigits)) return false;
  record.dongle_data = text.substr(at, kDongleDigits);
  at += kDongleDigits;
  record.meter_lines.clear();
  // The length digits count each line end as one byte: a CR that an editor put before a line
  // feed is not counted.
  std::size_t carriage_returns = 0;
  while (record.meter_lines.size() < kMeterSlots) {
    const std::size_t end = line_end_at(text, at);
    // A meter line needs a line end before it, 214 hex digits and a line end after it; the
    // trailing line end is left for what follows, and anything shorter ends the loop.
    if (end == 0 || !all_hex(text, at + end, kMeterDigits) || line_end_at(text, at + end + kMeterDigits) == 0) break;
    record.meter_lines.push_back(text.substr(at + end, kMeterDigits));
    carriage_returns += end - 1;
    at += end + kMeterDigits;
  }
  const std::size_t end = line_end_at(text, at);
  if (end == 0) return false;
  record.start = start;
  record.end = at + end;
  const unsigned long length = std::strtoul(text.substr(start, kLengthDigits).c_str(), nullptr, 16);
  // Example: 104 bytes with LF endings need "0068"; with CR LF on two line ends they span 106, and
  // removing the 2 CRs gives 104 again.
  return all_hex(text, start, kLengthDigits) && length == record.end - record.start - carriage_returns - (end - 1);
}

bool password_matches(const std::string& password_block, const std::string& typed, const std::string& loginkey) {
  auto block = bytes_of<kKeyBytes>(password_block);
  decrypt(loginkey.c_str(), block.data(), block.size());
  // Up to 6 characters are compared; the '/' padding takes part, since strncmp stops only at a
  // difference or a shared NUL.
  return std::strncmp(reinterpret_cast<const char*>(block.data()), typed.c_str(), kPasswordLength) == 0;
}

std::array<uint8_t, kDongleRecordSize> dongle_record(const std::string& dongle_data, const std::string& loginkey) {
  auto record = bytes_of<kDongleRecordSize>(dongle_data);
  // Only the 16 key bytes from kDongleRecordKey on are stored encrypted; the rest is used as
  // stored.
  decrypt(loginkey.c_str(), record.data() + kDongleRecordKey, kKeyBytes);
  return record;
}

std::array<uint8_t, kMeterRecordSize> meter_record(const std::string& meter_line, const std::string& loginkey) {
  auto record = bytes_of<kMeterRecordSize>(meter_line);
  decrypt(loginkey.c_str(), record.data() + kMeterRecordIek, kKeyBytes);
  decrypt(loginkey.c_str(), record.data() + kMeterRecordKey, kKeyBytes);
  return record;
}

bool stored_key_missing(const std::string& key_digits, const std::string& loginkey) {
  // 32 "F" digits are the unencrypted filler key_text writes for a field without a key; an empty
  // text also counts as missing.
  if (std::all_of(key_digits.begin(), key_digits.end(), [](char c) { return c == 'F' || c == 'f'; })) return true;
  auto key = bytes_of<kKeyBytes>(key_digits);
  decrypt(loginkey.c_str(), key.data(), key.size());
  return std::all_of(key.begin(), key.end(), [](uint8_t b) { return b == kKeyUnchanged; });
}

std::string stored_key_digits(const std::string& record_digits, std::size_t key_offset) {
  return record_digits.substr(2 * key_offset, kKeyDigits);
}

namespace {
constexpr char kNoStoredKeyNote[] = " no key in this profile";
}  // namespace

std::string no_stored_key_text(const char* crc_marker) { return crc_marker + std::string(kNoStoredKeyNote); }

bool shows_no_stored_key(const std::string& field_text) { return field_text.find(kNoStoredKeyNote) != std::string::npos; }
