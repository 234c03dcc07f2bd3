/*
 * Linux text already has the wanted line breaks, so it returns unchanged.
 */
#include "platform/text_lines.h"

std::string with_system_line_ends(const std::string& text) { return text; }
