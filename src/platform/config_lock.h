// The configuration file's lock: every read-modify-write of the file holds it for its whole
// span, so two Kelvaro programs on one data folder never write over each other's changes.
// It is an exclusive flock on "Kelvaro.ini.lock" beside the file (the file itself is replaced
// on every write, so a lock on it would not outlive the write).
#pragma once

#include <chrono>
#include <string>

class ConfigFileLock {
 public:
  // How long a second writer waits for the first before it gives up.
  static constexpr std::chrono::milliseconds kDefaultWait{3000};

  explicit ConfigFileLock(std::chrono::milliseconds wait = kDefaultWait);
  ~ConfigFileLock();
  ConfigFileLock(const ConfigFileLock&) = delete;
  ConfigFileLock& operator=(const ConfigFileLock&) = delete;

  bool held() const { return fd_ >= 0; }
  // Why the lock is not held: names the lock file, the cause and that nothing was changed.
  const std::string& error() const { return error_; }

 private:
  int fd_ = -1;
  std::string error_;
};

std::string config_lock_path();
