// The dongle key of kelvaro-cli: read from a file only its owner may read, and kept out of
// core dumps.
#pragma once

#include <string>

// The first line of the file that is not blank or a # comment: 32 hex digits, in normal form.
// False with `error` (naming the file) when it cannot be read, is readable by group or others
// (as ssh refuses such a private key), or holds no key or a bad one.
bool read_key_file(const std::string& path, std::string& key, std::string& error);
