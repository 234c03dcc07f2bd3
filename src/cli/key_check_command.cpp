/*
 * Runs the key-check subcommand: it reads options from argv[2] on, loads the key list, and takes
 * telegram hex strings from the arguments or from a file. Each telegram gets one printed line made
 * by key_check_line. key_check_exit_code then folds all lines into one exit code, in which any
 * input error outranks a key that does not fit.
 */
#include "cli/key_check_command.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "cli/exit_codes.h"
#include "cli/key_list_file.h"
#include "codec/radio_telegram.h"
#include "crypto/hex_text.h"
#include "platform/private_file.h"

namespace {

const char* const KEY_CHECK_USAGE =
    "usage: kelvaro-cli key-check --keys FILE TELEGRAM_HEX...\n"
    "       kelvaro-cli key-check --keys FILE --telegrams FILE\n"
    "Tries each meter's key of the list on its encrypted telegrams (security mode 5). A\n"
    "telegram is given from its L field on, without CRCs, as receivers log it; --telegrams\n"
    "reads one per line (blank lines and # comments are skipped). One line per telegram:\n"
    "<id>: key fits | key does not fit | no key in the list | not encrypted | what is wrong.\n"
    "Exit codes: 0 every key tried fits, 1 a key does not fit, 2 usage or input error.\n";

// Eight lowercase hex digits with leading zeros: 0x1234 gives "00001234".
std::string id_text(uint32_t id) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(id));
  return text;
}

KeyCheckLine input_error(std::string text) {
  KeyCheckLine line;
  line.text = std::move(text);
  line.input_error = true;
  return line;
}

}  // namespace

KeyCheckLine key_check_line(const std::string& hex, int number, const KeyList& keys) {
  const std::string which = "telegram " + std::to_string(number);
  std::string digits;
  for (char c : hex) {
    // Blanks and carriage returns are skipped, so "68 44" and lines from CRLF files pass; any
    // other non-hex character rejects the telegram.
    if (c == ' ' || c == '\t' || c == '\r') continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) return input_error(which + ": holds characters that are not hex digits");
    digits += c;
  }
  // An odd count is refused before conversion; "684", for example, has three digits.
  if (digits.size() % 2) return input_error(which + ": an odd number of hex digits");
  std::vector<uint8_t> bytes(digits.size() / 2);
  convertStringToHex(digits.c_str(), bytes.data(), bytes.size());
  RadioTelegram telegram;
  std::string problem;
  if (!parse_radio_telegram(bytes.data(), bytes.size(), telegram, problem)) {
    // The identification number stands at bytes 4 to 7 of the link layer.
    const std::string who = bytes.size() >= 8 ? id_text(bytes[4] | bytes[5] << 8 | bytes[6] << 16 |
                                                        static_cast<uint32_t>(bytes[7]) << 24)
                                              : which;
    return input_error(who + ": " + problem);
  }
  KeyCheckLine line;
  const std::string id = id_text(telegram.address.id);
  // Unencrypted telegrams are reported before the list is searched, so no key is needed for them.
  if (security_mode(telegram) == 0) {
    line.text = id + ": not encrypted";
    return line;
  }
  // The entry is found by manufacturer and identification number together.
  const KeyListEntry* entry = keys.find(telegram.address.manufacturer, telegram.address.id);
  if (!entry) {
    line.text = id + ": no key in the list";
    return line;
  }
  switch (mode5_key_fits(telegram, entry->key, problem)) {
    case KeyFit::Fits:
      line.tried = line.fits = true;
      line.text = id + ": key fits";
      return line;
    case KeyFit::DoesNotFit:
      line.tried = true;
      line.text = id + ": key does not fit";
      return line;
    // Any other outcome is an input error, with the reason mode5_key_fits left in problem.
    default:
      return input_error(id + ": " + problem);
  }
}

