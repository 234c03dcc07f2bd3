// A change of the configuration file: read, changed and written back under the file's lock,
// so that no other writer's change is lost, and refused before anything is written when the
// result would not read back.
#pragma once

#include <functional>
#include <string>

// Changes the file's bytes (as stored, NUL bytes and over-long lines included, so that the
// text outside the change is kept as it was). Returns the empty text to have the result
// written, or the reason the change is refused (the file is then left alone).
using ConfigChange = std::function<std::string(std::string& bytes)>;

enum class WhenConfigMissing { Refuse, Create };

struct ConfigEdit {
  bool written = false;
  std::string message;  // for the user; empty when there is nothing to say
};

ConfigEdit edit_config_file(const ConfigChange& change, WhenConfigMissing missing = WhenConfigMissing::Refuse);

// The message for a file that could not be read, in the form every reader of the file shows.
std::string config_read_error_message(const std::string& reader_error);
