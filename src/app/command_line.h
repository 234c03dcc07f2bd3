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
};

// Exit code for a command line that cannot be used.
inline constexpr int kUsageExitCode = 2;

CommandLine parse_command_line(int argc, const char* const* argv);

// "2.13" from app_ver.
std::string program_version();
