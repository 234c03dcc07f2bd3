// The program's command line, parsed and as the built program answers it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "app/command_line.h"
#include "build_settings.h"

namespace {

CommandLine parse(std::vector<const char*> args) {
  args.insert(args.begin(), "kelvaro");
  return parse_command_line(static_cast<int>(args.size()), args.data());
}

TEST(CommandLine, Actions) {
  using Action = CommandLine::Action;
  const struct {
    std::vector<const char*> args;
    Action action;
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

TEST(CommandLine, ToolkitOptionsArePassedOn) {
  CommandLine result = parse({"--display", ":7", "-sync", "-tracelevel", "3"});
  ASSERT_EQ(result.action, CommandLine::Action::Run);
  EXPECT_EQ(result.toolkit_args, (std::vector<std::string>{"kelvaro", "-display", ":7", "-sync", "-tracelevel", "3"}));
}

TEST(CommandLine, PortTakesTheDevicePathInEitherForm) {
  for (const auto& args : {std::vector<const char*>{"--port", "/dev/serial/by-id/usb-FTDI_X-if00-port0"},
                           std::vector<const char*>{"--port=/dev/serial/by-id/usb-FTDI_X-if00-port0"}}) {
    CommandLine result = parse(args);
    ASSERT_EQ(result.action, CommandLine::Action::Run);
    EXPECT_EQ(result.port, "/dev/serial/by-id/usb-FTDI_X-if00-port0");
    EXPECT_EQ(result.toolkit_args, std::vector<std::string>{"kelvaro"});
  }
}

TEST(CommandLine, VersionIsThePackageVersion) { EXPECT_EQ(program_version(), KELVARO_VERSION); }

struct ProgramRun {
  int exit_code;
  std::string out;
};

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
  setenv("KELVARO_PORTS_DIR", ports, 1);
  const std::pair<const char*, const char*> refused[] = {
      {"/dev/kelvaro-no-such-port", "it does not exist"},
      {"/dev/null", "it is not a terminal device"},
  };
  for (const auto& [device, reason] : refused) {
    ProgramRun no_device = run_program(std::string("--port ") + device);
    EXPECT_EQ(no_device.exit_code, 2);
    EXPECT_NE(no_device.out.find(std::string("--port: '") + device + "' is no serial device: " + reason),
              std::string::npos)
        << no_device.out;
  }
  unsetenv("KELVARO_PORTS_DIR");
  EXPECT_EQ(rmdir(ports), 0) << "the ports folder stays empty";

  ProgramRun unknown = run_program("--bogus");
  EXPECT_EQ(unknown.exit_code, 2);
  EXPECT_NE(unknown.out.find("unknown option '--bogus'"), std::string::npos) << unknown.out;
}

}  // namespace
