// UTF-8, the program's texts, and UTF-16, what Windows' W calls take: a text handed to
// Windows through an A call would be read in the ANSI code page and garbled ("ORVELTÂ®").
#pragma once

#include <string>

std::wstring wide_text(const std::string& utf8);
std::string utf8_text(const std::wstring& wide);
