/*
 * Converts between the field values of a dongle and its four meter slots and a versioned JSON site
 * document. site_document_text walks DONGLE_FIELDS and METER_FIELDS, writing byte and word fields
 * as numbers and the rest as strings, and lists only slots that hold a value. parse_site_document
 * checks the text in a fixed order: no NUL, well-formed JSON, no duplicate key, the format name, a
 * version no newer than this reader, and only known top-level entries. It then reads each section
 * through read_section, which normalizes every value before it lands in `values`. Errors name
 * their place in the document, such as "at meters[1].slot: ...".
 */
#include "cli/site_document.h"

#include "cli/message_text.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <functional>
#include <set>
#include <vector>

using json = nlohmann::ordered_json;

namespace {

// Written into every document, and required to match exactly when one is read back; a document
// without it is refused as not a site document.
const char* const FORMAT_NAME = "kelvaro-site";

// Fields of these two kinds are written as JSON numbers and may be given as numbers when read;
// every other kind is a quoted text.
bool numeric_field(FieldKind kind) { return kind == FieldKind::Byte || kind == FieldKind::Word; }

// Collects the values named `prefix` + field name, in the order of `fields`. Fields with no value
// are left out, so an empty object means the section has nothing to write.
json section(const std::vector<FieldSpec>& fields, const std::string& prefix, const SiteValues& values) {
  json out = json::object();
  for (const FieldSpec& f : fields) {
    auto it = values.find(prefix + f.name);
    if (it == values.end()) continue;
    if (numeric_field(f.kind)) {
      // std::stoul reads the stored text as an unsigned base-10 number, so the document carries a
      // JSON number rather than a string.
      out[f.name] = std::stoul(it->second);
    } else {
      out[f.name] = it->second;
    }
  }
  return out;
}

// A value as the document has it, for a message: short, never a key, and a list or an
// object only by its brackets (however deep it is nested).
std::string shown(const json& value) {
  // A text longer than 40 characters is cut there and gets "..." appended, so a 60-character
  // string shows as its first 40 characters plus the dots.
  constexpr size_t MOST = 40;
  if (value.is_array()) return value.empty() ? "[]" : "[...]";
  if (value.is_object()) return value.empty() ? "{}" : "{...}";
  // The replace error handler turns invalid UTF-8 into replacement characters instead of throwing,
  // so any string taken from the document can be shown.
  std::string text = value.dump(-1, ' ', false, json::error_handler_t::replace);
  if (text.size() > MOST) text = text.substr(0, MOST) + "...";
  return text;
}

// The text of one field's value for its check: a text as it is, a number (or anything else)
// as a message shows it, which only a field of numbers may take.
bool field_text(const FieldSpec& spec, const json& value, std::string& text, std::string& error) {
  if (value.is_string()) {
    text = value.get<std::string>();
    return true;
  }
  // A number given for a numeric field goes on as its JSON text (255 becomes "255") and must then
  // pass normalize_field_value like a quoted value.
  if (numeric_field(spec.kind)) {
    text = shown(value);
    return true;
  }
  // For a key field the message never shows the value, so a key given as a number or a list does
  // not end up in an error.
  error = (spec.kind == FieldKind::Key ? std::string("a key") : shown(value)) + " must be a text in quotes";
  return false;
}

// Reads one object into `values` under `prefix`; `skip` names members that are not fields, such as
// a meter's slot. It stops at the first bad member, and the fields read before it stay in
// `values`.
bool read_section(const json& object, const std::string& path, const std::string& prefix,
                  const std::set<std::string>& skip, SiteValues& values, std::string& error) {
  if (!object.is_object()) {
    error = "at " + path + ": " + shown(object) + " must be an object";
    return false;
  }
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (skip.count(it.key())) continue;
    const std::string at = "at " + path + "." + printable(it.key()) + ": ";
    const std::string name = prefix + it.key();
    // The lookup uses the prefixed name, so whether a member is known depends on the section it
    // stands in.
    const FieldSpec* spec = find_field(name);
    if (!spec) {
      error = at + "unknown field";
      return false;
    }
    if (it->is_null()) continue;  // not given: left as it is
    std::string text, normal, why;
    if (!field_text(*spec, *it, text, why)) {
      error = at + why;
      return false;
    }
    // Only the normalized text is stored. For a key field the error leaves out the shown value, so
    // the key never appears in a message.
    if (!normalize_field_value(*spec, text, normal, why)) {
      error = at + (spec->kind == FieldKind::Key ? std::string() : shown(*it) + " ") + why;
      return false;
    }
    values[name] = normal;
  }
  return true;
}

