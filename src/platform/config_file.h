// The configuration file Kelvaro.ini, shared by all users of the computer: the last COM
// port, an optional service access code and the user login store. It is always read and
// written whole and never held open.
#pragma once

#include <string>

// The reader's buffer: the text with its terminating zero byte must fit.
constexpr int kConfigBufferSize = 8192;

// Reads the whole file into `buffer` (of `size` bytes). Returns 1 with the text, or 0 with an
// error text in the buffer: "Unable to open file\n" or "File too big\n", followed by a line
// that names the file and the cause. Lines longer than 255 characters are cut to their first
// 255. What is not a regular file (a FIFO, a device, a folder) is refused without blocking, and
// a symbolic link is refused, never followed.
int rdCfgFile(char* buffer, int size);

// Replaces the file's whole content by `text`. The new text goes to a temporary file in
// the same folder that is renamed over the old one, so the file is never left half
// written; when that fails the old file stays as it was. Returns 1, or 0 with errno set when
// the text could not be written (a file-size limit gives EFBIG, as a full disk gives ENOSPC).
// The file is made group-writable, not world-readable (0660), with the folder's group.
// The temporary file has a name of the program's own ("Kelvaro.ini.kelvaro-write.XXXXXX",
// created exclusively); those that a killed write left behind are removed once they are a
// minute old. No other file of the folder is ever removed.
int wrCfgFile(const char* text);
int write_config_bytes(const std::string& bytes);

struct ConfigBytes {
  enum Status { Ok, Missing, Unreadable, TooBig } status = Ok;
  std::string bytes;  // the file's bytes exactly as stored, NUL bytes and all (when Ok)
  std::string error;  // as rdCfgFile leaves it in its buffer (when not Ok)
};

// True when the file's text holds the service access code `code` at its first "@": an "@"
// earlier in the file, for instance in a user record, keeps service mode off.
bool service_code_at_first_at(const char* text, const std::string& code);

// The TooBig result for the file at `path`: "File too big" and the limit.
ConfigBytes config_too_big(const std::string& path);

// Reads the file's bytes as they are stored. A file is Ok only when rdCfgFile would read it.
ConfigBytes read_config_bytes();

// What rdCfgFile makes of the file's bytes: 1 with the text in `buffer`, or 0 when it is too
// big for the buffer (the buffer then holds the part read so far).
int config_text_view(const std::string& bytes, char* buffer, int size);

// True when a file holding `bytes` would be read back by rdCfgFile.
bool config_text_reads_back(const std::string& bytes);

// The COM port item remembered on the first line ("COM  3;" gives "COM  3"), or the empty
// text when the text names none.
std::string cfg_com_item(const char* text);

// Makes "<item>;" the text's first line: it replaces the COM line that is there (keeping its
// line end, LF or CR LF), or goes in front of a first line that is something else, ended by a
// line feed, so no other byte of the text is lost.
void cfg_put_com_item(std::string& text, const std::string& item);
