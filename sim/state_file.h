// Keeps dongle states in a small text file ("[name]" sections of "field=value" lines), so
// that settings written survive a restart of the simulator.
#pragma once

#include <map>
#include <string>

#include "dongle.h"

using NamedStates = std::map<std::string, DongleState>;

// Reads the sections of `path` over the states already in `states` (only sections whose
// name is present are used). False when the file cannot be read or is malformed; `error`
// then says why.
bool load_states(const std::string& path, NamedStates& states, std::string& error);

// Writes all states (through a temporary file and a rename; the file is private to the user).
bool save_states(const std::string& path, const NamedStates& states, std::string& error);
