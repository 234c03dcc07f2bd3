/*
 * Maps dongle and meter records to named text fields and back. DONGLE_FIELDS and METER_FIELDS give
 * each field's kind, byte offset, size and address copy, and they drive name lookup, value
 * checking and comparison. Values read come from decoding a record into its view texts. A record
 * to write is built by decoding the read record, overlaying the wanted values and handing the
 * texts to the codec's record builders. The differences functions then compare the read and target
 * records field by field. Masked keys are shown, kept and compared through the CRC-16 stored in
 * their last two bytes.
 */
#include "session/site_fields.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "mbus/crc16.h"
#include "codec/command_codes.h"
#include "codec/key_text.h"

// Offsets are into the dongle record. Address fields also have a second copy, which field_differs
// checks too: manufacturer stands at 5 and again at 9, two bytes each.
const std::vector<FieldSpec> DONGLE_FIELDS = {
    {"options", FieldKind::Hex2, 0, 1, -1},
    {"manufacturer", FieldKind::Manufacturer, 5, 2, 9},
    {"id", FieldKind::Id, 1, 4, 11},
    {"version", FieldKind::Hex2, 7, 1, 15},
    {"device_type", FieldKind::DeviceType, 8, 1, 16},
    {"key", FieldKind::Key, DONGLE_RECORD_KEY, KEY_SIZE, -1},
};

// Same layout rules for a meter record; here the four-byte id stands at 4 with its copy at 14.
const std::vector<FieldSpec> METER_FIELDS = {
    {"options", FieldKind::Hex2, 0, 1, -1},
    {"install_state", FieldKind::Byte, 1, 1, -1},
    {"mbus_address", FieldKind::Byte, 2, 1, -1},
    {"manufacturer", FieldKind::Manufacturer, 8, 2, 12},
    {"id", FieldKind::Id, 4, 4, 14},
    {"version", FieldKind::Hex2, 10, 1, 18},
    {"device_type", FieldKind::DeviceType, 11, 1, 19},
    {"t1", FieldKind::Word, 20, 2, -1},
    {"t2", FieldKind::Word, 22, 2, -1},
    {"iek", FieldKind::Key, METER_RECORD_IEK, KEY_SIZE, -1},
    {"key", FieldKind::Key, METER_RECORD_KEY, KEY_SIZE, -1},
};

namespace {

const char* const MASKED_CRC_PREFIX = "crc16:0x";

bool all_hex(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// For example, "A1" for 2 digits becomes "a1". "abc" fails with "must be 2 hex digits, has 3",
// while "zz" fails without the count.
bool hex_digits(const std::string& value, size_t digits, std::string& normal, std::string& error) {
  if (value.size() != digits || !all_hex(value)) {
    error = "must be " + std::to_string(digits) + " hex digits";
    if (all_hex(value)) error += ", has " + std::to_string(value.size());
    return false;
  }
  normal = lower(value);
  return true;
}

// "0x" and the code's hex digits, optionally followed by ":" and its name ("0x2ed2:KVR").
bool prefixed_code(const std::string& value, size_t digits, const char* example, std::string& normal,
                   std::string& error) {
  // The ":name" suffix is dropped; without a ':', find gives npos and the whole value is the code.
  // "0x2ED2:KVR" yields "0x2ed2", while "0X2ed2" fails because the prefix must be lower-case.
  std::string code = value.substr(0, value.find(':'));
  if (code.size() != digits + 2 || code.compare(0, 2, "0x") != 0 || !all_hex(code.substr(2))) {
    error = std::string("must be 0x and ") + std::to_string(digits) + " hex digits, e.g. " + example;
    return false;
  }
  normal = lower(code);
  return true;
}

bool decimal(const std::string& value, unsigned long max, std::string& normal, std::string& error) {
  // The length check runs before stoul, so stoul never sees empty text and five digits hold at
  // most 99999. Normal form drops leading zeros, so "007" becomes "7", but "000255" is refused as
  // too long.
  if (value.empty() || value.size() > 5 ||
      !std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isdigit(c) != 0; }) ||
      std::stoul(value) > max) {
    error = "must be a number from 0 to " + std::to_string(max);
    return false;
  }
  normal = std::to_string(std::stoul(value));
  return true;
}

