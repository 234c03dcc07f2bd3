// Firmware downloads through the update dialog against kelvaro-sim on the wired link.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "gui_harness.h"
#include "sim_process.h"
#include "codec/firmware_frames.h"
#include "update_test_support.h"

namespace {

class FirmwareDownload : public GuiTest {
 protected:
  // The simulator process is ended before the base harness tears the window down.
  void TearDown() override {
    sim.reset();
    GuiTest::TearDown();
  }

  // Starts the simulator (a short restart delay unless given) and connects COM 7 to it.
  void connect(std::vector<std::string> sim_args = {"--restart-delay", "300"}) {
    SimProcess::Config config;
    config.stick = false;
    sim = std::make_unique<SimProcess>(config, sim_args);
    ASSERT_TRUE(sim->ready()) << sim->log();
    ASSERT_TRUE(connectTo(sim->portsDir())) << traceText();
  }


  void upgradeWith(const std::string& path) {
    // The file choice is queued before the command because the command does not return while the
    // file dialog it opens is running; the step runs 100 ms later inside that dialog.
    steps.at(100, [this, path] { EXPECT_TRUE(choose_file(app(), path)); });
    command(Kelvaro::ID_UPGRADE);
  }

  // Waits for the end of the download; the 20 s pause before the first restart poll is
  // cut short once the finalize message has been acknowledged.
  bool awaitEnd(int timeout_ms, bool shorten_restart_wait = true) {
    bool shortened = false;
    return pumpUntil(
        [&] {
          // The shortened flag makes the 500 ms update timer get added only once, on the first
          // poll after "LONG timeout" appears in the trace. Without the flag, each later poll
          // would add another timer.
          if (shorten_restart_wait && !shortened && traceHas("LONG timeout\n")) {
            app()->addTimeout(&window(), Kelvaro::ID_SW_UPDATE_TIMER, 500);
            shortened = true;
          }
          // An update_state of 0 means no download is running. The other tests see 2 while chunks
          // are still going.
          return window().update_state == 0;
        },
        timeout_ms);
  }

  bool traceHas(const std::string& text) { return traceText().find(text) != std::string::npos; }
  std::string status() { return window().update_status->getText().text(); }

  std::unique_ptr<SimProcess> sim;
  ModalSteps steps{app()};
};

// The CRC of the same bytes write_firmware_file produced, as "0x" and four lowercase hex digits,
// the form both the trace and the simulator log print. Eight chars hold those six plus the
// terminator.
std::string crc_text(std::size_t size) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04x", firmware_image_crc(firmware_bytes(size)));
  return text;
}

