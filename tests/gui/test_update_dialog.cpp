// The update dialog, the file choice and the download's start against a fake dongle on a pty.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "gui_harness.h"
#include "hex_bytes.h"
#include "codec/firmware_frames.h"
#include "update_test_support.h"

namespace {

class UpdateDialog : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    writeConfig("COM  1;\n");
    window();
  }
  void TearDown() override {
    window().com_connected = 0;
    window().com_handle = -1;
    if (dongle_ >= 0) close(dongle_);
    if (port_ >= 0) close(port_);
    GuiTest::TearDown();
  }

  // The window's serial port becomes one end of a pty; the test plays the dongle at the other.
  void connectFakeDongle() {
    ASSERT_EQ(openpty(&dongle_, &port_, nullptr, nullptr, nullptr), 0);
    for (int fd : {dongle_, port_}) {
      termios raw{};
      tcgetattr(fd, &raw);
      cfmakeraw(&raw);
      tcsetattr(fd, TCSANOW, &raw);
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    window().com_handle = port_;
    window().com_connected = 1;
  }
  std::string receivedByDongle() {
    uint8_t buffer[512];
    const ssize_t n = read(dongle_, buffer, sizeof buffer);
    return n > 0 ? hex_of(buffer, static_cast<std::size_t>(n)) : std::string();
  }
  void acknowledge() {
    const uint8_t ack = 0xE5;
    ASSERT_EQ(write(dongle_, &ack, 1), 1);
  }
  // Presses "&UPGRADE" and picks `path` in the file dialog (empty: cancels the file dialog).
  void upgradeWith(const std::string& path) {
    steps.at(100, [this, path] {
      EXPECT_TRUE(path.empty() ? close_modal_dialog(app()) : choose_file(app(), path));
    });
    command(Kelvaro::ID_UPGRADE);
  }
  bool traceHas(const std::string& text) { return traceText().find(text) != std::string::npos; }
  // Ends a download by the events that end one: each frame acknowledged, then the restarted
  // dongle's frame.
  void finishDownload() {
    for (int step = 0; step < 1000 && window().firmware_download.running(); ++step) {
      window().onUpdateAck();
      window().onSwUpdateTimer(nullptr, 0, nullptr);
      window().onUpdateFrame();
    }
    ASSERT_FALSE(window().firmware_download.running());
    app()->removeTimeout(&window(), Kelvaro::ID_SW_UPDATE_TIMER);
  }

  ModalSteps steps{app()};
  int dongle_ = -1, port_ = -1;
};

TEST_F(UpdateDialog, UpgradeNeedsTheSerialPort) {
  command(Kelvaro::ID_UPGRADE);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "Serial NOT connected.\nPlease select COM port.");
  EXPECT_EQ(messages[0].title, app_title);
  EXPECT_EQ(window().update_state, 0);
}

TEST_F(UpdateDialog, WidgetsExistOnlyWhileTheDialogIsOpen) {
  steps.at(100, [this] {
    Kelvaro& w = window();
    ASSERT_NE(w.update_status, nullptr);
    EXPECT_EQ(std::string(w.update_status->getText().text()), "Do not stop the upgrade, when started!");
    EXPECT_FALSE(w.update_status->isEnabled());
    EXPECT_EQ(w.update_progress->getProgress(), 0u);
    EXPECT_EQ(w.update_progress->getTotal(), 100u);
    EXPECT_EQ(std::string(w.upgrade_button->getText().text()), "UPGRADE");  // "&" marks the hot key
    EXPECT_TRUE(w.upgrade_button->isEnabled());
    EXPECT_TRUE(close_modal_dialog(app()));
  });
  command(Kelvaro::ID_UPG_GET_FILE);
  EXPECT_EQ(window().update_status, nullptr);
  EXPECT_EQ(window().update_progress, nullptr);
  EXPECT_EQ(window().upgrade_button, nullptr);
}

TEST_F(UpdateDialog, CancelledFileChoice) {
  connectFakeDongle();
  upgradeWith("");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].title, "Error");
  EXPECT_EQ(messages[0].text, "Load of file failed.\n");
  EXPECT_TRUE(traceHas("Load of file failed.\n"));
  EXPECT_EQ(window().update_state, 0);
}

// The file dialog and the box after it hand the focus to their owner, the main window; the
// Upgrade dialog takes it back, so that Escape and Alt+C close it.
TEST_F(UpdateDialog, TheUpgradeDialogHasTheFocusAgainAfterTheFileDialog) {
  connectFakeDongle();
  bool focused = false;
  steps.at(100, [&] {
    FXWindow* upgrade = window().upgrade_button->getShell();
    upgradeWith("");
    pumpUntil([&] { return app()->getFocusWindow() == upgrade; }, 2000);
    focused = app()->getFocusWindow() == upgrade;
    EXPECT_TRUE(close_modal_dialog(app()));
  });
  command(Kelvaro::ID_UPG_GET_FILE);
  EXPECT_TRUE(focused);
}