bool record_key_masked(const uint8_t* key) {
  // A key counts as masked when its first KEY_MASK_PREFIX bytes are all KEY_MASK_BYTE; its last
  // two bytes then hold a CRC-16.
  return std::all_of(key, key + KEY_MASK_PREFIX, [](uint8_t b) { return b == KEY_MASK_BYTE; });
}

std::string key_value(const uint8_t* key, bool show_keys) {
  if (record_key_masked(key)) {
    char text[16];
    // Low byte first: key[14] 0x34 and key[15] 0x12 give "crc16:0x1234". That is 13 characters
    // with the terminator, within the buffer.
    std::snprintf(text, sizeof text, "%s%04x", MASKED_CRC_PREFIX, key[14] | key[15] << 8);
    return text;
  }
  // Hidden clear keys become 2*KEY_SIZE asterisks, which key_value_is_masked accepts back as
  // "unchanged".
  return show_keys ? key_hex_text(key) : std::string(2 * KEY_SIZE, '*');
}

// The text a tab's key field holds for a wanted key: the key given, else the key read (or the
// CRC marker of a masked one, which the record builders turn into "unchanged").
std::string key_field_text(const SiteValues& wanted, const std::string& name, const uint8_t* read_key,
                           const char* crc_marker) {
  auto it = wanted.find(name);
  // A masked wanted value carries no key, so it falls back to the read key as if none were given.
  if (it != wanted.end() && !key_value_is_masked(it->second)) return it->second;
  return record_key_masked(read_key) ? std::string(crc_marker) : key_hex_text(read_key);
}

void put_wanted(const SiteValues& wanted, const std::string& name, std::string& text) {
  auto it = wanted.find(name);
  if (it != wanted.end()) text = it->second;
}

// The texts of the address fields for the record builders, the read ones replaced by those wanted.
AddressTexts wanted_address(const AddressTexts& read, const SiteValues& wanted, const std::string& prefix) {
  AddressTexts texts = read;
  put_wanted(wanted, prefix + "manufacturer", texts.manufacturer);
  put_wanted(wanted, prefix + "id", texts.id);
  put_wanted(wanted, prefix + "version", texts.version);
  // The device_type field is kept in the address's media text.
  put_wanted(wanted, prefix + "device_type", texts.media);
  return texts;
}

std::string one_line(const char* text) {
  std::string line = text;
  // Builder error texts may span several lines; the caller gets them on one.
  std::replace(line.begin(), line.end(), '\n', ' ');
  return line;
}

bool field_differs(const FieldSpec& f, const uint8_t* read, const uint8_t* target) {
  if (f.kind == FieldKind::Key) {
    const uint8_t* want = target + f.offset;
    const uint8_t* have = read + f.offset;
    // A target key made only of mask bytes means "unchanged", so it never differs, whatever was
    // read.
    if (std::all_of(want, want + KEY_SIZE, [](uint8_t b) { return b == KEY_MASK_BYTE; })) return false;
    // Only the CRC of a masked read key is known, so the target key's CRC is compared with the
    // stored one.
    if (record_key_masked(have)) return crc16_doCRC(want, KEY_SIZE) != (have[14] | have[15] << 8);
    return std::memcmp(have, want, KEY_SIZE) != 0;
  }
  // An address field differs when either its main bytes or its second copy differ.
  if (std::memcmp(read + f.offset, target + f.offset, static_cast<size_t>(f.size)) != 0) return true;
  return f.copy_offset >= 0 &&
         std::memcmp(read + f.copy_offset, target + f.copy_offset, static_cast<size_t>(f.size)) != 0;
}

std::vector<std::string> differences(const std::vector<FieldSpec>& fields, const std::string& prefix,
                                     const uint8_t* read, const uint8_t* target) {
  std::vector<std::string> names;
  for (const FieldSpec& f : fields) {
    if (field_differs(f, read, target)) names.push_back(prefix + f.name);
  }
  return names;
}

}  // namespace

