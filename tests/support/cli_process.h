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
// may act on it (its pid and the path of its stdout) before the call waits for it to end;
// `in_child` runs in the child just before kelvaro-cli starts (limits, another user, another
// standard output).
CliResult run_cli(const std::string& dir, std::vector<std::string> args,
                  const std::function<void(pid_t, const std::string&)>& while_running = nullptr,
                  const std::function<void()>& in_child = nullptr);

std::string file_text(const std::string& path);
void write_file(const std::string& path, const std::string& text);

std::vector<std::string> lines_of(const std::string& text);
// How often `part` occurs in `text` (occurrences that do not overlap).
int count_of(const std::string& text, const std::string& part);
// Waits until the file at `path` holds `text` (at most timeout_ms); true when it does.
bool wait_for_text(const std::string& path, const std::string& text, int timeout_ms);
// A plan for the simulator's dongle sequence: rows for the dongles 40000001 .. 4000000n,
// each with a few fields to write.
std::string cli_plan(int dongles);
// A key file: readable by its owner only, as kelvaro-cli requires.
void write_key_file(const std::string& path, const std::string& text);
