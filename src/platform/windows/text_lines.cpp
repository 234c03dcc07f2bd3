/*
 * Turns each bare \n into \r\n and leaves \r\n alone: "a\nb\r\n" becomes "a\r\nb\r\n".
 */
#include "platform/text_lines.h"

std::string with_system_line_ends(const std::string& text) {
  std::string lines;
  lines.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) lines += '\r';
    lines += text[i];
  }
  return lines;
}
