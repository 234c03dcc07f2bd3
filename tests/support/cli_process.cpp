/*
 * Starts kelvaro-cli in a forked child with stdout and stderr sent to files. It waits for the
 * child and returns its exit code, both outputs and the elapsed time. The file helpers read those
 * outputs back, and wait_for_text polls a file while the process still runs. cli_plan and
 * write_key_file prepare the inputs.
 */
#include "cli_process.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

std::string file_text(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool wait_for_text(const std::string& path, const std::string& text, int timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < end) {
    // The whole file is read again each round; a missing file reads as empty.
    if (file_text(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

std::string cli_plan(int dongles) {
  std::string plan = "dongle,meter1.t1,meter2.mbus_address,meter2.key,dongle.options\n";
  for (int k = 1; k <= dongles; ++k) {
    char row[160];
    // Row k holds dongle 4000000k in hex, T1 60·k, address k, the key only on odd rows and options
    // 07 only on row 3. For example, k = 2 gives 40000002,120,2,,
    std::snprintf(row, sizeof row, "%08X,%d,%d,%s,%s\n", 0x40000000 + k, 60 * k, k, k % 2 ? "FFEEDDCCBBAA99887766554433221100" : "",
                  k == 3 ? "07" : "");
    plan += row;
  }
  return plan;
}

void write_key_file(const std::string& path, const std::string& text) {
  write_file(path, text);
  chmod(path.c_str(), 0600);
}

CliResult run_cli(const std::string& dir, std::vector<std::string> args,
                  const std::function<void(pid_t, const std::string&)>& while_running,
                  const std::function<void()>& in_child) {
  const std::string out = dir + "/cli.out", err = dir + "/cli.err";
  std::fflush(nullptr);  // or the child writes out what the parent has buffered
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    // Exit code 126 means the output files could not be opened; 127 means execv returned.
    if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(126);
    std::vector<char*> argv = {const_cast<char*>(KELVARO_CLI_PATH)};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // in_child runs after the redirection, so anything it prints lands in the files.
    if (in_child) in_child();
    execv(KELVARO_CLI_PATH, argv.data());
    _exit(127);
  }
  if (while_running) while_running(pid, out);
  int status = 0;
  waitpid(pid, &status, 0);
  // As a shell reports it: 128 and the number of a signal that ended it.
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
  CliResult result{code, file_text(out), file_text(err), 0};
  result.wall_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return result;
}

int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  // The search resumes after each match, so "aa" in "aaaa" counts 2.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}
