// The settings of one site (a dongle and its four meter slots) as named field values, the
// way kelvaro-cli reads, writes and compares them: "dongle.options", "meter2.t1", ...
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "codec/command_codes.h"
#include "codec/dongle_record.h"
#include "codec/meter_record.h"

// Field name -> value text in its normal form (lower-case hex, decimal numbers).
using SiteValues = std::map<std::string, std::string>;

enum class FieldKind { Hex2, Id, Manufacturer, DeviceType, Byte, Word, Key };

struct FieldSpec {
  const char* name;  // without the "dongle." / "meterN." prefix
  FieldKind kind;
  int offset;  // where the field stands in its record, and how long it is
  int size;
  int copy_offset;  // the second copy of an address field, else -1
};

extern const std::vector<FieldSpec> DONGLE_FIELDS;
extern const std::vector<FieldSpec> METER_FIELDS;

// A key that is not known (shown masked): 32 '*' or "crc16:0x1234". Writing it leaves the
// key as it is.
bool key_value_is_masked(const std::string& value);

// The spec of a full field name ("meter3.iek"), or nullptr when there is no such field.
const FieldSpec* find_field(const std::string& name);

// Checks a value typed for a field and brings it into normal form; false with `error` (what
// is wrong with it) otherwise.
bool normalize_field_value(const FieldSpec& spec, const std::string& value, std::string& normal, std::string& error);

// Checks every field of `values`; false with `error` naming the first bad field.
bool normalize_site_values(SiteValues& values, std::string& error);

// The values of records as read. show_keys: clear keys as hex digits, else masked.
SiteValues dongle_record_values(const uint8_t* record, bool show_keys);
SiteValues meter_record_values(int slot, const uint8_t* record, bool show_keys);

// The record to write: the record read with the fields of `wanted` (full names, normal form)
// put in. A key that was read masked and is not given is written as sixteen 0x2A (left
// unchanged). Empty `error` on success.
struct TargetRecord {
  std::vector<uint8_t> record;
  std::string error;
};
TargetRecord dongle_target_record(const uint8_t* read, const SiteValues& wanted);
TargetRecord meter_target_record(int slot, const uint8_t* read, const SiteValues& wanted);

// Names of the fields in which `target` differs from `read`. A target key of sixteen 0x2A
// (left unchanged) never differs; a masked key read is compared by its CRC-16.
std::vector<std::string> dongle_differences(const uint8_t* read, const uint8_t* target);
std::vector<std::string> meter_differences(int slot, const uint8_t* read, const uint8_t* target);

// "meter2." for slot 1.
std::string meter_prefix(int slot);
