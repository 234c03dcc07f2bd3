// The firmware download machine without a window: what it sends, traces and shows for each
// acknowledgement, frame and timer, and how its progress spans the whole job.
#include <gtest/gtest.h>

#include <string>

#include "hex_bytes.h"
#include "session/firmware_download_machine.h"
#include "codec/firmware_frames.h"

namespace {

// Byte i holds i × 7 cut to eight bits, so the image is the same on every run and its CRC can be
// recomputed from the size alone.
std::vector<uint8_t> image_of(std::size_t size) {
  std::vector<uint8_t> image(size);
  for (std::size_t i = 0; i < size; ++i) image[i] = static_cast<uint8_t>(i * 7);
  return image;
}

// Runs a download against a dongle that acknowledges every frame at once, keeping what the
// machine asked for along the way.
struct Download {
  FirmwareDownloadMachine machine;
  // Simulated milliseconds passed to the machine; each step moves it forward so that timer checks
  // see time passing.
  long long now = 0;
  // Every trace entry concatenated in order, so a whole run can be compared as one string.
  std::string trace;
  std::vector<std::string> frames, statuses;
  std::vector<int> progress;  // each progress shown, with the status shown with it
  std::vector<std::string> status_at_progress;
  // The last status seen, so a progress value that comes without its own status is paired with the
  // one before it.
  std::string status;

