// Runs kelvaro-cli as a child process for a test or a benchmark.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

struct CliResult {
  int exit_code = -1;
  std::string out, err;
  double wall_ms = 0;  // from the start to the end of the process
};

// Runs kelvaro-cli with `args`, its stdout and stderr in files of `dir`. `while_running`
// may act on it (its pid and the path of its stdout) before the call waits for it to end.
CliResult run_cli(const std::string& dir, std::vector<std::string> args,
                  const std::function<void(pid_t, const std::string&)>& while_running = nullptr);

std::string file_text(const std::string& path);
void write_file(const std::string& path, const std::string& text);
// Waits until the file holds `text` (at most timeout_ms); true when it does.
bool wait_for_text(const std::string& path, const std::string& text, int timeout_ms);
// A key file: readable by its owner only, as kelvaro-cli requires.
void write_key_file(const std::string& path, const std::string& text);
