/*
 * Reads the dongle key from an owner-only file. Blank and # lines are skipped, and the first other
 * line alone is checked as a key field, so a bad first key fails even when later lines hold good
 * ones.
 */
#include "cli/key_file.h"

#include <sstream>

#include "platform/private_file.h"
#include "session/site_fields.h"

bool read_key_file(const std::string& path, std::string& key, std::string& error) {
  std::string text;
  if (!read_private_file(path, text, error)) return false;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // On an all-blank line this erase empties it; the next find then returns npos, and npos + 1
    // wraps to 0, so the second erase does nothing.
    line.erase(0, line.find_first_not_of(" \t\r"));
    line.erase(line.find_last_not_of(" \t\r") + 1);
    if (line.empty() || line[0] == '#') continue;
    FieldSpec spec{"key", FieldKind::Key, 0, 0, -1};
    std::string why;
    if (key_value_is_masked(line) || !normalize_field_value(spec, line, key, why)) {
      error = path + ": the key " + (key_value_is_masked(line) ? "is masked" : why);
      return false;
    }
    return true;
  }
  error = path + ": holds no key";
  return false;
}
