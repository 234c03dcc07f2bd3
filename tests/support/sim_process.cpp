/*
 * Runs the simulator as a child process inside its own mkdtemp folder. Its stdout comes through a
 * pipe that start reads only until a READY line, while stderr is appended to a log file in the
 * folder. stop sends SIGTERM and falls back to SIGKILL after about 3 s. restart reuses the
 * arguments, folder and state file built once by the constructor. The destructor stops the child
 * and removes the folder.
 */
#include "sim_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// mkdtemp fills in the Xs in place and creates the folder; the result is empty on failure.
std::string make_temp_dir() {
  char pattern[] = "/tmp/kelvaro-sim-XXXXXX";
  const char* dir = mkdtemp(pattern);
  return dir ? dir : "";
}

long long now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

SimProcess::SimProcess(std::vector<std::string> extra_args) : SimProcess(Config{}, std::move(extra_args)) {}

SimProcess::SimProcess(Config config, std::vector<std::string> extra_args) : config_(config) {
  dir_ = make_temp_dir();
  ports_dir_ = dir_ + "/ports";
  stick_socket_ = dir_ + "/stick.sock";
  state_file_ = dir_ + "/state.txt";
  log_file_ = dir_ + "/sim.log";
  // argv[0] is the program path that execv runs; the list is built once, so restart gives the same
  // arguments.
  args_ = {KELVARO_SIM_PATH, "--ports-dir", ports_dir_, "--com", std::to_string(config_.com)};
  if (config_.stick) args_.insert(args_.end(), {"--stick-socket", stick_socket_});
  if (config_.state_file) args_.insert(args_.end(), {"--state", state_file_});
  args_.insert(args_.end(), extra_args.begin(), extra_args.end());
  // Without a folder nothing starts: ready() is false and pid() is -1.
  if (!dir_.empty()) start();
}

SimProcess::~SimProcess() {
  stop();
  if (!dir_.empty()) {
    std::string cmd = "rm -rf '" + dir_ + "'";
    if (std::system(cmd.c_str()) != 0) {
      // Nothing more to do in a destructor; the folder is in /tmp.
    }
  }
}

// ready_ is cleared first, so a failed restart reports false rather than the old state.
bool SimProcess::start() {
  ready_ = false;
  ready_line_.clear();
  int out[2];
  if (pipe(out) != 0) return false;
  pid_ = fork();
  if (pid_ < 0) {
    close(out[0]);
    close(out[1]);
    return false;
  }
  if (pid_ == 0) {
    // The child's stderr goes to the log in append mode, so the log keeps every run across
    // restarts; if the log cannot be opened, stderr stays inherited.
    dup2(out[1], STDOUT_FILENO);
    int err = open(log_file_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (err >= 0) dup2(err, STDERR_FILENO);
    close(out[0]);
    close(out[1]);
    std::vector<char*> argv;
    for (auto& a : args_) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only when execv fails; the parent then sees end of file on the pipe and start
    // returns false.
    _exit(127);
  }
  // Closing the parent's write end is needed for read to see end of file once the child is gone.
  close(out[1]);
  std::string buffer;
  long long deadline = now_ms() + 5000;
  while (now_ms() < deadline) {
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char chunk[256];
    ssize_t n = read(out[0], chunk, sizeof chunk);
    if (n <= 0) break;
    buffer.append(chunk, static_cast<size_t>(n));
    // READY may arrive split over several reads, so the whole buffer is searched. The line runs
    // from READY up to the newline, leaving out the newline and any text before READY.
    size_t at = buffer.find("READY");
    size_t end = at == std::string::npos ? at : buffer.find('\n', at);
    if (end != std::string::npos) {
      ready_line_ = buffer.substr(at, end - at);
      ready_ = true;
      break;
    }
  }
  close(out[0]);  // later stdout lines of the simulator are dropped (it ignores SIGPIPE)
  return ready_;
}

// waitpid's raw status is returned. pid_ is reset, so a second stop returns -1 and the destructor
// does nothing more.
int SimProcess::stop() {
  if (pid_ <= 0) return -1;
  kill(pid_, SIGTERM);
  int status = 0;
  for (int i = 0; i < 300; ++i) {  // about 3 s, then SIGKILL
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      pid_ = -1;
      return status;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid_, SIGKILL);
  // A blocking wait after SIGKILL reaps the child, so no zombie is left.
  waitpid(pid_, &status, 0);
  pid_ = -1;
  return status;
}

bool SimProcess::restart() {
  stop();
  return start();
}

std::string SimProcess::comLink() const { return ports_dir_ + "/COM" + std::to_string(config_.com); }

std::string SimProcess::ptyPath() const {
  char target[PATH_MAX];
  // readlink does not add a terminator, so only n bytes are used; without the link the result is
  // empty.
  ssize_t n = readlink(comLink().c_str(), target, sizeof target - 1);
  if (n <= 0) return "";
  return std::string(target, static_cast<size_t>(n));
}

std::string SimProcess::log() const {
  std::ifstream in(log_file_, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The whole log is read again every 20 ms; as a do-while, it checks once even with a timeout of 0.
bool SimProcess::waitForLog(const std::string& text, int timeout_ms) const {
  long long deadline = now_ms() + timeout_ms;
  do {
    if (log().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (now_ms() < deadline);
  return false;
}