// Slots count from 0, names from 1.
std::string meter_prefix(int slot) { return "meter" + std::to_string(slot + 1) + "."; }

bool key_value_is_masked(const std::string& value) {
  // Two forms are accepted: 2*KEY_SIZE asterisks, or "crc16:0x" followed by exactly four hex
  // digits, such as "crc16:0x1a2b".
  return value == std::string(2 * KEY_SIZE, '*') ||
         (value.size() == std::strlen(MASKED_CRC_PREFIX) + 4 && value.rfind(MASKED_CRC_PREFIX, 0) == 0 &&
          all_hex(value.substr(std::strlen(MASKED_CRC_PREFIX))));
}

const FieldSpec* find_field(const std::string& name) {
  const std::vector<FieldSpec>* fields = nullptr;
  std::string rest;
  if (name.rfind("dongle.", 0) == 0) {
    fields = &DONGLE_FIELDS;
    rest = name.substr(7);
  } else if (name.size() > 7 && name.rfind("meter", 0) == 0 && name[5] >= '1' && name[5] <= '4' && name[6] == '.') {
    fields = &METER_FIELDS;
    rest = name.substr(7);
  }
  if (!fields) return nullptr;
  for (const FieldSpec& f : *fields) {
    if (rest == f.name) return &f;
  }
  return nullptr;
}

bool normalize_field_value(const FieldSpec& spec, const std::string& value, std::string& normal, std::string& error) {
  switch (spec.kind) {
    case FieldKind::Hex2:
      return hex_digits(value, 2, normal, error);
    case FieldKind::Id:
      return hex_digits(value, 8, normal, error);
    case FieldKind::Manufacturer:
      return prefixed_code(value, 4, "0x2ed2", normal, error);
    case FieldKind::DeviceType:
      return prefixed_code(value, 2, "0x07", normal, error);
    case FieldKind::Byte:
      return decimal(value, 255, normal, error);
    case FieldKind::Word:
      return decimal(value, 65535, normal, error);
    case FieldKind::Key:
      // A masked key passes as typed, so that writing it keeps the key.
      if (key_value_is_masked(value)) {
        normal = value;
        return true;
      }
      if (!hex_digits(value, 2 * KEY_SIZE, normal, error)) return false;
      // Keys end up upper-case, unlike the other hex fields.
      normal = upper(normal);
      return true;
  }
  return false;
}

bool normalize_site_values(SiteValues& values, std::string& error) {
  // Normalizes in place, in the map's name order. On an error, the fields before it are already
  // rewritten and the rest are untouched. An example error: meter2.t1 "70000" must be a number
  // from 0 to 65535.
  for (auto& [name, value] : values) {
    const FieldSpec* spec = find_field(name);
    if (!spec) {
      error = "unknown field " + name;
      return false;
    }
    std::string normal, why;
    if (!normalize_field_value(*spec, value, normal, why)) {
      error = name + " \"" + value + "\" " + why;
      return false;
    }
    value = normal;
  }
  return true;
}

SiteValues dongle_record_values(const uint8_t* record, bool show_keys) {
  // The key fields come from key_value on the raw bytes, not from the view.
  DongleView view = *decode_dongle_record(record, DONGLE_RECORD_SIZE, show_keys);
  return {
      {"dongle.options", lower(view.options_text)},
      {"dongle.manufacturer", view.address.manufacturer.substr(0, 6)},
      {"dongle.id", view.address.id},
      {"dongle.version", view.address.version},
      {"dongle.device_type", view.address.media.substr(0, 4)},
      {"dongle.key", key_value(record + DONGLE_RECORD_KEY, show_keys)},
  };
}

