/*
 * Builds and parses the names of COM ports 1 to 100. com_item_text pads a number into a
 * six-character list item, and com_port_name strips that item to a name. com_port_number turns a
 * name back into its number, and com_list_entry joins an item, its device, a description and a
 * busy mark into one list line of at most kMaxComEntryChars.
 */
#include "platform/com_names.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

std::string com_item_text(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "COM%3d", n);  // "COM  1" .. "COM 99", "COM100"
  return text;
}

std::string com_port_name(const std::string& item) {
  std::string name;
  for (char c : item)
    if (c != ' ') name += c;
  return name;
}

std::string com_list_entry(const std::string& item, const std::string& device, const std::string& description,
                           bool busy) {
  const std::string busy_mark = busy ? "  [in use]" : "";
  // A device named as the port itself (Windows' "COM5") is not said twice.
  std::string entry = device == com_port_name(item) ? item : item + "  " + device;
  if (!description.empty()) entry += "  " + description;
  const size_t room = kMaxComEntryChars - busy_mark.size();
  // Three characters are kept free for "...": with the 10-character busy mark, room is 62, so a
  // 70-character entry keeps its first 59 characters, gets "..." and then the mark, 72 in all.
  if (entry.size() > room) entry = entry.substr(0, room - 3) + "...";
  return entry + busy_mark;
}

// Every item from 1 to 100 is six characters wide, so the width of the first item's text cuts the
// item off any entry.
std::string com_item_of_entry(const std::string& entry) { return entry.substr(0, com_item_text(kFirstComPort).size()); }

int com_port_number(const std::string& port_name) {
  // Windows takes its port names in any case: "com12" and "Com12" are COM12.
  if (port_name.size() < 4) return 0;
  for (size_t i = 0; i < 3; ++i)
    if (std::toupper(static_cast<unsigned char>(port_name[i])) != "COM"[i]) return 0;
  const char* digits = port_name.c_str() + 3;
  char* end = nullptr;
  const long n = std::strtol(digits, &end, 10);
  // Rejects names with nothing numeric after "COM" or with trailing text ("COM3x"), a sign or
  // space that strtol would accept ("COM+3", "COM 3"), and numbers outside 1 to 100.
  if (*end != '\0' || !std::isdigit(static_cast<unsigned char>(*digits)) || n < kFirstComPort || n > kLastComPort)
    return 0;
  return static_cast<int>(n);
}
