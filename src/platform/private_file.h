// Files that hold secrets: read only when no one but their owner may read them, and kept out
// of core dumps once read.
#pragma once

#include <string>

// The whole file. False with `error` (naming the file) when it cannot be read, is not a
// file, or is readable by group or others (as ssh refuses such a private key). Windows keeps
// who may read a file in its access list, which this does not judge.
bool read_private_file(const std::string& path, std::string& text, std::string& error);

// From now on the process leaves no core dump (keys read from the file or from a dongle in
// service mode stay in its memory). False when the system refused.
bool forbid_core_dumps();
