/*
 * Runs a firmware download as a state machine without I/O: each event (a timer, an
 * acknowledgement, a received frame) returns the actions the caller carries out. The start
 * message, each chunk and the finalize go out through sendAwaitingAck, which arms the ten-second
 * watchdog. An acknowledgement replaces the watchdog with a short step timer, so only one frame
 * waits at a time. After the finalize is acknowledged, a countdown runs to the first restart poll.
 * Polls then repeat every few seconds until a long frame from the dongle ends the job.
 */
#include "session/firmware_download_machine.h"

#include <algorithm>
#include <cstdio>

#include "codec/frame_bytes.h"
#include "codec/firmware_frames.h"

namespace {

// A frame that waits longer than this for its acknowledgement stops the download.
constexpr unsigned kAckTimeoutMs = 10000;
// After the finalize message is acknowledged the dongle flashes and restarts; it is first
// asked whether it is back after this wait, then every few seconds.
constexpr unsigned kRestartWaitMs = 20000;
constexpr unsigned kRestartPollMs = 3000;
constexpr unsigned kCountdownStepMs = 1000;
// Pause between an acknowledgement and the next frame: the dongle writes the chunk first.
constexpr unsigned kNextFrameDelayMs = 200;
// A near-immediate first step, so the start message goes out from a timer event like every later
// frame.
constexpr unsigned kFirstStepDelayMs = 1;

// Shares of the progress bar: the chunks, flashing, the restart wait, the restart polls.
constexpr int kChunksPercent = 80;
constexpr int kFlashedPercent = 85;
constexpr int kRestartWaitEndPercent = 95;
constexpr int kLastPollPercent = 99;

template <typename... Args>
std::string format(const char* format, Args... args) {
  char line[128];
  std::snprintf(line, sizeof line, format, args...);
  return line;
}

}  // namespace

FirmwareActions FirmwareDownloadMachine::load(std::vector<uint8_t> image) {
  state_ = FirmwareDownloadState{};
  state_.image_size = static_cast<uint32_t>(image.size());
  state_.image = std::move(image);
  state_.stage = kUpdateLoaded;
  FirmwareActions actions;
  actions.timer = FirmwareTimerArm{FirmwareTimer::Step, kFirstStepDelayMs};
  return actions;
}

// There is one timer, so its kind picks the handler. The trace line carrying the stage is inserted
// first, so it comes before whatever the handler traced.
FirmwareActions FirmwareDownloadMachine::timerFired(FirmwareTimer fired, long long now_ms) {
  // A timer armed during a download that has since finished or stopped has nothing to do.
  if (state_.stage == kUpdateIdle) return {};
  if (fired == FirmwareTimer::Countdown) return countdown(now_ms);
  FirmwareActions actions;
  const std::string line = format("SW Update Timeout state=%d\n", state_.stage);
  if (fired == FirmwareTimer::AckWatchdog && running())
    actions = stopUnacknowledged();
  else
    actions = step();
  actions.trace.insert(actions.trace.begin(), line);
  return actions;
}

FirmwareActions FirmwareDownloadMachine::step() {
  switch (state_.stage) {
    case kUpdateLoaded: return start();
    // The start message leaves bytes_sent at 0, so the first step after its acknowledgement sends
    // the chunk at offset 0. Once bytes_sent reaches image_size, the step sends the finalize
    // instead.
    case kUpdateSending: return state_.bytes_sent < state_.image_size ? sendChunk() : finalize();
    case kUpdateLastBlock: return pollRestart();
    default: return {};
  }
}

// Arming the step timer replaces the watchdog, so the next frame follows 200 ms after the
// acknowledgement. In LastBlock an acknowledgement starts the 20 s restart wait; in other stages
// it is ignored.
FirmwareActions FirmwareDownloadMachine::acknowledged(long long now_ms) {
  FirmwareActions actions;
  if (state_.stage == kUpdateSending) {
    actions.timer = FirmwareTimerArm{FirmwareTimer::Step, kNextFrameDelayMs};
  } else if (state_.stage == kUpdateLastBlock) {
    state_.restart_waiting = true;
    state_.restart_due_ms = now_ms + kRestartWaitMs;
    actions = countdown(now_ms);
    actions.trace.insert(actions.trace.begin(), "LONG timeout\n");
  }
  return actions;
}

FirmwareActions FirmwareDownloadMachine::frameReceived() {
  FirmwareActions actions;
  // Stage Idle makes any timer still armed a no-op.
  if (state_.stage != kUpdateLastBlock) return actions;
  actions.status = "Update finished!";
  actions.progress = 100;
  actions.trace.push_back("UPDATE FINISHED !!!\n");
  state_.stage = kUpdateIdle;
  state_.restart_waiting = false;
  return actions;
}

int FirmwareDownloadMachine::progressPercent(long long now_ms) const {
  switch (state_.stage) {
    case kUpdateSending:
      // The multiplication is widened to 64 bits so that 80 times a large size cannot overflow.
      // For example, 5000 of 10000 bytes gives 40.
      return state_.image_size == 0 ? 0 : static_cast<int>(kChunksPercent * uint64_t{state_.bytes_sent} / state_.image_size);
    case kUpdateLastBlock:
      // The first poll shows 96; the fourth and every later poll show 99.
      if (state_.restart_polls > 0) return std::min(kLastPollPercent, kRestartWaitEndPercent + state_.restart_polls);
      if (state_.restart_waiting) {
        // With 5000 ms left: 85 + 10*15000/20000 = 85 + 7 = 92 after integer division. The clamp
        // keeps an early or late now_ms inside 85..95.
        const long long left = std::clamp<long long>(state_.restart_due_ms - now_ms, 0, kRestartWaitMs);
        return kFlashedPercent +
               static_cast<int>((kRestartWaitEndPercent - kFlashedPercent) * (kRestartWaitMs - left) / kRestartWaitMs);
      }
      return kChunksPercent;
    default:
      return 0;
  }
}

