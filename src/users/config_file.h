// The configuration file Kelvaro.ini, shared by all users of the computer: the last COM
// port, an optional service access code and the user login store. It is always read and
// written whole and never held open.
#pragma once

#include <string>

// Reads the whole file into `buffer` (of `size` bytes). Returns 1 with the text, or 0 with
// "Unable to open file\n" or "File too big\n" in the buffer. Lines longer than 255
// characters are cut to their first 255.
int rdCfgFile(char* buffer, int size);

// Replaces the file's whole content by `text`. The new text goes to a temporary file in
// the same folder that is renamed over the old one, so the file is never left half
// written; when that fails the old file stays as it was. Returns 1, or 0 with errno set when
// the text could not be written. Temporary files that a killed write left behind are
// removed once they are a minute old.
int wrCfgFile(const char* text);

// The COM port item remembered on the first line ("COM  3;" gives "COM  3"), or the empty
// text when the text names none.
std::string cfg_com_item(const char* text);

// Makes "<item>;\n" the text's first line (the text has `size` bytes of room): it replaces
// the COM line that is there, or goes in front of a first line that is something else.
// False, with the text unchanged, when the text has no room for it.
bool cfg_put_com_item(char* text, int size, const char* item);
