// A stand-in for the simulator's virtual USB radio stick, served by the test itself on a
// Unix socket (protocol in platform/virtual_stick_protocol.h). The test decides what the stick
// answers and sees every byte the program sent to it.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FakeStick {
 public:
  explicit FakeStick(std::string serial_number = "PL000001");
  ~FakeStick();
  FakeStick(const FakeStick&) = delete;
  FakeStick& operator=(const FakeStick&) = delete;

  const std::string& socketPath() const { return path_; }
  std::string location() const { return "sim:" + path_; }  // value for KELVARO_STICK

  // Greets only the first `count` connections and hangs up on later ones at once: a stick
  // that shows in the device list but does not open.
  void greetOnly(int count);
  // Each time `request` arrives, the stick sends `reply`.
  void answer(std::vector<uint8_t> request, std::vector<uint8_t> reply);

  void send(const std::vector<uint8_t>& bytes);
  std::vector<uint8_t> received();
  // Waits until the received bytes contain `bytes`; true when they do.
  bool waitForReceived(const std::vector<uint8_t>& bytes, int timeout_ms = 2000);
  // Waits until no program holds the stick open; true when none does.
  bool waitForClosed(int timeout_ms = 2000);
  bool clientConnected();
  void hangUp();  // as if the stick were pulled out

 private:
  struct Answer {
    std::vector<uint8_t> request;
    std::vector<uint8_t> reply;
    size_t scanned = 0;
  };

  void serve();
  void accept_client();
  void read_client();
  void close_client();

  std::string dir_;
  std::string path_;
  std::string serial_;
  int listen_fd_ = -1;
  int wake_pipe_[2] = {-1, -1};
  std::thread thread_;

  std::mutex mutex_;
  int client_fd_ = -1;
  int greetings_left_ = 1 << 30;
  std::vector<uint8_t> received_;
  std::vector<Answer> answers_;
};
