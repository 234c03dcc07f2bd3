/*
 * Builds the data of service commands to a meter and checks the texts they come from. meter_form
 * finds the slot whose M-Bus address matches and decides plain or secure. meter_command_data then
 * lays out the CI byte and records, and for the secure form encrypt_after_header must run
 * afterwards on the padded 21 bytes. The record builders turn list-box values, BCD digits,
 * selection text and a date text into the bytes the commands carry.
 */
#include "codec/meter_commands.h"

#include <cctype>
#include <cstdlib>

#include "crypto/aes_text.h"
#include "crypto/hex_text.h"

long leading_number(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }

int meter_slot_of_address(const MeterSlots& slots, uint8_t address) {
  for (int slot = 0; slot < 4; ++slot)
    if (static_cast<uint8_t>(leading_number(slots[slot].mbus_address)) == address) return slot;
  return -1;
}

int meter_slot_of_address_text(const MeterSlots& slots, const std::string& address_text) {
  for (int slot = 0; slot < 4; ++slot)
    if (slots[slot].mbus_address == address_text) return slot;
  return -1;
}

MeterForm meter_form(const MeterSlots& slots, uint8_t address) {
  MeterForm form;
  int slot = meter_slot_of_address(slots, address);
  if (slot < 0) return form;
  const std::string& options = slots[slot].options;
  // Only the exact text "07" makes the form secure; "7" or " 07" do not.
  form.secure = options == "07";
  // The Meter tabs write the options in lower case ("2f"); a typed "2F" means the same.
  form.date_type_f = options == "2F" || options == "2f";
  if (form.secure) form.key = slots[slot].key;
  return form;
}

std::vector<uint8_t> meter_command_data(const MeterCommand& command, bool secure) {
  if (!secure) {
    std::vector<uint8_t> data{CI_DATA_SEND};
    data.insert(data.end(), command.plain_record.begin(), command.plain_record.end());
    return data;
  }
  uint8_t access = command.access_02fd ? 0x02 : 0x00;
  uint8_t status = command.access_02fd ? 0xFD : 0x00;
  std::vector<uint8_t> data{CI_DATA_SEND_SHORT_HEADER, access, status, 0x10, 0x04};
  data.insert(data.end(), command.first_record.begin(), command.first_record.end());
  data.insert(data.end(), command.secure_record.begin(), command.secure_record.end());
  // The secure data are padded with COMMAND_FILLER to 21 bytes (the header and one 16-byte block),
  // or cut to that size: a 4-byte valve record gives 5 + 8 + 4 = 17 bytes and four fillers.
  data.resize(METER_SECURE_HEADER_SIZE + METER_SECURE_BLOCK_SIZE, COMMAND_FILLER);
  return data;
}

void encrypt_after_header(std::vector<uint8_t>& data, const std::string& key) {
  // The length goes as a byte: 16 for data from meter_command_data.
  encrypt(key.c_str(), data.data() + METER_SECURE_HEADER_SIZE,
          static_cast<uint8_t>(data.size() - METER_SECURE_HEADER_SIZE));
}

std::vector<uint8_t> alarm_reset_record(uint8_t action, uint8_t alarm) {
  return {0x01, 0xFD, 0x97, action, alarm};
}

std::vector<uint8_t> valve_record(uint8_t position) { return {0x01, 0xFD, 0x1F, position}; }

std::vector<uint8_t> new_address_record(uint8_t address) { return {0x01, 0x7A, address}; }

std::vector<uint8_t> battery_days_record(uint8_t action, const std::string& digits) {
  uint8_t value[8] = {0};
  for (size_t i = 0; i < 8 && i < digits.size(); ++i)
    if (std::isdigit(static_cast<unsigned char>(digits[i]))) value[i] = static_cast<uint8_t>(digits[i] - '0');
  std::vector<uint8_t> record{0x8C, 0x30, 0x96, action};
  // Example: "00000365" gives 8C 30 96 m 65 03 00 00.
  for (int pair = 3; pair >= 0; --pair)  // least significant pair first
    record.push_back(static_cast<uint8_t>(value[2 * pair] << 4 | value[2 * pair + 1]));
  return record;
}

