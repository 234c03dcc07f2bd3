// The firmware download over time: the start message, the image in chunks (each sent once the
// dongle acknowledged the one before), the finalize message with the image CRC, then the wait
// for the restarted dongle. Events in, actions out: the caller sends, traces, shows and arms.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum FirmwareStage : uint8_t {
  kUpdateIdle = 0,
  kUpdateLoaded = 1,     // an image waits for the first step
  kUpdateSending = 2,    // start message or chunks out, one acknowledgement at a time
  kUpdateLastBlock = 3,  // finalize sent; then the restart wait and the restart polls
};

// The download has one timer; arming it replaces what it was armed for.
enum class FirmwareTimer : uint8_t {
  Step,         // the next step of the download
  AckWatchdog,  // the acknowledgement of the last frame is overdue
  Countdown,    // one second of the restart wait has passed
};

struct FirmwareTimerArm {
  FirmwareTimer kind;
  unsigned delay_ms;
};

// Applied in this order: trace entries, the frame, then the rest.
struct FirmwareActions {
  std::vector<std::string> trace;  // one entry each
  std::vector<uint8_t> frame;      // to send when not empty
  std::optional<std::string> status;
  std::optional<int> progress;  // percent of the whole job
  std::optional<FirmwareTimerArm> timer;
  bool poll_receiver_soon = false;  // look for the acknowledgement without waiting a poll period
  std::optional<bool> upgrade_enabled;
};

struct FirmwareDownloadState {
  uint8_t stage = kUpdateIdle;  // a FirmwareStage
  std::vector<uint8_t> image;   // released once the finalize message is out
  uint32_t image_size = 0;
  uint32_t bytes_sent = 0;  // of the image
  uint16_t crc = 0;
  std::string awaited;             // what the last frame waits for, for the stop message
  long long restart_due_ms = 0;    // first restart poll, while the restart wait counts down
  bool restart_waiting = false;
  int restart_polls = 0;
};

class FirmwareDownloadMachine {
 public:
  // Takes a loaded image; the download starts at the next step timer.
  FirmwareActions load(std::vector<uint8_t> image);
  FirmwareActions timerFired(FirmwareTimer fired, long long now_ms);
  FirmwareActions acknowledged(long long now_ms);
  // A long frame of the dongle: after the last block it means the dongle is back.
  FirmwareActions frameReceived();

  bool running() const { return state_.stage != kUpdateIdle; }
  // Percent of the whole job: chunks by bytes sent, flashing, the restart wait, 100 when done.
  int progressPercent(long long now_ms) const;
  const FirmwareDownloadState& state() const { return state_; }

 private:
  FirmwareDownloadState state_;

  FirmwareActions step();
  FirmwareActions start();
  FirmwareActions sendChunk();
  FirmwareActions finalize();
  FirmwareActions pollRestart();
  FirmwareActions countdown(long long now_ms);
  FirmwareActions stopUnacknowledged();
  void sendAwaitingAck(FirmwareActions& actions, const std::vector<uint8_t>& data, std::string what);
  void releaseImage();
};