// The slot (0-3) of entry `index` of "meters"; false with `error`.
bool meter_slot(const json& entry, size_t index, int& slot, std::string& error) {
  const std::string path = "meters[" + std::to_string(index) + "]";
  if (!entry.is_object()) {
    error = "at " + path + ": " + shown(entry) + " must be an object with a slot (1-4)";
    return false;
  }
  if (!entry.contains("slot")) {
    error = "at " + path + ": the slot (1-4) is missing";
    return false;
  }
  const json& value = entry["slot"];
  // Only unsigned JSON integers pass, so 2.0, "2" and -1 all fail. The document's slots 1-4 become
  // indexes 0-3; slot 3 becomes index 2.
  if (!value.is_number_unsigned() || value.get<uint64_t>() < 1 || value.get<uint64_t>() > METER_SLOTS) {
    error = "at " + path + ".slot: " + shown(value) + " is not a slot (1-4)";
    return false;
  }
  slot = static_cast<int>(value.get<uint64_t>()) - 1;
  return true;
}

// The first key given twice in one object of the document, with its place ("meters[0].slot");
// JSON readers would keep only one of the two values, not always the one its author meant.
class DuplicateKeyFinder {
 public:
  // Called by the parser for every event; the depth argument is unused. Returning true keeps every
  // value, so parsing itself is unchanged and the finder only records the first duplicate.
  bool operator()(int, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
      case json::parse_event_t::array_start:
        // A container is itself an element of the enclosing array, so that array's index advances
        // before the new level is pushed. Index starts at -1, so the first element becomes 0.
        elementStarts();
        levels_.push_back({event == json::parse_event_t::array_start, -1, {}, {}});
        break;
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end:
        if (!levels_.empty()) levels_.pop_back();
        break;
      case json::parse_event_t::key:
        if (!levels_.empty()) {
          Level& level = levels_.back();
          level.key = parsed.get<std::string>();
          // Keys are compared per object, so the same key in two different objects is not a
          // duplicate. Only the first duplicate found is kept.
          if (!level.keys.insert(level.key).second && duplicate_.empty())
            duplicate_ = "gives the key \"" + printable(level.key) + "\" twice at " + place();
        }
        break;
      case json::parse_event_t::value: elementStarts(); break;
    }
    return true;
  }
  // Empty when every key was given once.
  const std::string& duplicate() const { return duplicate_; }

 private:
  struct Level {
    bool array;
    int index;
    std::string key;
    std::set<std::string> keys;
  };
  void elementStarts() {
    if (!levels_.empty() && levels_.back().array) ++levels_.back().index;
  }
  // Joins the open levels into a path. For {"meters":[{"slot":1},{"slot":2,"slot":3}]} the levels
  // are the object (key meters), the array (index 1) and the inner object (key slot), giving
  // "meters[1].slot".
  std::string place() const {
    std::string path;
    for (const Level& level : levels_)
      path += level.array ? "[" + std::to_string(level.index) + "]" : (path.empty() ? "" : ".") + printable(level.key);
    return path;
  }

  std::vector<Level> levels_;
  std::string duplicate_;
};

}  // namespace

// Top-level keys keep their insertion order because the type is ordered_json: format, version,
// dongle, meters. A slot with no values gets no entry, so the listed slots may skip, for example
// only 1 and 3.
std::string site_document_text(const SiteValues& values) {
  json doc;
  doc["format"] = FORMAT_NAME;
  doc["version"] = SITE_DOCUMENT_VERSION;
  doc["dongle"] = section(DONGLE_FIELDS, "dongle.", values);
  json meters = json::array();
  for (int slot = 0; slot < METER_SLOTS; ++slot) {
    json m = section(METER_FIELDS, meter_prefix(slot), values);
    if (m.empty()) continue;
    // The 1-based slot number comes first, then update() adds the slot's fields after it.
    json entry = {{"slot", slot + 1}};
    entry.update(m);
    meters.push_back(entry);
  }
  doc["meters"] = meters;
  return doc.dump(2) + "\n";
}

