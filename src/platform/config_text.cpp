#include "platform/config_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/settings.h"

namespace {

// rdCfgFile's cut of a long line.
constexpr size_t kMaxLineKept = 255;

}  // namespace

bool service_code_at_first_at(const char* text, const std::string& code) {
  const char* at = std::strchr(text, '@');
  return at && !code.empty() && std::strncmp(at, code.c_str(), code.size()) == 0;
}

int config_text_view(const std::string& bytes, char* buffer, int size) {
  size_t used = 0;
  buffer[0] = '\0';
  // Every line feed ends a line, and the end of the bytes ends one more (maybe empty) line.
  for (size_t from = 0;;) {
    size_t end = bytes.find('\n', from);
    if (end == std::string::npos) end = bytes.size();
    size_t length = end - from;
    // A line that a Windows editor ended in CR LF reads as the same line ended in LF.
    if (length > 0 && end < bytes.size() && bytes[end - 1] == '\r') --length;
    if (used + length >= static_cast<size_t>(size) - 1) return 0;
    const size_t kept = std::min(length, kMaxLineKept);
    std::memcpy(buffer + used, bytes.data() + from, kept);
    used += kept;
    buffer[used++] = '\n';
    buffer[used] = '\0';
    if (end == bytes.size()) break;
    from = end + 1;
  }
  buffer[--used] = '\0';
  return 1;
}

bool config_text_reads_back(const std::string& bytes) {
  std::string scratch(kConfigBufferSize, '\0');
  return config_text_view(bytes, scratch.data(), kConfigBufferSize) == 1;
}

std::string cfg_com_item(const char* text) {
  if (std::strncmp(text, "COM", 3) != 0 || !std::strchr(text, ';')) return {};
  return std::string(text, strnlen(text, 6));
}

void cfg_put_com_item(std::string& text, const std::string& item) {
  const std::string entry = item + ";";
  // "COM  3;" alone on the first line, which may end in CR LF when the file was edited on Windows.
  const bool starts_with_com_line = text.compare(0, 3, "COM") == 0 && text.size() >= 7 && text[6] == ';' &&
                                    (text.size() == 7 || text[7] == '\n' || text.compare(7, 2, "\r\n") == 0);
  if (!starts_with_com_line) {  // empty, or a first line made by hand, which is kept
    text.insert(0, entry + "\n");
    return;
  }
  text.replace(0, 7, entry);
  if (text.size() == entry.size()) text += '\n';
}

ConfigBytes config_too_big(const std::string& path) {
  ConfigBytes result;
  result.status = ConfigBytes::TooBig;
  result.error = "File too big\n" + path + ": more than " + std::to_string(kConfigBufferSize - 2) + " characters\n";
  return result;
}

int rdCfgFile(char* buffer, int size) {
  const ConfigBytes file = read_config_bytes();
  if (file.status == ConfigBytes::Ok && config_text_view(file.bytes, buffer, size)) return 1;
  const std::string error = file.status == ConfigBytes::Ok ? config_too_big(settings::config_file_path()).error : file.error;
  std::snprintf(buffer, static_cast<size_t>(size), "%s", error.c_str());
  return 0;
}

int wrCfgFile(const char* text) { return write_config_bytes(text); }