TEST_F(FirmwareDownload, ImagesAreSentInChunksAndConfirmedBySimulator) {
  connect();
  // 400 bytes gives two 192-byte chunks and a 0x10 tail: the offsets are 0x0000, 0x00c0 and
  // 0x0180, and the bytes left are 400 (0x0190), 208 (0x00d0) and 16. 384 bytes gives exactly two
  // full chunks with no tail, and 0 bytes gives no chunk line at all.
  const struct {
    std::size_t size;
    std::vector<std::string> chunk_lines;
  } cases[] = {
      {400,
       {"Sending 192 bytes from 0x0000 left 0x0190\n", "Sending 192 bytes from 0x00c0 left 0x00d0\n",
        "Sending 0x10 bytes from 0x0180 left 0x0010\n"}},
      {384, {"Sending 192 bytes from 0x0000 left 0x0180\n", "Sending 192 bytes from 0x00c0 left 0x00c0\n"}},
      {0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    // The trace is cleared so each case's searches see only its own download.
    window().trace_text->setText(FXString::null);
    const std::string path = write_firmware_file(data_dir, c.size);
    // The whole download runs inside the update dialog. close_modal_dialog ends it, so the command
    // below returns only after the checks have run.
    steps.at(100, [&] {
      upgradeWith(path);
      ASSERT_TRUE(awaitEnd(20000)) << traceText() << sim->log();
      EXPECT_EQ(status(), "Update finished!");
      EXPECT_EQ(window().update_progress->getProgress(), 100u);
      close_modal_dialog(app());
    });
    command(Kelvaro::ID_UPG_GET_FILE);

    const std::string trace = traceText();
    char read_line[40];
    std::snprintf(read_line, sizeof read_line, "Read %zu [0x%04zx] bytes.\n", c.size, c.size);
    EXPECT_TRUE(traceHas(read_line));
    EXPECT_TRUE(traceHas("Found CRC: " + crc_text(c.size) + "\n"));
    // Each chunk line is searched from where the previous one was found, so the lines must appear
    // in this order after the start message.
    std::size_t at = trace.find("Sending start message.\n");
    for (const std::string& line : c.chunk_lines) {
      const std::size_t next = trace.find(line, at);
      EXPECT_NE(next, std::string::npos) << line;
      at = next;
    }
    // No chunk line may follow the finalize message.
    EXPECT_EQ(trace.find("bytes from 0x", trace.find("Sending finalize.\n")), std::string::npos);
    EXPECT_TRUE(traceHas("UPDATE FINISHED !!!\n"));
    EXPECT_TRUE(window().update_image.empty());
    EXPECT_TRUE(sim->waitForLog("firmware finalize: " + std::to_string(c.size) + " bytes, CRC " + crc_text(c.size) +
                                " OK"))
        << sim->log();
  }
  EXPECT_EQ(sim->log().find("FIRMWARE"), std::string::npos) << sim->log();
}

TEST_F(FirmwareDownload, ImageOverSixteenBitsNeverReachesTheDongle) {
  connect();
  upgradeWith(write_firmware_file(data_dir, 65536));
  // 65536 does not fit the 16-bit size, so the upgrade is refused with a single message box. The
  // state stays 0, and the simulator never logs a start.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].text.find("65536 bytes"), std::string::npos);
  pump(500);
  EXPECT_EQ(window().update_state, 0);
  EXPECT_EQ(sim->log().find("firmware download start"), std::string::npos) << sim->log();
}

// Closing the dialog while chunks are still going: the download goes on, reporting in the
// trace only, and a second download is refused while it runs.
TEST_F(FirmwareDownload, ClosingTheDialogMidDownload) {
  connect();
  const std::string path = write_firmware_file(data_dir, 4000);
  steps.at(100, [&] {
    upgradeWith(path);
    ASSERT_TRUE(pumpUntil([&] { return traceHas("from 0x0180"); }, 5000)) << traceText();
    close_modal_dialog(app());
  });
  command(Kelvaro::ID_UPG_GET_FILE);
  // The dialog is gone, so update_status is null. The download keeps running in state 2.
  EXPECT_EQ(window().update_status, nullptr);
  EXPECT_EQ(window().update_state, 2);

  // A second upgrade is attempted while the first runs. Its only effect should be the "already
  // running" message.
  steps.at(100, [&] {
    command(Kelvaro::ID_UPGRADE);
    close_modal_dialog(app());
  });
  command(Kelvaro::ID_UPG_GET_FILE);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].text.find("already running"), std::string::npos);

  ASSERT_TRUE(awaitEnd(30000)) << traceText();
  // 4000 bytes is 20 full chunks up to 0x0f00 (3840), then a 160-byte (0xa0) tail.
  EXPECT_TRUE(traceHas("Sending 0xa0 bytes from 0x0f00 left 0x00A0\n"));
  EXPECT_TRUE(traceHas("UPDATE FINISHED !!!\n"));
  EXPECT_TRUE(sim->waitForLog("firmware finalize: 4000 bytes, CRC " + crc_text(4000) + " OK")) << sim->log();
}

// The least time the download can take: a 200 ms pause after every acknowledgement but the
// last, and for every frame its own and its acknowledgement's time on the line.
struct DownloadFloor {
  int frames = 0;
  double line_s = 0, seconds = 0;
};

