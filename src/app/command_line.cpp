/*
 * Turns argv into a CommandLine. Help and version stop parsing and carry the text to print, while
 * --port is kept for the program itself. The FOX toolkit's options are collected with argv[0] for
 * FXApp::init. Parsing stops at the first help, version or error, and each error text names the
 * program as it was started and points to --help. The file also builds the message for an X
 * display that cannot be opened and takes the version number from app_ver.
 */
#include "app/command_line.h"

#include <cstring>

#include "app/constants.h"

namespace {

// Options that FXApp::init understands; the first group takes a value.
const char* const kToolkitOptionsWithValue[] = {"-display", "-tracelevel", "-maxcolors"};
// Flags go to the toolkit alone, with no value taken after them.
const char* const kToolkitFlags[] = {"-sync", "-noshm", "-shm"};

// Looks for an exact match in [first, last) and is used against both tables.
bool listed(const std::string& arg, const char* const* first, const char* const* last) {
  for (; first != last; ++first)
    if (arg == *first) return true;
  return false;
}

// The full usage text, with the program's invoked name in its first line.
std::string help_text(const std::string& program) {
  return "Usage: " + program + " [OPTION]...\n"
         "Installation and service tool for Pellorin radio modules (dongles) beside utility meters.\n"
         "\n"
         "  -h, --help           show this help and exit\n"
         "  -V, --version        show the version and exit\n"
         "  --port PATH          use the serial device PATH (e.g. /dev/ttyUSB0 or a\n"
         "                       /dev/serial/by-id/ name) for the M-Bus line in this run: it\n"
         "                       gets a COM number (COM 97 ... COM100) through a link in the\n"
         "                       ports folder and is preselected\n"
         "  -display DISPLAY     the X display to use (also --display)\n"
         "  -sync, -noshm, -shm, -tracelevel N, -maxcolors N\n"
         "                       passed to the FOX toolkit\n"
         "\n"
         "Environment:\n"
         "  DISPLAY              the X display, unless -display names one\n"
         "  KELVARO_DATA_DIR     all-users data folder that holds Pellorin/Kelvaro/Kelvaro.ini\n"
         "                       (default /var/lib)\n"
         "  KELVARO_PORTS_DIR    folder whose COMn links name the serial ports\n"
         "                       (default ~/.local/share/kelvaro/ports)\n"
         "  KELVARO_LOCK_DIR     folder of the serial ports' UUCP lock files (default /run/lock)\n"
         "  KELVARO_JOBS_DIR     folder of the job records that site reports are made from\n"
         "                       (default ~/.local/share/kelvaro/jobs)\n"
         "  KELVARO_STICK        sim:SOCKET to use kelvaro-sim's virtual USB radio stick\n"
         "  KELVARO_STICK_PREFIX first two characters of the USB radio stick's serial number\n"
         "  KELVARO_LOGINKEY     login-store key (32 hex digits), else the file 'loginkey'\n"
         "                       in the configuration folder\n"
         "  KELVARO_SERVICE_CODE service access code looked for in the configuration file\n"
         "  KELVARO_VENDOR_URL   maker's web address shown in the About box\n";
}

}  // namespace

// Keeps what follows the last '/': "/usr/bin/kelvaro" gives "kelvaro". An empty string or a path
// ending in '/' leaves nothing, so the fallback "kelvaro" is used.
std::string program_name(const std::string& invoked) {
  const std::size_t slash = invoked.find_last_of('/');
  const std::string name = slash == std::string::npos ? invoked : invoked.substr(slash + 1);
  return name.empty() ? "kelvaro" : name;
}

// An empty display means neither -display nor DISPLAY named one, so the message asks for one
// instead of quoting it.
std::string no_display_message(const std::string& program, const std::string& display) {
  if (display.empty()) return program + ": no X display; set DISPLAY or start it from a desktop session\n";
  return program + ": cannot open the X display '" + display +
         "'; check that it runs and that DISPLAY (or -display) names it\n";
}

// Takes what follows the last space of app_ver: "MAVU - Ver 2.13" gives "2.13". A text without a
// space is returned whole.
std::string program_version() {
  const char* number = std::strrchr(app_ver, ' ');
  return number ? number + 1 : app_ver;
}

CommandLine parse_command_line(int argc, const char* const* argv) {
  CommandLine result;
  // A missing argv[0] (argc 0 or a null pointer) falls back to "kelvaro", so toolkit_args always
  // starts with a program name for FXApp::init.
  const std::string invoked = argc > 0 && argv[0] ? argv[0] : "kelvaro";
  result.toolkit_args.push_back(invoked);
  const std::string program = program_name(invoked);
  // Arguments are read left to right, and a later --port or -display overwrites the kept value of
  // an earlier one.
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Help and version return at once, so later arguments are never checked: "-h --bogus" prints
    // help, while "--bogus -h" is an error.
    if (arg == "-h" || arg == "--help") {
      result.action = CommandLine::Action::Help;
      result.text = help_text(program);
      return result;
    }
    if (arg == "-V" || arg == "--version") {
      result.action = CommandLine::Action::Version;
      result.text = "kelvaro " + program_version() + "\n";
      return result;
    }
    // Accepts "--port PATH" and "--port=PATH". A size above 6 can only be the joined form, because
    // "--port" has 6 characters. "--port=" alone leaves an empty port, which main treats as no
    // port.
    if (arg == "--port" || arg.compare(0, 7, "--port=") == 0) {
      const bool joined = arg.size() > 6;
      // A separate --port given as the last argument has no path to take.
      if (!joined && i + 1 >= argc) {
        result.action = CommandLine::Action::Error;
        result.text = program + ": option '--port' needs a device path\nTry '" + program + " --help'.\n";
        return result;
      }
      // argv[++i] consumes the path so the loop does not read it as an option, even when it starts
      // with '-'.
      result.port = joined ? arg.substr(7) : argv[++i];
      continue;
    }
    // --display is folded into the toolkit's single-dash form, so the table lookup and FXApp::init
    // see one spelling.
    if (arg == "--display") arg = "-display";
    if (listed(arg, std::begin(kToolkitFlags), std::end(kToolkitFlags))) {
      result.toolkit_args.push_back(arg);
      continue;
    }
    // These options take the next argument as their value, and both are passed on to the toolkit
    // together.
    if (listed(arg, std::begin(kToolkitOptionsWithValue), std::end(kToolkitOptionsWithValue))) {
      if (i + 1 >= argc) {
        result.action = CommandLine::Action::Error;
        result.text = program + ": option '" + arg + "' needs a value\nTry '" + program + " --help'.\n";
        return result;
      }
      result.toolkit_args.push_back(arg);
      result.toolkit_args.push_back(argv[++i]);
      // The -display value is also kept so main can open that display itself and name it in the
      // error message.
      if (arg == "-display") result.display = argv[i];
      continue;
    }
    // Anything else stops parsing. A text of two or more characters that starts with '-' is an
    // unknown option; anything else, a lone "-" included, is an unexpected argument.
    result.action = CommandLine::Action::Error;
    result.text = program + ": " + (arg.size() > 1 && arg[0] == '-' ? "unknown option '" : "unexpected argument '") +
                  arg + "'\nTry '" + program + " --help'.\n";
    return result;
  }
  return result;
}
