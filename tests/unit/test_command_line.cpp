// The program's command line, parsed and as the built program answers it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>

#include "app/command_line.h"
#include "build_settings.h"

namespace {

// Tests parse_command_line on argument lists and the built program run as a child process. parse
// prepends the program name as argv[0] and returns a CommandLine whose action says whether to run,
// print help or version, or fail, with the text to print; toolkit options are collected in
// toolkit_args and --port is kept apart. run_program runs the binary through the shell with stderr
// merged into stdout and returns its exit code and output. The README check ties the help text to
// the settings table in README.md.
CommandLine parse(std::vector<const char*> args) {
  args.insert(args.begin(), "kelvaro");
  return parse_command_line(static_cast<int>(args.size()), args.data());
}

TEST(CommandLine, Actions) {
  using Action = CommandLine::Action;
  const struct {
    std::vector<const char*> args;
    Action action;
    // An empty string is found in any text, so the Run case checks only the action; -display takes
    // the next argument as its value, so a later --help is still seen.
    const char* text_contains;
  } cases[] = {
      {{}, Action::Run, ""},
      {{"--help"}, Action::Help, "Usage: kelvaro [OPTION]..."},
      {{"-h"}, Action::Help, "--version"},
      {{"--version"}, Action::Version, "kelvaro 2.13\n"},
      {{"-V"}, Action::Version, "kelvaro 2.13\n"},
      {{"-display", ":3", "--help"}, Action::Help, "Usage"},
      {{"--frobnicate"}, Action::Error, "kelvaro: unknown option '--frobnicate'\nTry 'kelvaro --help'.\n"},
      {{"-x"}, Action::Error, "unknown option '-x'"},
      {{"COM1"}, Action::Error, "unexpected argument 'COM1'"},
      {{"-display"}, Action::Error, "option '-display' needs a value"},
      {{"--port"}, Action::Error, "option '--port' needs a device path"},
      {{"--help"}, Action::Help, "--port PATH"},
  };
  for (const auto& c : cases) {
    CommandLine result = parse(c.args);
    EXPECT_EQ(result.action, c.action) << (c.args.empty() ? "" : c.args[0]);
    EXPECT_NE(result.text.find(c.text_contains), std::string::npos) << result.text;
  }
}

// Messages name the program as it is called, not the folder it was started from.
TEST(CommandLine, MessagesNameTheProgramWithoutItsFolder) {
  const char* help[] = {"/usr/local/bin/kelvaro", "--help"};
  // rfind from position 0 returns 0 only when the text starts with the usage line.
  EXPECT_EQ(parse_command_line(2, help).text.rfind("Usage: kelvaro [OPTION]...", 0), 0u);
  const char* wrong[] = {"./build/kelvaro", "--frobnicate"};
  EXPECT_EQ(parse_command_line(2, wrong).text, "kelvaro: unknown option '--frobnicate'\nTry 'kelvaro --help'.\n");
}

// Every environment variable of the README's settings table that the running program reads
// is explained by --help.
TEST(CommandLine, HelpListsTheReadmesEnvironment) {
  std::ifstream readme(std::string(KELVARO_SOURCE_DIR) + "/README.md");
  ASSERT_TRUE(readme);
  const std::string help = parse({"--help"}).text;
  const std::regex name("`(KELVARO_[A-Z_]+)`");
  int listed = 0;
  for (std::string line; std::getline(readme, line);) {
    std::smatch match;
    // Only table rows that begin with a KELVARO_ variable count, and rows marked build only are
    // skipped.
    if (line.rfind("| `KELVARO_", 0) != 0 || line.find("(build only)") != std::string::npos) continue;
    ASSERT_TRUE(std::regex_search(line, match, name));
    // The help must list the name indented by two spaces and followed by a space, as an entry of
    // its environment list.
    EXPECT_NE(help.find("  " + match[1].str() + " "), std::string::npos) << match[1];
    ++listed;
  }
  // At least 8 rows must match, so a renamed or reformatted table cannot pass by matching nothing.
  EXPECT_GE(listed, 8);
}

TEST(CommandLine, ToolkitOptionsArePassedOn) {
  CommandLine result = parse({"--display", ":7", "-sync", "-tracelevel", "3"});
  ASSERT_EQ(result.action, CommandLine::Action::Run);
  // --display is passed on as -display after the program name, and each option keeps its value.
  EXPECT_EQ(result.toolkit_args, (std::vector<std::string>{"kelvaro", "-display", ":7", "-sync", "-tracelevel", "3"}));
}

TEST(CommandLine, PortTakesTheDevicePathInEitherForm) {
  for (const auto& args : {std::vector<const char*>{"--port", "/dev/serial/by-id/usb-FTDI_X-if00-port0"},
                           std::vector<const char*>{"--port=/dev/serial/by-id/usb-FTDI_X-if00-port0"}}) {
    CommandLine result = parse(args);
    ASSERT_EQ(result.action, CommandLine::Action::Run);
    EXPECT_EQ(result.port, "/dev/serial/by-id/usb-FTDI_X-if00-port0");
    // The port option and its path are not passed on to the toolkit.
    EXPECT_EQ(result.toolkit_args, std::vector<std::string>{"kelvaro"});
  }
}

TEST(CommandLine, VersionIsThePackageVersion) { EXPECT_EQ(program_version(), KELVARO_VERSION); }

struct ProgramRun {
  int exit_code;
  std::string out;
};

// Runs KELVARO_BIN_PATH through the shell with the args unquoted; exit_code stays -1 if popen
// fails and is -1 if the program does not end by exit.
ProgramRun run_program(const std::string& args) {
  std::string command = std::string(KELVARO_BIN_PATH) + " " + args + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ProgramRun run{-1, {}};
  if (!pipe) return run;
  char chunk[256];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) run.out.append(chunk, n);
  int status = pclose(pipe);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(CommandLine, TheProgramAnswersWithoutADisplay) {
  ProgramRun version = run_program("--version");
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, "kelvaro 2.13\n");

