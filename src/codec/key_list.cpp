/*
 * Parses key list text into KeyListEntry values and looks meters up in the resulting KeyList.
 * parse_key_list walks the text line by line, skipping blanks, comments and one leading header. It
 * splits each remaining line into trimmed fields, validates them into an entry, and checks it
 * against earlier entries for conflicting keys. Errors collect across the whole text; the list is
 * replaced only when none arose. find then picks an entry by id and manufacturer.
 */
#include "codec/key_list.h"

#include <cctype>
#include <cstdio>

#include "crypto/hex_text.h"

namespace {

std::string trimmed(const std::string& text) {
  size_t first = 0, last = text.size();
  while (first < last && (text[first] == ' ' || text[first] == '\t')) ++first;
  while (last > first && (text[last - 1] == ' ' || text[last - 1] == '\t')) --last;
  std::string field = text.substr(first, last - first);
  // Quotes are removed after trimming, so a field such as ` " 12" ` keeps the blank that was
  // inside the quotes.
  if (field.size() >= 2 && field.front() == '"' && field.back() == '"') field = field.substr(1, field.size() - 2);
  return field;
}

std::vector<std::string> fields_of(const std::string& line) {
  // A line holding any ';' is split on ';' only, so commas inside it stay part of the fields.
  const char separator = line.find(';') != std::string::npos ? ';' : ',';
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t end = line.find(separator, start);
    // An empty line gives one empty field, and a trailing separator adds an empty last field.
    fields.push_back(trimmed(line.substr(start, end - start)));
    if (end == std::string::npos) return fields;
    start = end + 1;
  }
}

bool all_hex(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

bool is_header(const std::vector<std::string>& fields) {
  for (const auto& field : fields)
    if (all_hex(field)) return false;
  return true;
}

std::string line_text(int line) { return "line " + std::to_string(line); }

std::string meter_text(const KeyListEntry& entry) {
  char id[9];
  std::snprintf(id, sizeof id, "%08x", static_cast<unsigned>(entry.id));
  if (entry.manufacturer == 0) return id;
  const unsigned code = entry.manufacturer;
  // This reverses manufacturer_code_of_letters: five bits per letter plus 0x40, so 0x2C2D prints
  // as "KAM ".
  const char letters[5] = {static_cast<char>(((code >> 10) & 0x1F) + 0x40), static_cast<char>(((code >> 5) & 0x1F) + 0x40),
                           static_cast<char>((code & 0x1F) + 0x40), ' ', '\0'};
  return letters + std::string(id);
}

// The entry of one line, or the error (without the key's digits).
bool entry_of_fields(const std::vector<std::string>& fields, int line, KeyListEntry& entry, std::string& error) {
  const std::string where = line_text(line) + ": ";
  if (fields.size() != 2 && fields.size() != 3) {
    error = where + "expected MANUFACTURER;ID;KEY or ID;KEY, found " + std::to_string(fields.size()) + " fields";
    return false;
  }
  entry.line = line;
  if (fields.size() == 3) {
    entry.manufacturer = manufacturer_code_of_letters(fields[0]);
    if (entry.manufacturer == 0) {
      error = where + "the manufacturer must be three letters, such as KAM";
      return false;
    }
  }
  // The id is the second-to-last field both with and without a manufacturer.
  const std::string& id = fields[fields.size() - 2];
  if (id.size() != 8 || !all_hex(id)) {
    error = where + "the identification number must be eight hex digits (this one has " + std::to_string(id.size()) +
            " characters)";
    return false;
  }
  // stoul cannot fail or overflow here, because eight hex digits were just checked.
  entry.id = static_cast<uint32_t>(std::stoul(id, nullptr, 16));
  const std::string& key = fields.back();
  // Characters are checked before length. Neither error text includes the key's digits.
  if (!all_hex(key)) {
    error = where + (key.empty() ? "the key is missing" : "the key holds a character that is not a hex digit");
    return false;
  }
  if (key.size() != 32) {
    error = where + "the key must be 32 hex digits (this one has " + std::to_string(key.size()) + ")";
    return false;
  }
  convertStringToHex(key.c_str(), entry.key.data(), entry.key.size());
  return true;
}

bool same_meter(const KeyListEntry& a, const KeyListEntry& b) {
  // An entry without a manufacturer matches the same id under any maker.
  return a.id == b.id && (a.manufacturer == b.manufacturer || a.manufacturer == 0 || b.manufacturer == 0);
}

}  // namespace