SiteValues meter_record_values(int slot, const uint8_t* record, bool show_keys) {
  // decode_meter_reply takes a reply with the slot number in front of the record, so one is built
  // here.
  uint8_t reply[1 + METER_RECORD_SIZE];
  reply[0] = static_cast<uint8_t>(slot);
  std::memcpy(reply + 1, record, METER_RECORD_SIZE);
  MeterView view = *decode_meter_reply(reply, METER_RECORD_SIZE, sizeof reply, show_keys);
  const std::string p = meter_prefix(slot);
  return {
      {p + "options", view.options_text},
      {p + "install_state", view.install_state},
      {p + "mbus_address", view.mbus_address},
      {p + "manufacturer", view.address.manufacturer.substr(0, 6)},
      {p + "id", view.address.id},
      {p + "version", view.address.version},
      {p + "device_type", view.address.media.substr(0, 4)},
      {p + "t1", view.t1},
      {p + "t2", view.t2},
      {p + "iek", key_value(record + METER_RECORD_IEK, show_keys)},
      {p + "key", key_value(record + METER_RECORD_KEY, show_keys)},
  };
}

TargetRecord dongle_target_record(const uint8_t* read, const SiteValues& wanted) {
  // Decoded with keys shown, so the view holds the clear keys the tab texts need.
  DongleView view = *decode_dongle_record(read, DONGLE_RECORD_SIZE, true);
  DongleTabTexts tab;
  tab.address = wanted_address(view.address, wanted, "dongle.");
  tab.options = view.options_text;
  put_wanted(wanted, "dongle.options", tab.options);
  tab.key = key_field_text(wanted, "dongle.key", read + DONGLE_RECORD_KEY, DONGLE_KEY_CRC_MARKER);
  // Plain rules here: which key encrypts the command is the caller's business.
  DongleSetRecord built = dongle_set_record(tab, false, 0);
  TargetRecord target;
  if (built.error != DongleSetError::None) target.error = one_line(dongle_set_error_text(built.error));
  // The record is filled whatever error holds, so error must be checked before the record is used.
  target.record.assign(built.record, built.record + DONGLE_RECORD_SIZE);
  return target;
}

TargetRecord meter_target_record(int slot, const uint8_t* read, const SiteValues& wanted) {
  uint8_t reply[1 + METER_RECORD_SIZE];
  reply[0] = static_cast<uint8_t>(slot);
  std::memcpy(reply + 1, read, METER_RECORD_SIZE);
  MeterView view = *decode_meter_reply(reply, METER_RECORD_SIZE, sizeof reply, true);
  const std::string p = meter_prefix(slot);
  MeterTabTexts tab;
  tab.address = wanted_address(view.address, wanted, p);
  tab.options = view.options_text;
  tab.install_state = view.install_state;
  tab.mbus_address = view.mbus_address;
  tab.t1 = view.t1;
  tab.t2 = view.t2;
  put_wanted(wanted, p + "options", tab.options);
  put_wanted(wanted, p + "install_state", tab.install_state);
  put_wanted(wanted, p + "mbus_address", tab.mbus_address);
  put_wanted(wanted, p + "t1", tab.t1);
  put_wanted(wanted, p + "t2", tab.t2);
  // Each key not given keeps the read key, or the marker of its own kind when it was read masked.
  tab.iek = key_field_text(wanted, p + "iek", read + METER_RECORD_IEK, IEK_CRC_MARKER);
  tab.key = key_field_text(wanted, p + "key", read + METER_RECORD_KEY, METER_KEY_CRC_MARKER);
  MeterSetRecord built = meter_set_record(tab, false, false, false);
  TargetRecord target;
  if (built.error != MeterSetError::None) target.error = one_line(meter_set_error_text(built.error));
  target.record.assign(built.record, built.record + METER_RECORD_SIZE);
  return target;
}

std::vector<std::string> dongle_differences(const uint8_t* read, const uint8_t* target) {
  // Names come back in table order, each with the "dongle." prefix.
  return differences(DONGLE_FIELDS, "dongle.", read, target);
}

std::vector<std::string> meter_differences(int slot, const uint8_t* read, const uint8_t* target) {
  return differences(METER_FIELDS, meter_prefix(slot), read, target);
}