// Names with no field spec and empty values are skipped. A key field counts as clear unless
// key_value_is_masked recognizes its text.
bool holds_key_in_clear(const SiteValues& values) {
  for (const auto& [name, value] : values) {
    const FieldSpec* spec = find_field(name);
    if (spec && spec->kind == FieldKind::Key && !value.empty() && !key_value_is_masked(value)) return true;
  }
  return false;
}

bool parse_site_document(const std::string& text, SiteValues& values, std::string& error) {
  // A NUL is refused before parsing and reported by its 1-based position, so a NUL as the 11th
  // byte gives "at byte 11".
  const size_t nul = text.find('\0');
  if (nul != std::string::npos) {
    error = "holds a NUL byte (at byte " + std::to_string(nul + 1) + "): a site document is one JSON text";
    return false;
  }
  DuplicateKeyFinder duplicates;
  // With allow_exceptions false, bad JSON yields a discarded value instead of a throw. std::ref
  // makes the parser call this finder rather than a copy of it, so the duplicate it records is
  // readable afterwards.
  const json doc = json::parse(text, std::ref(duplicates), false);
  if (doc.is_discarded()) {
    error = "is not a JSON document";
    return false;
  }
  // Checked only once parsing succeeded, because the parsed value holds only one of the two
  // duplicates and would otherwise be read without complaint.
  if (!duplicates.duplicate().empty()) {
    error = duplicates.duplicate();
    return false;
  }
  // doc is const, so contains() must come before operator[]: const operator[] on a missing key is
  // undefined in nlohmann::json.
  if (!doc.is_object() || !doc.contains("format") || doc["format"] != FORMAT_NAME) {
    error = std::string("is JSON but not a site document (\"format\": \"") + FORMAT_NAME + "\" missing)";
    return false;
  }
  if (!doc.contains("version")) {
    error = "has no version number";
    return false;
  }
  const json& version = doc["version"];
  // 0, -1, 1.0 and "1" are all refused here; a version above SITE_DOCUMENT_VERSION is refused
  // next.
  if (!version.is_number_unsigned() || version.get<uint64_t>() < 1) {
    error = "at version: " + shown(version) + " is not a version number (1, 2, ...)";
    return false;
  }
  if (version.get<uint64_t>() > SITE_DOCUMENT_VERSION) {
    error = "is of version " + std::to_string(version.get<uint64_t>()) + ", newer than this kelvaro-cli reads (" +
            std::to_string(SITE_DOCUMENT_VERSION) + ")";
    return false;
  }
  // Unknown top-level entries are checked only after the version, so a document of a newer version
  // reports its version rather than a new entry.
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    if (it.key() != "format" && it.key() != "version" && it.key() != "dongle" && it.key() != "meters") {
      error = "has an unknown entry \"" + printable(it.key()) + "\"";
      return false;
    }
  }
  // dongle and meters are both optional; a document with neither sets no value and still succeeds.
  if (doc.contains("dongle") && !read_section(doc["dongle"], "dongle", "dongle.", {}, values, error)) return false;
  if (!doc.contains("meters")) return true;
  const json& meters = doc["meters"];
  if (!meters.is_array()) {
    error = "at meters: " + shown(meters) + " must be a list";
    return false;
  }
  // Each slot may appear once, in any order within the list.
  std::set<int> seen;
  for (size_t i = 0; i < meters.size(); ++i) {
    int slot = 0;
    if (!meter_slot(meters[i], i, slot, error)) return false;
    if (!seen.insert(slot).second) {
      error = "at meters[" + std::to_string(i) + "].slot: meter slot " + std::to_string(slot + 1) + " is given twice";
      return false;
    }
    const std::string path = "meters[" + std::to_string(i) + "]";
    if (!read_section(meters[i], path, meter_prefix(slot), {"slot"}, values, error)) return false;
  }
  return true;
}