TEST_F(UpdateDialog, ImageOverSixteenBitsIsRefused) {
  connectFakeDongle();
  upgradeWith(write_firmware_file(data_dir, 65536));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].text.find("65536 bytes"), std::string::npos) << messages[0].text;
  EXPECT_EQ(window().update_state, 0);
  EXPECT_TRUE(window().update_image.empty());
  EXPECT_FALSE(traceHas("Update with filename"));
  pump(50);
  EXPECT_EQ(receivedByDongle(), "");
}

TEST_F(UpdateDialog, SecondDownloadIsRefused) {
  connectFakeDongle();
  window().startFirmwareDownload({});
  command(Kelvaro::ID_UPGRADE);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].text.find("already running"), std::string::npos);
  finishDownload();
}

// The start message, one chunk after its acknowledgement, then silence: after 10 s the
// download stops, says so in the dialog and the trace, and releases the image.
TEST_F(UpdateDialog, UnacknowledgedChunkStopsTheDownload) {
  connectFakeDongle();
  const std::string path = write_firmware_file(data_dir, 400);
  steps.at(100, [&] {
    upgradeWith(path);
    EXPECT_TRUE(traceHas("Update with filename: " + path + "\n"));
    EXPECT_EQ(window().update_state, 1);
    EXPECT_FALSE(window().update_image.empty());
    pump(300);
    EXPECT_EQ(window().update_state, 2);
    EXPECT_FALSE(window().upgrade_button->isEnabled());
    EXPECT_EQ(receivedByDongle(), "68 0A 0A 68 53 FB 51 0F 11 00 01 90 00 C0 10 16");
    acknowledge();
    pump(700);
    EXPECT_EQ(receivedByDongle().substr(0, 35), "68 C8 C8 68 53 FB 51 0F 11 03 00 00");
    pump(10300);
    EXPECT_TRUE(traceHas("Update stopped: no acknowledgement of the code at 0x0000 within 10 s.\n")) << traceText();
    EXPECT_EQ(std::string(window().update_status->getText().text()), "Update stopped: the dongle did not answer.");
    EXPECT_TRUE(window().upgrade_button->isEnabled());
    EXPECT_EQ(window().update_state, 0);
    EXPECT_TRUE(window().update_image.empty());
    EXPECT_EQ(window().update_image.capacity(), 0u);
    close_modal_dialog(app());
  });
  command(Kelvaro::ID_UPG_GET_FILE);

  const std::string trace = traceText();
  char crc_line[32];
  std::snprintf(crc_line, sizeof crc_line, "Found CRC: 0x%04x\n", firmware_image_crc(firmware_bytes(400)));
  EXPECT_TRUE(traceHas("SW Update Timeout state=1\n"));
  EXPECT_TRUE(traceHas("Read 400 [0x0190] bytes.\n"));
  EXPECT_TRUE(traceHas(crc_line)) << crc_line;
  EXPECT_TRUE(traceHas("Sending start message.\n"));
  EXPECT_TRUE(traceHas("Sending 192 bytes from 0x0000 left 0x0190\n"));
  EXPECT_LT(trace.find("Sending start message.\n"), trace.find("Sending 192 bytes"));
}

// The dialog's bar follows the machine: the bytes sent of the image, then the restart wait
// counting down after the finalize message is acknowledged.
TEST_F(UpdateDialog, ProgressBarFollowsBytesSentThenTheRestartWait) {
  connectFakeDongle();
  const std::string path = write_firmware_file(data_dir, 400);
  steps.at(100, [&] {
    upgradeWith(path);
    pump(300);
    FXProgressBar* bar = window().update_progress;
    EXPECT_EQ(bar->getProgress(), 0u) << "the start message carries no image bytes";
    const FXuint expected[] = {38, 76, 80, 80};  // 192, 384, 400 of 400 bytes; finalize
    for (FXuint percent : expected) {
      acknowledge();
      pump(600);
      EXPECT_EQ(bar->getProgress(), percent);
    }
    acknowledge();
    pump(300);
    EXPECT_TRUE(traceHas("LONG timeout\n"));
    EXPECT_EQ(std::string(window().update_status->getText().text()), "Waiting for the dongle to restart: 20 s");
    EXPECT_EQ(bar->getProgress(), 85u);
    window().onSwUpdateTimer(nullptr, 0, nullptr);  // the wait cut short: the first restart poll
    EXPECT_EQ(std::string(window().update_status->getText().text()), "Dongle restart...");
    EXPECT_LT(bar->getProgress(), 100u);
    window().onUpdateFrame();  // the restarted dongle answers: the download is over
    EXPECT_EQ(window().update_state, 0);
    app()->removeTimeout(&window(), Kelvaro::ID_SW_UPDATE_TIMER);
    close_modal_dialog(app());
  });
  command(Kelvaro::ID_UPG_GET_FILE);
}

}  // namespace