// The frame count is one start frame, then one frame per chunk (the last one short), then one
// finalize frame.
DownloadFloor download_floor(std::size_t image_size, int baud) {
  std::vector<std::size_t> data_sizes = {firmware_start_data(static_cast<uint16_t>(image_size)).size()};
  // A zero-filled chunk serves only to get each chunk frame's data size; its content does not
  // change that size.
  const std::vector<uint8_t> chunk(kFirmwareChunkSize);
  for (std::size_t offset = 0; offset < image_size; offset += kFirmwareChunkSize) {
    const std::size_t count = std::min<std::size_t>(kFirmwareChunkSize, image_size - offset);
    data_sizes.push_back(firmware_chunk_data(static_cast<uint16_t>(offset), chunk.data(), count).size());
  }
  data_sizes.push_back(firmware_finalize_data(0).size());
  DownloadFloor floor;
  floor.frames = static_cast<int>(data_sizes.size());
  for (std::size_t data : data_sizes) {
    // Each byte counts as 11 bit times. With a baud of 0 (no pacing), the line time stays 0 and
    // the floor is the pauses alone.
    const std::size_t line_bytes = data + 8 + 1;  // 68 L L 68 C A, data, CS 16; then E5
    if (baud > 0) floor.line_s += line_bytes * 11.0 / baud;
  }
  // There is one 200 ms pause per acknowledgement except the last. With 344 frames, that is 343
  // pauses, or 68.6 s.
  floor.seconds = (floor.frames - 1) * 0.200 + floor.line_s;
  return floor;
}

// Wall time of the largest image, with the real pauses, beside its floor. Not part of the
// ordinary runs: set KELVARO_MEASURE_DOWNLOAD=1 (and KELVARO_MEASURE_BAUD=2400 for the paced
// line); bench/run does.
TEST_F(FirmwareDownload, LargestImageWallTime) {
  if (!std::getenv("KELVARO_MEASURE_DOWNLOAD")) GTEST_SKIP() << "set KELVARO_MEASURE_DOWNLOAD=1 to measure";
  std::vector<std::string> args = {"--restart-delay", "5000"};
  const char* baud = std::getenv("KELVARO_MEASURE_BAUD");
  // An empty KELVARO_MEASURE_BAUD counts as unset, so the line is not paced.
  if (baud && *baud == '\0') baud = nullptr;
  if (baud) args.insert(args.end(), {"--baud", baud});
  connect(args);
  const std::string path = write_firmware_file(data_dir, kFirmwareMaxImageSize);
  using clock = std::chrono::steady_clock;
  const auto begin = clock::now();
  double transfer_s = 0;
  upgradeWith(path);
  // The bound is 30 minutes, because a 65535-byte image on a 2400-baud line can take a long time.
  ASSERT_TRUE(pumpUntil([&] { return traceHas("LONG timeout\n"); }, 1800000)) << sim->log();
  transfer_s = std::chrono::duration<double>(clock::now() - begin).count();
  // The restart wait is not shortened here, so total_s includes the real pause before the
  // restarted dongle answers.
  ASSERT_TRUE(awaitEnd(120000, false));
  const double total_s = std::chrono::duration<double>(clock::now() - begin).count();
  EXPECT_TRUE(sim->waitForLog("firmware finalize: 65535 bytes, CRC " + crc_text(kFirmwareMaxImageSize) + " OK"));
  const DownloadFloor floor = download_floor(kFirmwareMaxImageSize, baud ? std::atoi(baud) : 0);
  std::printf("firmware download of 65535 bytes%s%s: %.1f s to the finalize acknowledgement (%.1f s until the "
              "restarted dongle answered) | floor: %d frames, %d pauses of 200 ms, line time %.1f s: %.1f s | "
              "ratio %.3f (goal within 1.02)\n",
              baud ? ", --baud " : ", no line pacing", baud ? baud : "", transfer_s, total_s, floor.frames,
              floor.frames - 1, floor.line_s, floor.seconds, transfer_s / floor.seconds);
}

}  // namespace
