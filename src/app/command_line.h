// The program's command line: --help, --version, --port and the toolkit's own display options.
#pragma once

#include <string>
#include <vector>

struct CommandLine {
  enum class Action { Run, Help, Version, Error };
  Action action = Action::Run;
  std::string text;                    // what to print for Help, Version and Error
  std::vector<std::string> toolkit_args;  // argv[0] and the toolkit's options, for FXApp::init
  std::string port;                    // --port PATH: the serial device for this run
  std::string display;                 // -display NAME, empty when not given
};

// Exit code for a command line that cannot be used.
inline constexpr int kUsageExitCode = 2;

CommandLine parse_command_line(int argc, const char* const* argv);

// The name the program was started by, without its folder ("kelvaro" for /usr/bin/kelvaro).
std::string program_name(const std::string& invoked);

// The one line printed when the X display cannot be opened: `display` is the one asked for
// (-display or DISPLAY), empty when none was.
std::string no_display_message(const std::string& program, const std::string& display);

// "2.13" from app_ver.
std::string program_version();
