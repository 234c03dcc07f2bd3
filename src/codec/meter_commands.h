// Frames for a meter's option board: the records of the service commands, their plain and
// secure data, and the meter slot that decides the form. No window code here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "codec/command_codes.h"

constexpr uint8_t CONTROL_SND_NKE = 0x40;
constexpr uint8_t CONTROL_REQ_UD1 = 0x5A;

constexpr uint8_t CI_APPLICATION_RESET = 0x50;
constexpr uint8_t CI_DATA_SEND = 0x51;
constexpr uint8_t CI_SELECTION = 0x52;
constexpr uint8_t CI_DATA_SEND_SHORT_HEADER = 0x5A;
constexpr unsigned METER_SECURE_HEADER_SIZE = 5;
constexpr unsigned METER_SECURE_BLOCK_SIZE = 16;

using DateTimeRecord = std::array<uint8_t, 8>;  // 06 6D <type I, 6 bytes>

// The fields of one Meter tab that the service commands look at, as typed.
struct MeterSlotFields {
  std::string mbus_address;  // "Meter MBUS address: "
  std::string options;       // "Options in HEX"
  std::string key;           // "KEY: "
};
using MeterSlots = std::array<MeterSlotFields, 4>;

// Usual leading-digits conversion: "12ab" is 12, a text without digits is 0.
long leading_number(const std::string& text);

// First slot whose M-Bus address, read as a number, equals `address` (both as bytes); -1 if none.
int meter_slot_of_address(const MeterSlots& slots, uint8_t address);
// First slot whose M-Bus address text equals `address_text` character for character; -1 if none.
int meter_slot_of_address_text(const MeterSlots& slots, const std::string& address_text);

// How a command to a meter goes: secure with the slot key when its slot's options read "07".
struct MeterForm {
  bool secure = false;
  bool date_type_f = false;  // the slot's options read "2F": the clock is set with a type F record
  std::string key;
};
MeterForm meter_form(const MeterSlots& slots, uint8_t address);

// A command with a record after 51 in the plain form, and a 16-byte block in the secure form:
// an 8-byte date-time record, then `secure_record` filled with 0x2F.
struct MeterCommand {
  std::vector<uint8_t> plain_record;
  DateTimeRecord first_record{};
  std::vector<uint8_t> secure_record;
  bool access_02fd = false;  // header access number and status 02 FD instead of 00 00
};

// Long-frame data (CI first): 51 and the record, or the secure data before encryption:
// 5A, access number, status, 10 04 and the 16-byte block.
std::vector<uint8_t> meter_command_data(const MeterCommand& command, bool secure);

// Encrypts everything after the 5-byte header in place (AES-128 CBC, zero IV).
void encrypt_after_header(std::vector<uint8_t>& data, const std::string& key);

// Records of the "Extra buttons" commands (k, a, p, n, m as the list boxes give them).
std::vector<uint8_t> alarm_reset_record(uint8_t action, uint8_t alarm);
std::vector<uint8_t> valve_record(uint8_t position);
std::vector<uint8_t> new_address_record(uint8_t address);
// 8C 30 96 m and the first 8 characters of `digits` as BCD (missing or non-digits count as 0).
std::vector<uint8_t> battery_days_record(uint8_t action, const std::string& digits);
// The battery days as the record needs them: exactly 8 decimal digits ("00000365").
bool battery_days_text_valid(const std::string& digits);
// Selection for read-out of item 0..10; empty for an unknown item.
std::vector<uint8_t> read_out_record(uint8_t item);

// Value of a list item's leading character: a decimal digit, "F" for all (0xFF).
uint8_t list_item_value(const std::string& item);
// Value of a list item's leading hex digit.
uint8_t list_item_hex_value(const std::string& item);

// Data of "Sel device": 52 and 4 selection bytes (identification number) or 8 (with
// manufacturer, version and device type) from 8 or 16 hex characters; nothing for any other
// length.
std::optional<std::vector<uint8_t>> device_selection_data(const std::string& text);

// Type I record of a text like "30/06-09 14:30": day, month, year since 2000, hour, minute,
// each separated from the next by exactly one character; seconds 00.
DateTimeRecord date_time_record_of_text(const std::string& text);
// True when the text is such a date and time, in range (day 1-31, month 1-12, a two-digit
// year, hour 0-23, minute 0-59), with nothing after the minute.
bool date_time_text_valid(const std::string& text);
