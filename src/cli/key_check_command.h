// kelvaro-cli key-check: does a key of the list decrypt its meter's telegrams?
//
//   kelvaro-cli key-check --keys FILE TELEGRAM_HEX...
//   kelvaro-cli key-check --keys FILE --telegrams FILE
//
// One line per telegram: "<id>: key fits", "<id>: key does not fit", "<id>: no key in the
// list", "<id>: not encrypted", or what is wrong with the telegram. Never prints a key.
#pragma once

#include <string>
#include <vector>

#include "codec/key_list.h"

struct KeyCheckLine {
  std::string text;
  bool tried = false;        // a key was tried on it
  bool fits = false;
  bool input_error = false;  // not a telegram
};

// The line for one telegram given as hex text (blanks allowed); `number` names it when it
// has no readable identification number.
KeyCheckLine key_check_line(const std::string& hex, int number, const KeyList& keys);

// The exit code for the lines: 2 when one is an input error, else 1 when a key did not fit,
// else 0.
int key_check_exit_code(const std::vector<KeyCheckLine>& lines);

// Runs the key-check command (argv[1] is "key-check"); the exit code.
int run_key_check_command(int argc, char** argv);