// Any input error gives 2 at once. Otherwise one tried key that does not fit gives 1, and lines
// with no key tried, such as "not encrypted", leave 0.
int key_check_exit_code(const std::vector<KeyCheckLine>& lines) {
  bool unfit = false;
  for (const KeyCheckLine& line : lines) {
    if (line.input_error) return CLI_EXIT_USAGE;
    unfit = unfit || (line.tried && !line.fits);
  }
  return unfit ? CLI_EXIT_FAILED : CLI_EXIT_DONE;
}

int run_key_check_command(int argc, char** argv) {
  std::string keys_file, telegrams_file;
  std::vector<std::string> telegrams;
  // argv[1] is the subcommand itself. Options come in any order, and a repeated --keys or
  // --telegrams keeps the last file.
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      std::fputs(KEY_CHECK_USAGE, stdout);
      return CLI_EXIT_DONE;
    }
    // A --keys or --telegrams given as the last argument has no file to take.
    if ((arg == "--keys" || arg == "--telegrams") && i + 1 >= argc) {
      std::fprintf(stderr, "kelvaro-cli: %s needs a file (see kelvaro-cli key-check --help)\n", arg.c_str());
      return CLI_EXIT_USAGE;
    }
    if (arg == "--keys") {
      keys_file = argv[++i];
    } else if (arg == "--telegrams") {
      telegrams_file = argv[++i];
    } else if (arg.rfind("--", 0) == 0) {
      std::fprintf(stderr, "kelvaro-cli: unexpected argument \"%s\" for key-check (see kelvaro-cli key-check --help)\n",
                   arg.c_str());
      return CLI_EXIT_USAGE;
    } else {
      telegrams.push_back(arg);
    }
  }
  // Telegrams on the command line and a telegrams file exclude each other, so giving both or
  // neither is a usage error.
  const char* missing = keys_file.empty() ? "--keys FILE is missing"
                        : telegrams.empty() == telegrams_file.empty()
                            ? "give the telegrams either as arguments or with --telegrams FILE"
                            : nullptr;
  if (missing) {
    std::fprintf(stderr, "kelvaro-cli: %s (see kelvaro-cli key-check --help)\n", missing);
    return CLI_EXIT_USAGE;
  }
  // Core dumps are turned off before the keys are read; when that fails, the run goes on with a
  // warning.
  if (!forbid_core_dumps()) std::fprintf(stderr, "kelvaro-cli: warning: core dumps could not be turned off\n");
  KeyList keys;
  std::string error;
  if (!read_key_list_file(keys_file, keys, error)) {
    std::fprintf(stderr, "kelvaro-cli: %s\n", error.c_str());
    return CLI_EXIT_USAGE;
  }
  if (!telegrams_file.empty()) {
    std::ifstream in(telegrams_file, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "kelvaro-cli: %s: cannot be read: %s\n", telegrams_file.c_str(), std::strerror(errno));
      return CLI_EXIT_USAGE;
    }
    for (std::string line; std::getline(in, line);) {
      // Empty lines, blank ones and those whose first non-blank character is # are skipped. Kept
      // lines keep their blanks for key_check_line to drop.
      const size_t first = line.find_first_not_of(" \t\r");
      if (first != std::string::npos && line[first] != '#') telegrams.push_back(line);
    }
    // A file of only comments and blank lines is a usage error.
    if (telegrams.empty()) {
      std::fprintf(stderr, "kelvaro-cli: %s: holds no telegrams\n", telegrams_file.c_str());
      return CLI_EXIT_USAGE;
    }
  }
  std::vector<KeyCheckLine> lines;
  for (size_t i = 0; i < telegrams.size(); ++i) {
    // Telegrams are numbered from 1 in the order given, and each line is printed as soon as it is
    // made.
    lines.push_back(key_check_line(telegrams[i], static_cast<int>(i) + 1, keys));
    std::printf("%s\n", lines.back().text.c_str());
  }
  return key_check_exit_code(lines);
}