bool battery_days_text_valid(const std::string& digits) {
  if (digits.size() != 8) return false;
  for (char c : digits)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

std::vector<uint8_t> read_out_record(uint8_t item) {
  static const std::vector<uint8_t> records[] = {
      {0x08, 0x13},       {0x38, 0x13},       {0x48, 0x13},       {0x08, 0x93, 0x3A},
      {0x48, 0x93, 0x3A}, {0x08, 0x06},       {0x88, 0x40, 0xFD, 0x1A},
      {0x08, 0xFD, 0x67}, {0x08, 0x78},       {0x88, 0x30, 0x16}, {0x08, 0x6D}};
  // Items 11 and up get an empty record.
  if (item >= sizeof records / sizeof records[0]) return {};
  return records[item];
}

uint8_t list_item_value(const std::string& item) {
  if (item.empty()) return 0;
  // Only an upper-case 'F' means all; any other non-digit gives 0.
  if (item[0] == 'F') return 0xFF;
  return std::isdigit(static_cast<unsigned char>(item[0])) ? static_cast<uint8_t>(item[0] - '0') : 0;
}

uint8_t list_item_hex_value(const std::string& item) { return item.empty() ? 0 : valtohex(item[0]); }

std::optional<std::vector<uint8_t>> device_selection_data(const std::string& text) {
  if (text.size() != 8 && text.size() != 16) return std::nullopt;
  auto byte_at = [&text](size_t pos) {  // characters pos+1 and pos+2, counted from 1
    return static_cast<uint8_t>(valtohex(text[pos]) << 4 | valtohex(text[pos + 1]));
  };
  // The 8 id characters go last pair first: "12345678" gives 52 78 56 34 12.
  std::vector<uint8_t> bytes{CI_SELECTION, byte_at(6), byte_at(4), byte_at(2), byte_at(0)};
  if (text.size() == 16) {
    // With 16 characters, characters 11-12 come next, then 9-10, 13-14 and 15-16:
    // "12345678ABCDEF01" adds CD AB EF 01.
    for (size_t pos : {10u, 8u, 12u, 14u}) bytes.push_back(byte_at(pos));
  }
  return bytes;
}

DateTimeRecord date_time_record_of_text(const std::string& text) {
  size_t pos = 0;
  auto next_number = [&text, &pos]() {
    unsigned value = 0;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])))
      value = value * 10 + static_cast<unsigned>(text[pos++] - '0');
    // Any single character is skipped, digit or not; a field without digits reads 0.
    if (pos < text.size()) ++pos;  // the one separating character
    return value;
  };
  unsigned day = next_number(), month = next_number(), year = next_number();
  unsigned hour = next_number(), minute = next_number();
  // Ranges are not checked here; date_time_text_valid is the check. Example "30/06-09 14:30": day
  // byte 30 + (1 << 5) = 0x3E and month byte 6 + (8 << 1) = 0x16, giving 06 6D 00 1E 0E 3E 16 00.
  return {0x06,
          0x6D,
          0x00,
          static_cast<uint8_t>(minute),
          static_cast<uint8_t>(hour),
          static_cast<uint8_t>(day + ((year & 0x07) << 5)),
          static_cast<uint8_t>(month + ((year & 0x78) << 1)),
          0x00};
}

bool date_time_text_valid(const std::string& text) {
  struct Field {
    unsigned min, max, max_digits;
  };
  static const Field fields[] = {{1, 31, 2}, {1, 12, 2}, {0, 99, 2}, {0, 23, 2}, {0, 59, 2}};
  size_t pos = 0;
  for (size_t f = 0; f < sizeof fields / sizeof fields[0]; ++f) {
    if (f > 0) {
      if (pos >= text.size() || std::isdigit(static_cast<unsigned char>(text[pos]))) return false;
      ++pos;  // the one separating character
    }
    unsigned value = 0, digits = 0;
    for (; pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])); ++pos, ++digits)
      value = value * 10 + static_cast<unsigned>(text[pos] - '0');
    // Fields have 1 or 2 digits: "1/1-09 9:05" passes, while "31/13-09 14:30" fails on the month.
    if (digits == 0 || digits > fields[f].max_digits || value < fields[f].min || value > fields[f].max) return false;
  }
  // Anything after the minute, even a space, fails.
  return pos == text.size();
}
