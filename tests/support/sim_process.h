// Starts kelvaro-sim for a test, in a temporary folder of its own, and stops it again.
//
//   SimProcess sim({"--meter", "1", "--boards", "2"});
//   ASSERT_TRUE(sim.ready()) << sim.log();
//   open sim.ptyPath() (or set KELVARO_PORTS_DIR=sim.portsDir() and use COM sim.com())
//   connect to sim.stickSocket() (KELVARO_STICK=sim.stickLocation())
//
// The simulator's stderr (its frame log) goes to a file in the folder; log() reads it.
// The destructor sends SIGTERM, waits for the process and removes the folder.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class SimProcess {
 public:
  struct Config {
    int com = 7;
    bool stick = true;        // serve the virtual stick socket
    bool state_file = false;  // keep the dongle state in stateFile()
  };
  // A simulator of the wired line alone, without the stick socket.
  static Config wiredOnly() {
    Config config;
    config.stick = false;
    return config;
  }

  // Starts the simulator with the base arguments from `config` plus `extra_args`, and waits
  // (at most about 5 s) for its READY line.
  explicit SimProcess(std::vector<std::string> extra_args = {});
  SimProcess(Config config, std::vector<std::string> extra_args);
  ~SimProcess();

  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  bool ready() const { return ready_; }
  const std::string& readyLine() const { return ready_line_; }
  pid_t pid() const { return pid_; }

  const std::string& dir() const { return dir_; }             // temporary folder of this run
  const std::string& portsDir() const { return ports_dir_; }  // holds the link COMn
  int com() const { return config_.com; }
  std::string comLink() const;                                 // portsDir()/COMn
  std::string ptyPath() const;                                 // the pty slave the link points to
  const std::string& stickSocket() const { return stick_socket_; }
  std::string stickLocation() const { return "sim:" + stick_socket_; }  // value for KELVARO_STICK
  const std::string& stateFile() const { return state_file_; }

  // Everything the simulator wrote to stderr so far.
  std::string log() const;
  // Waits until log() contains `text` (at most timeout_ms); true when it does.
  bool waitForLog(const std::string& text, int timeout_ms = 3000) const;

  // SIGTERM and wait; returns the exit status as waitpid gives it (-1 when not running).
  int stop();
  // Stops and starts again with the same arguments (same folder, same state file).
  bool restart();

 private:
  bool start();

  Config config_;
  std::vector<std::string> args_;
  std::string dir_, ports_dir_, stick_socket_, state_file_, log_file_;
  std::string ready_line_;
  pid_t pid_ = -1;
  bool ready_ = false;
};
