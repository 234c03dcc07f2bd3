/*
 * Reads and writes dongle states as a text file of "[name]" sections of "field=value" lines.
 * load_states walks the file line by line, picks the named state from the map and passes each line
 * to set_field. save_states writes every field of every state under the same names, so a saved
 * file loads back whole. Saving fills a temporary file and renames it over the old one only after
 * it was written in full.
 */
#include "state_file.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// Accepts only a hex value of exactly N bytes; for a two-byte array "0A1B" fits, while "0A" or
// "0A1B2C" returns false and leaves out untouched.
template <size_t N>
bool read_bytes(const std::string& value, std::array<uint8_t, N>& out) {
  Bytes b;
  if (!parse_hex(value, b) || b.size() != N) return false;
  std::copy(b.begin(), b.end(), out.begin());
  return true;
}

template <size_t N>
std::string bytes_text(const std::array<uint8_t, N>& a) {
  return hex_compact(Bytes(a.begin(), a.end()));
}

// Returns false for an unknown field name or a badly formed value, which load_states reports as an
// error. The numbered fields run slot1..slot4, radio_hw1..4 and radio_serial1..4, as save_states
// writes them.
bool set_field(DongleState& s, const std::string& field, const std::string& value) {
  if (field == "options") {
    std::array<uint8_t, 1> o;
    if (!read_bytes(value, o)) return false;
    s.options = o[0];
    return true;
  }
  if (field == "wired_address") return read_bytes(value, s.wired_address);
  if (field == "radio_address") return read_bytes(value, s.radio_address);
  if (field == "key") return read_bytes(value, s.key);
  if (field == "hw_number") return s.hw_number = value, true;
  if (field == "serial_number") return s.serial_number = value, true;
  if (field == "module_hw") return s.module_hw = value, true;
  if (field == "module_serial") return s.module_serial = value, true;
  // firmware must be exactly three characters; any other length is rejected and the old value
  // kept.
  if (field == "firmware") return value.size() == 3 ? (s.firmware = value, true) : false;
  for (int i = 0; i < 4; ++i) {
    const std::string n = std::to_string(i + 1);
    if (field == "slot" + n) return read_bytes(value, s.slots[i]);
    if (field == "radio_hw" + n) return s.radio_hw[i] = value, true;
    if (field == "radio_serial" + n) return s.radio_serial[i] = value, true;
  }
  return false;
}

}  // namespace

bool load_states(const std::string& path, NamedStates& states, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  std::string line;
  DongleState* current = nullptr;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    // A section whose name is not in the map sets current to null, so its lines are skipped
    // unchecked until the next known section, as are lines before the first section.
    if (line.front() == '[' && line.back() == ']') {
      auto it = states.find(line.substr(1, line.size() - 2));
      current = it == states.end() ? nullptr : &it->second;
      continue;
    }
    // A line without '=' is an error wherever it stands, while one with '=' is checked only inside
    // a known section; the line number counts blank and comment lines too.
    const size_t eq = line.find('=');
    if (eq == std::string::npos || (current && !set_field(*current, line.substr(0, eq), line.substr(eq + 1)))) {
      error = path + ":" + std::to_string(number) + ": cannot use \"" + line + "\"";
      return false;
    }
  }
  return true;
}

bool save_states(const std::string& path, const NamedStates& states, std::string& error) {
  std::ostringstream out;
  out << "# kelvaro-sim state: one section per simulated dongle\n";
  for (const auto& [name, s] : states) {
    char options[4];
    std::snprintf(options, sizeof options, "%02X", s.options);
    out << "[" << name << "]\n"
        << "options=" << options << "\n"
        << "wired_address=" << bytes_text(s.wired_address) << "\n"
        << "radio_address=" << bytes_text(s.radio_address) << "\n"
        << "key=" << bytes_text(s.key) << "\n";
    for (int i = 0; i < 4; ++i) out << "slot" << i + 1 << "=" << bytes_text(s.slots[i]) << "\n";
    for (int i = 0; i < 4; ++i) {
      out << "radio_hw" << i + 1 << "=" << s.radio_hw[i] << "\n"
          << "radio_serial" << i + 1 << "=" << s.radio_serial[i] << "\n";
    }
    out << "hw_number=" << s.hw_number << "\n"
        << "serial_number=" << s.serial_number << "\n"
        << "module_hw=" << s.module_hw << "\n"
        << "module_serial=" << s.module_serial << "\n"
        << "firmware=" << s.firmware << "\n";
  }
  // The text is written to path + ".tmp" and renamed over path, so a reader sees either the old
  // file or the complete new one; the inner scope closes the stream before the rename.
  const std::string temp = path + ".tmp";
  {
    std::ofstream file(temp, std::ios::trunc);
    if (!file) {
      error = "cannot write " + temp;
      return false;
    }
    chmod(temp.c_str(), 0600);
    file << out.str();
    if (!file.flush()) {
      error = "cannot write " + temp;
      return false;
    }
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    error = "cannot replace " + path;
    return false;
  }
  return true;
}