uint16_t manufacturer_code_of_letters(const std::string& letters) {
  if (letters.size() != 3) return 0;
  unsigned code = 0;
  for (char c : letters) {
    if (!std::isalpha(static_cast<unsigned char>(c))) return 0;
    // isalpha and toupper map the letters A to Z to 1 to 26, five bits each. "KAM" gives 11<<10 |
    // 1<<5 | 13 = 0x2C2D.
    code = code << 5 | static_cast<unsigned>(std::toupper(static_cast<unsigned char>(c)) - 0x40);
  }
  return static_cast<uint16_t>(code);
}

const KeyListEntry* KeyList::find(uint16_t manufacturer, uint32_t id) const {
  const KeyListEntry* id_only = nullptr;
  const KeyListEntry* any_maker = nullptr;
  bool makers_disagree = false;
  for (const auto& entry : entries_) {
    if (entry.id != id) continue;
    // An entry naming this exact manufacturer wins at once; an id-only entry is kept as the
    // fallback.
    if (manufacturer != 0 && entry.manufacturer == manufacturer) return &entry;
    if (entry.manufacturer == 0) id_only = &entry;
    // Each later entry of the id is compared with the first one seen, so any key that differs from
    // it marks disagreement.
    if (any_maker && any_maker->key != entry.key) makers_disagree = true;
    if (!any_maker) any_maker = &entry;
  }
  // A known manufacturer never falls back to an entry of another maker, only to an id-only one.
  if (manufacturer != 0) return id_only;
  return makers_disagree ? nullptr : any_maker;
}

bool parse_key_list(const std::string& text, KeyList& list, std::vector<std::string>& errors) {
  std::vector<KeyListEntry> entries;
  const size_t errors_before = errors.size();
  // A UTF-8 byte order mark at the very start is skipped.
  size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  bool header_allowed = true;
  // Using `<=` also reads the text after the last newline; the loop ends once start passes the
  // end.
  for (int line = 1; start <= text.size(); ++line) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string content = text.substr(start, end - start);
    start = end + 1;
    if (!content.empty() && content.back() == '\r') content.pop_back();
    const std::string bare = trimmed(content);
    // Blank and comment lines do not use up the header allowance, so a header may follow them.
    if (bare.empty() || bare[0] == '#') continue;
    const std::vector<std::string> fields = fields_of(bare);
    // Only the first meaningful line may be a header; after it every line must be an entry.
    if (header_allowed && is_header(fields)) {
      header_allowed = false;
      continue;
    }
    header_allowed = false;
    KeyListEntry entry;
    std::string error;
    if (!entry_of_fields(fields, line, entry, error)) {
      errors.push_back(error);
      continue;
    }
    bool repeated = false;
    for (const auto& earlier : entries) {
      if (!same_meter(earlier, entry)) continue;
      // A different key gives an error naming both lines, even when one entry has no manufacturer.
      if (earlier.key != entry.key) {
        errors.push_back(line_text(earlier.line) + " and " + line_text(line) + ": meter " + meter_text(entry) +
                         " has two different keys");
      }
      // Only an entry with the same manufacturer is dropped as a repeat; an id-only and a named
      // entry are both kept.
      repeated = repeated || earlier.manufacturer == entry.manufacturer;
    }
    if (!repeated) entries.push_back(entry);
  }
  // If any line of this text failed, `list` is left as it was.
  if (errors.size() != errors_before) return false;
  list = KeyList(std::move(entries));
  return true;
}