  ProgramRun help = run_program("--help");
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("KELVARO_DATA_DIR"), std::string::npos);

  // Refused before the toolkit starts, and before a link is made in the ports folder.
  char ports[] = "/tmp/kelvaro-ports-XXXXXX";
  ASSERT_NE(mkdtemp(ports), nullptr);
  // KELVARO_PORTS_DIR points the program at the empty folder; the child gets it through the
  // environment popen passes on.
  setenv("KELVARO_PORTS_DIR", ports, 1);
  const std::pair<const char*, const char*> refused[] = {
      {"/dev/kelvaro-no-such-port", "it does not exist"},
      {"/dev/null", "it is not a terminal device"},
  };
  for (const auto& [device, reason] : refused) {
    ProgramRun no_device = run_program(std::string("--port ") + device);
    // A missing device and one that is not a terminal are both refused with exit code 2, the same
    // as an unknown option.
    EXPECT_EQ(no_device.exit_code, 2);
    EXPECT_NE(no_device.out.find(std::string("--port: '") + device + "' is no serial device: " + reason),
              std::string::npos)
        << no_device.out;
  }
  unsetenv("KELVARO_PORTS_DIR");
  // rmdir removes only an empty folder, so success shows no link was left in it.
  EXPECT_EQ(rmdir(ports), 0) << "the ports folder stays empty";

  ProgramRun unknown = run_program("--bogus");
  EXPECT_EQ(unknown.exit_code, 2);
  EXPECT_NE(unknown.out.find("unknown option '--bogus'"), std::string::npos) << unknown.out;
}

// Without a display the program says so in one line of its own, not in the toolkit's words.
TEST(CommandLine, WithoutADisplayOneClearLine) {
  // DISPLAY is saved to restore it afterwards; if it was unset, it stays unset.
  const char* const saved = std::getenv("DISPLAY");
  const std::string display = saved ? saved : "";
  unsetenv("DISPLAY");
  ProgramRun none = run_program("");
  EXPECT_NE(none.exit_code, 0);
  EXPECT_EQ(none.out, "kelvaro: no X display; set DISPLAY or start it from a desktop session\n");

  // Display :987 is taken to be one no server runs on.
  ProgramRun unreachable = run_program("-display :987");
  EXPECT_NE(unreachable.exit_code, 0);
  EXPECT_EQ(unreachable.out,
            "kelvaro: cannot open the X display ':987'; check that it runs and that DISPLAY (or -display) names it\n");
  if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
}

}  // namespace