  // The status is stored before the progress is recorded, so a progress and a status arriving in
  // one set of actions are paired. The actions are returned unchanged so a test can inspect the
  // timer and flags of that one call.
  FirmwareActions apply(FirmwareActions a) {
    for (const std::string& entry : a.trace) trace += entry;
    if (!a.frame.empty()) frames.push_back(hex_of(a.frame));
    if (a.status) statuses.push_back(status = *a.status);
    if (a.progress) {
      progress.push_back(*a.progress);
      status_at_progress.push_back(status);
    }
    return a;
  }
  // Step timers and acknowledgements until the finalize message is acknowledged.
  void sendAll(std::size_t size) {
    apply(machine.load(image_of(size)));
    while (machine.state().stage != kUpdateLastBlock) {
      // Each Step timer must send a frame, arm the acknowledgement watchdog and ask for the
      // receiver to be polled soon.
      FirmwareActions sent = apply(machine.timerFired(FirmwareTimer::Step, now += 1));
      ASSERT_FALSE(sent.frame.empty());
      ASSERT_EQ(sent.timer->kind, FirmwareTimer::AckWatchdog);
      ASSERT_TRUE(sent.poll_receiver_soon);
      // Once the finalize message is out, its acknowledgement is given after the loop, because it
      // starts the restart wait instead of arming another 200 ms step.
      if (machine.state().stage != kUpdateLastBlock) {
        FirmwareActions ack = apply(machine.acknowledged(now += 50));
        ASSERT_EQ(ack.timer->kind, FirmwareTimer::Step);
        ASSERT_EQ(ack.timer->delay_ms, 200u);
      }
    }
    apply(machine.acknowledged(now += 50));
  }
};

TEST(FirmwareDownloadMachine, SendsStartChunksAndFinalizeOneAcknowledgementAtATime) {
  Download run;
  run.sendAll(400);
  // 400 bytes make a start frame, chunks of 192, 192 and 16 bytes at 0x0000, 0x00C0 and 0x0180,
  // and the finalize frame.
  ASSERT_EQ(run.frames.size(), 5u);
  EXPECT_EQ(run.frames[0], "68 0A 0A 68 53 FB 51 0F 11 00 01 90 00 C0 10 16");
  // substr(0, 35) keeps the first 12 bytes of the spaced hex, three characters per byte less the
  // last blank.
  EXPECT_EQ(run.frames[1].substr(0, 35), "68 C8 C8 68 53 FB 51 0F 11 03 00 00");
  EXPECT_EQ(run.frames[3].substr(0, 35), "68 18 18 68 53 FB 51 0F 11 03 01 80");
  const std::vector<uint8_t> finalize = bytes_from_hex(run.frames[4]);
  EXPECT_EQ(hex_of(finalize.data(), 10), "68 08 08 68 53 FB 51 0F 11 01");
  const uint16_t crc = firmware_image_crc(image_of(400));
  // Bytes 10 and 11 of the finalize frame carry the image CRC, high byte first.
  EXPECT_EQ(finalize[10] << 8 | finalize[11], crc);
  char crc_line[32];
  std::snprintf(crc_line, sizeof crc_line, "Found CRC: 0x%04x\n", crc);
  const std::string expected_trace = std::string("SW Update Timeout state=1\nRead 400 [0x0190] bytes.\n") + crc_line +
                                     "Sending start message.\n"
                                     "SW Update Timeout state=2\nSending 192 bytes from 0x0000 left 0x0190\n"
                                     "SW Update Timeout state=2\nSending 192 bytes from 0x00c0 left 0x00d0\n"
                                     "SW Update Timeout state=2\nSending 0x10 bytes from 0x0180 left 0x0010\n"
                                     "SW Update Timeout state=2\nSending finalize.\n"
                                     "LONG timeout\n";
  EXPECT_EQ(run.trace, expected_trace);
  EXPECT_EQ(run.machine.state().bytes_sent, 400u);
  EXPECT_TRUE(run.machine.state().image.empty()) << "released once the finalize message is out";
  // A capacity of 0 shows that the image memory is given back, not only emptied.
  EXPECT_EQ(run.machine.state().image.capacity(), 0u);
}

// The bar moves with the bytes sent, then flashing and the restart wait; only the dongle's
// answer after its restart brings it to 100 %.
TEST(FirmwareDownloadMachine, ProgressSpansTheWholeJob) {
  for (std::size_t size : {std::size_t{0}, std::size_t{400}, std::size_t{4000}, kFirmwareMaxImageSize}) {
    SCOPED_TRACE(size);
    Download run;
    run.sendAll(size);
    // At most 25 one-second countdown ticks are allowed before the restart wait gives way to the
    // first poll.
    for (int tick = 0; tick < 25 && run.machine.state().restart_polls == 0; ++tick)
      run.apply(run.machine.timerFired(FirmwareTimer::Countdown, run.now += 1000));
    ASSERT_EQ(run.machine.state().restart_polls, 1);
    run.apply(run.machine.timerFired(FirmwareTimer::Step, run.now += 3000));
    // The Step timer sends another poll, and the dongle's frame that follows ends the update.
    run.apply(run.machine.frameReceived());

    // Progress must never fall back, and only the final value may reach 100.
    ASSERT_GE(run.progress.size(), 20u);
    for (std::size_t i = 1; i < run.progress.size(); ++i) EXPECT_GE(run.progress[i], run.progress[i - 1]) << i;
    for (std::size_t i = 0; i + 1 < run.progress.size(); ++i) EXPECT_LT(run.progress[i], 100) << i;
    EXPECT_EQ(run.progress.back(), 100);
    EXPECT_EQ(run.status_at_progress.back(), "Update finished!");
    EXPECT_EQ(run.machine.state().stage, kUpdateIdle);
    EXPECT_NE(run.trace.find("UPDATE FINISHED !!!\n"), std::string::npos);
    if (size >= 4000) {
      // Halfway through the image the bar stands near the middle of its chunk share.
      const std::size_t chunks = (size + kFirmwareChunkSize - 1) / kFirmwareChunkSize;
      const int halfway = run.progress[chunks / 2];
      EXPECT_NEAR(halfway, 40, 3);
    }
  }
}

TEST(FirmwareDownloadMachine, RestartWaitCountsDownToTheFirstPoll) {
  Download run;
  run.sendAll(0);
  run.now = 100000;
  FirmwareActions a = run.apply(run.machine.acknowledged(run.now));  // a second acknowledgement restarts the wait
  EXPECT_EQ(*a.status, "Waiting for the dongle to restart: 20 s");
  EXPECT_EQ(a.timer->kind, FirmwareTimer::Countdown);
  EXPECT_EQ(a.timer->delay_ms, 1000u);
  EXPECT_EQ(*a.progress, 85);

  // At 10.4 s, 9600 ms remain; they are shown rounded up as 10 s, and the next tick in 600 ms
  // lands on 9 s.
  a = run.apply(run.machine.timerFired(FirmwareTimer::Countdown, run.now + 10400));
  EXPECT_EQ(*a.status, "Waiting for the dongle to restart: 10 s");
  EXPECT_EQ(a.timer->delay_ms, 600u) << "the next tick falls on the next whole second";
  EXPECT_EQ(*a.progress, 90);
  EXPECT_TRUE(a.frame.empty());
  EXPECT_TRUE(a.trace.empty());

  // When the 20 s are up, the first restart poll goes out and polls repeat on a 3 s Step timer.
  a = run.apply(run.machine.timerFired(FirmwareTimer::Countdown, run.now + 20000));
  EXPECT_EQ(a.trace, std::vector<std::string>{"SW Update Timeout state=3\n"});
  EXPECT_EQ(hex_of(a.frame), "10 5B FB 56 16");
  EXPECT_EQ(*a.status, "Dongle restart...");
  EXPECT_EQ(a.timer->kind, FirmwareTimer::Step);
  EXPECT_EQ(a.timer->delay_ms, 3000u);

  // No answer: the dongle is asked again every 3 s, the bar creeping on but short of 100.
  for (int poll = 0; poll < 10; ++poll) a = run.apply(run.machine.timerFired(FirmwareTimer::Step, run.now += 3000));
  EXPECT_EQ(hex_of(a.frame), "10 5B FB 56 16");
  // Progress holds at 99 while no answer comes.
  EXPECT_EQ(*a.progress, 99);
  EXPECT_EQ(run.machine.timerFired(FirmwareTimer::Countdown, run.now).status, std::nullopt)
      << "a stale countdown tick changes nothing once the polls run";
}

// The timers armed during a download still fire after the dongle has answered: they find
// nothing to do and say nothing.
TEST(FirmwareDownloadMachine, TimersAfterTheFinishedUpdateStaySilent) {
  Download run;
  run.sendAll(400);
  run.apply(run.machine.frameReceived());
  ASSERT_EQ(run.machine.state().stage, kUpdateIdle);
  run.trace.clear();
  for (FirmwareTimer timer : {FirmwareTimer::Step, FirmwareTimer::AckWatchdog, FirmwareTimer::Countdown}) {
    // Each timer fires 20 s after the last one, after the dongle has answered, and must arm
    // nothing and send nothing.
    FirmwareActions a = run.apply(run.machine.timerFired(timer, run.now += 20000));
    EXPECT_TRUE(a.frame.empty());
    EXPECT_FALSE(a.timer);
  }
  EXPECT_EQ(run.trace, "");
}

TEST(FirmwareDownloadMachine, AStepTimerCutsTheRestartWaitShort) {
  Download run;
  run.sendAll(400);
  // A Step 500 ms after the finalize acknowledgement sends the restart poll without waiting out
  // the 20 s.
  FirmwareActions a = run.apply(run.machine.timerFired(FirmwareTimer::Step, run.now + 500));
  EXPECT_EQ(hex_of(a.frame), "10 5B FB 56 16");
  EXPECT_EQ(*a.status, "Dongle restart...");
}

TEST(FirmwareDownloadMachine, UnacknowledgedFrameStopsTheDownload) {
  const struct {
    int acknowledged;  // frames acknowledged before the silence
    const char* awaited;
  } cases[] = {{0, "start message"}, {1, "code at 0x0000"}, {3, "code at 0x0180"}, {4, "finalize message"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.awaited);
    Download run;
    run.apply(run.machine.load(image_of(400)));
    run.apply(run.machine.timerFired(FirmwareTimer::Step, 0));
    // Each acknowledgement is followed by a Step that sends the next frame, so the count picks
    // which frame is left waiting.
    for (int i = 0; i < c.acknowledged; ++i) {
      run.apply(run.machine.acknowledged(0));
      run.apply(run.machine.timerFired(FirmwareTimer::Step, 0));
    }
    run.trace.clear();
    // The watchdog fires 10 s after the last frame was sent at time 0.
    FirmwareActions a = run.apply(run.machine.timerFired(FirmwareTimer::AckWatchdog, 10000));
    // The state number is 2 while code goes out and 3 once the finalize message has been sent.
    EXPECT_EQ(run.trace, std::string("SW Update Timeout state=") + (c.acknowledged == 4 ? "3" : "2") +
                             "\nUpdate stopped: no acknowledgement of the " + c.awaited + " within 10 s.\n");
    EXPECT_EQ(*a.status, "Update stopped: the dongle did not answer.");
    // On a stop, the upgrade control is enabled again, and the image is released as it is after a
    // finished update.
    EXPECT_EQ(a.upgrade_enabled, std::optional<bool>(true));
    EXPECT_TRUE(a.frame.empty());
    EXPECT_FALSE(a.timer);
    EXPECT_FALSE(run.machine.running());
    EXPECT_EQ(run.machine.state().image.capacity(), 0u);
  }
}

TEST(FirmwareDownloadMachine, EventsOutsideADownloadChangeNothing) {
  FirmwareDownloadMachine machine;
  for (FirmwareTimer timer : {FirmwareTimer::Step, FirmwareTimer::AckWatchdog, FirmwareTimer::Countdown}) {
    // A fresh machine ignores every timer, acknowledgement and frame.
    FirmwareActions a = machine.timerFired(timer, 0);
    EXPECT_TRUE(a.trace.empty()) << a.trace.front();
    EXPECT_TRUE(a.frame.empty());
    EXPECT_FALSE(a.status);
  }
  for (FirmwareActions b : {machine.acknowledged(0), machine.frameReceived()}) {
    EXPECT_TRUE(b.trace.empty());
    EXPECT_FALSE(b.timer);
    EXPECT_FALSE(b.progress);
  }
  // While chunks go out, a frame of the dongle does not end the download.
  machine.load(image_of(400));
  machine.timerFired(FirmwareTimer::Step, 0);
  // A frame of the dongle while chunks are still going out shows no status and leaves the machine
  // in its sending stage.
  EXPECT_FALSE(machine.frameReceived().status);
  EXPECT_EQ(machine.state().stage, kUpdateSending);
}

}  // namespace
