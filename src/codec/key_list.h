// Key lists that come with the meters: text files of lines MANUFACTURER;ID;KEY or ID;KEY.
// Parsing is pure; errors name lines and never repeat a key.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct KeyListEntry {
  uint16_t manufacturer = 0;  // 0 when the line gives none: then it holds for any maker
  uint32_t id = 0;
  std::array<uint8_t, 16> key{};
  int line = 0;  // 1-based line of the text
};

class KeyList {
 public:
  KeyList() = default;
  explicit KeyList(std::vector<KeyListEntry> entries) : entries_(std::move(entries)) {}

  // The entry for a meter: one naming its manufacturer and number, else one naming the number
  // alone; nullptr when the list has none. Manufacturer 0 (not known): any entry of the
  // number, unless entries of several makers give it different keys.
  const KeyListEntry* find(uint16_t manufacturer, uint32_t id) const;

  const std::vector<KeyListEntry>& entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }

 private:
  std::vector<KeyListEntry> entries_;
};

// Parses a key list. Accepted: `,` or `;` between fields, one header line at the top (a line
// none of whose fields is hex digits alone), `#` comments, blank lines, CRLF line ends, a UTF-8
// byte order mark, blanks and double quotes around fields. Manufacturer: three letters;
// ID: eight hex digits; key: 32 hex digits; either case.
// A line that is not valid gives an error naming it (never the key); the same meter with
// two different keys gives an error naming both lines; the same key twice is kept once.
// True when there are no errors; `list` then holds every entry.
bool parse_key_list(const std::string& text, KeyList& list, std::vector<std::string>& errors);

// Three letters (either case) to the EN 13757-3 manufacturer code; 0 when not three letters.
uint16_t manufacturer_code_of_letters(const std::string& letters);