FirmwareActions FirmwareDownloadMachine::start() {
  FirmwareActions actions;
  actions.trace.push_back(format("Read %d [0x%04x] bytes.\n", state_.image_size, state_.image_size));
  actions.upgrade_enabled = false;
  // The CRC is taken before any chunk goes, because the image is released when the finalize
  // carrying it is sent.
  state_.crc = firmware_image_crc(state_.image);
  actions.trace.push_back(format("Found CRC: 0x%04x\n", state_.crc));
  actions.trace.push_back("Sending start message.\n");
  sendAwaitingAck(actions, firmware_start_data(static_cast<uint16_t>(state_.image_size)), "start message");
  state_.stage = kUpdateSending;
  return actions;
}

FirmwareActions FirmwareDownloadMachine::sendChunk() {
  FirmwareActions actions;
  const uint32_t offset = state_.bytes_sent;
  const uint32_t left = state_.image_size - offset;
  const uint32_t count = std::min(left, kFirmwareChunkSize);
  // Only the last chunk can be shorter than kFirmwareChunkSize. The status is refreshed on every
  // other full chunk: those at odd multiples of the chunk size.
  if (count == kFirmwareChunkSize) {
    actions.trace.push_back(format("Sending %d bytes from 0x%04x left 0x%04x\n", count, offset, left));
    if (offset % (2 * kFirmwareChunkSize) != 0) actions.status = "Loading code....";
  } else {
    actions.trace.push_back(format("Sending 0x%02x bytes from 0x%04x left 0x%04X\n", count, offset, count));
  }
  const std::vector<uint8_t> data =
      firmware_chunk_data(static_cast<uint16_t>(offset), state_.image.data() + offset, count);
  // bytes_sent advances before the progress is computed, so the percent already counts this chunk.
  state_.bytes_sent += count;
  sendAwaitingAck(actions, data, format("code at 0x%04x", offset));
  actions.progress = progressPercent(0);
  return actions;
}

FirmwareActions FirmwareDownloadMachine::finalize() {
  FirmwareActions actions;
  actions.status = "Flashing....";
  actions.trace.push_back("Sending finalize.\n");
  sendAwaitingAck(actions, firmware_finalize_data(state_.crc), "finalize message");
  releaseImage();
  state_.stage = kUpdateLastBlock;
  actions.progress = progressPercent(0);
  return actions;
}

FirmwareActions FirmwareDownloadMachine::countdown(long long now_ms) {
  FirmwareActions actions;
  if (state_.stage != kUpdateLastBlock || !state_.restart_waiting) return actions;
  const long long left_ms = state_.restart_due_ms - now_ms;
  if (left_ms <= 0) return timerFired(FirmwareTimer::Step, now_ms);
  // Seconds are rounded up, and the next tick is timed to when the shown number drops. With 2500
  // ms left, it shows 3 s and fires in 500 ms.
  const auto seconds = static_cast<unsigned>((left_ms + kCountdownStepMs - 1) / kCountdownStepMs);
  actions.status = format("Waiting for the dongle to restart: %u s", seconds);
  actions.progress = progressPercent(now_ms);
  const long long until_next_second = left_ms - (seconds - 1) * static_cast<long long>(kCountdownStepMs);
  actions.timer = FirmwareTimerArm{FirmwareTimer::Countdown, static_cast<unsigned>(until_next_second)};
  return actions;
}

FirmwareActions FirmwareDownloadMachine::pollRestart() {
  FirmwareActions actions;
  // Rearming the step timer repeats the poll every 3 s until frameReceived sets the stage to Idle.
  state_.restart_waiting = false;
  ++state_.restart_polls;
  actions.status = "Dongle restart...";
  actions.progress = progressPercent(0);
  actions.frame = short_frame_bytes(kFirmwareAddress, kRestartPollControl);
  actions.timer = FirmwareTimerArm{FirmwareTimer::Step, kRestartPollMs};
  return actions;
}

FirmwareActions FirmwareDownloadMachine::stopUnacknowledged() {
  FirmwareActions actions;
  actions.trace.push_back(format("Update stopped: no acknowledgement of the %s within %u s.\n", state_.awaited.c_str(),
                                 kAckTimeoutMs / 1000));
  actions.status = "Update stopped: the dongle did not answer.";
  actions.upgrade_enabled = true;
  // Back to Idle with the image dropped: timers still armed do nothing, and a new load can start.
  state_ = FirmwareDownloadState{};
  return actions;
}

void FirmwareDownloadMachine::sendAwaitingAck(FirmwareActions& actions, const std::vector<uint8_t>& data,
                                              std::string what) {
  actions.frame = long_frame_bytes(kFirmwareAddress, kFirmwareControl, data);
  state_.awaited = std::move(what);
  actions.timer = FirmwareTimerArm{FirmwareTimer::AckWatchdog, kAckTimeoutMs};
  actions.poll_receiver_soon = true;
}

void FirmwareDownloadMachine::releaseImage() {
  state_.image.clear();
  state_.image.shrink_to_fit();
}
