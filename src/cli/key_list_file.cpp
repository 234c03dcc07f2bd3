/*
 * Loads a meter key list from an owner-only file and copies its keys into the meter slots of a
 * site document or of plan rows. A list that parses but holds no keys is still an error. A failed
 * parse lists every collected message under the file name, one per indented line.
 */
#include "cli/key_list_file.h"

#include <cstdio>

#include "platform/private_file.h"
#include "session/listed_keys.h"

bool read_key_list_file(const std::string& path, KeyList& keys, std::string& error) {
  std::string text;
  if (!read_private_file(path, text, error)) return false;
  std::vector<std::string> errors;
  if (parse_key_list(text, keys, errors)) {
    if (!keys.empty()) return true;
    error = path + ": holds no keys";
    return false;
  }
  error = path + ":";
  for (const std::string& e : errors) error += "\n  " + e;
  return false;
}

bool use_key_list(const std::string& path, bool batch, SiteValues& site, std::vector<PlanRow>& rows,
                  std::string& error) {
  KeyList keys;
  if (!read_key_list_file(path, keys, error)) return false;
  // In a batch the shared site values are left alone; only each row's own wanted values take the
  // list's keys below.
  if (!batch)
    for (const std::string& note : take_listed_keys(site, keys)) std::fprintf(stderr, "kelvaro-cli: %s\n", note.c_str());
  for (PlanRow& row : rows)
    for (const std::string& note : take_listed_keys(row.wanted, keys))
      std::fprintf(stderr, "kelvaro-cli: row %d: %s\n", row.row, note.c_str());
  return true;
}
