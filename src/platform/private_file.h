// Files that hold secrets: read only when no one but their owner may read them, and kept out
// of core dumps once read.
#pragma once

#include <string>

// The whole file. False with `error` (naming the file) when it cannot be read, is not a
// file, or is readable by group or others (as ssh refuses such a private key). Windows keeps
// who may read a file in its access list, which this does not judge.
bool read_private_file(const std::string& path, std::string& text, std::string& error);

// The whole file, also when group or others may read it; then `warning` says so and how to
// make it private (empty otherwise). For lists of keys that arrive from elsewhere, which the
// user should protect but must still be able to use.
bool read_secret_file(const std::string& path, std::string& text, std::string& warning, std::string& error);

// From now on the process leaves no core dump (keys read from the file or from a dongle in
// service mode stay in its memory). False when the system refused.
bool forbid_core_dumps();
