// The stick's key and its listening log: what goes out, what the trace shows.
#include "gui_harness.h"
#include "wireless_test_support.h"

namespace {

constexpr const char* kKeyText = "00112233445566778899AABBCCDDEEFF";
constexpr const char* kUpgradeLine = "USB stick must be upgraded to v 1.3 or higher\n";
constexpr const char* kLogStartFrame = "68 09 09 68 53 FB 7A 00 00 00 00 0F 84 5B 16";
constexpr const char* kLogStopFrame = "68 09 09 68 53 FB 7A 00 00 00 00 0F 85 5C 16";

class StickServicesTest : public GuiTest {
 protected:
  // Each test calls this first: wired_mode 0 selects the wireless application, and the key field
  // gets a full 32-digit text so that the send has 16 bytes to frame.
  Kelvaro& wireless() {
    Kelvaro& w = window();
    w.wired_mode = 0;
    w.dongle_tab.key_field->setText(kKeyText);
    return w;
  }
};

TEST_F(StickServicesTest, KeyGoesToTheStickWithItsBytesMaskedInTheTrace) {
  Kelvaro& w = wireless();
  w.awaitReply(2);  // an earlier command's wait goes on: the stick does not answer the key
  command(Kelvaro::ID_SEND_AES_TO_USB);
  EXPECT_NE(traceText().find("Sending AES to USB-stick\n"), std::string::npos);
  // In the normal trace the 16 key bytes show as **, while the header bytes before them and the
  // checksum and stop byte after them stay readable.
  EXPECT_EQ(tx_rows(traceText()), (std::vector<std::string>{"68 19 19 68 53 FB 7A 00 00 00 00 0F 82 ** ** ** ** ** "
                                                            "** ** ** ** ** ** ** ** ** ** ** 51 16"}));
  EXPECT_EQ(w.pending_reply, 2);
}

TEST_F(StickServicesTest, ServiceModeShowsTheKeyBytes) {
  Kelvaro& w = wireless();
  // With service_mode 1 the same frame is traced with the field's bytes in the order typed, so the
  // mask is the only difference from the test above.
  w.service_mode = 1;
  command(Kelvaro::ID_SEND_AES_TO_USB);
  EXPECT_EQ(tx_rows(traceText()), (std::vector<std::string>{"68 19 19 68 53 FB 7A 00 00 00 00 0F 82 00 11 22 33 44 55 "
                                                            "66 77 88 99 AA BB CC DD EE FF 51 16"}));
}

TEST_F(StickServicesTest, AHiddenOrMaskedKeyIsRefusedNotSent) {
  // Neither text is a typed key. Each pass calls wireless() again and clears the messages and the
  // trace, so its checks see only what this pass produced.
  for (const char* shown : {"********************************", "Crc16 for AES: 0x1a2b "}) {
    Kelvaro& w = wireless();
    w.dongle_tab.key_field->setText(shown);
    messages.clear();
    w.trace_text->setText(FXString::null);
    command(Kelvaro::ID_SEND_AES_TO_USB);
    EXPECT_TRUE(tx_rows(traceText()).empty()) << shown;
    ASSERT_EQ(messages.size(), 1u) << shown;
    EXPECT_NE(messages[0].text.find("hidden"), std::string::npos) << shown;
  }
}

TEST_F(StickServicesTest, KeyIsNotSentInTheWiredApplication) {
  // window() is used directly, so wired_mode keeps the value the window starts with, and no frame
  // goes out.
  window().dongle_tab.key_field->setText(kKeyText);
  command(Kelvaro::ID_SEND_AES_TO_USB);
  EXPECT_TRUE(tx_rows(traceText()).empty());
}

TEST_F(StickServicesTest, ListeningLogFollowsTheStickVersion) {
  const struct {
    const char* version_line;
    bool refused;
  } cases[] = {
      {"", false},  // no version reply came
      {"USB-Stick Ver 1.3\n", false},
      {"USB-Stick Ver 1.2\n", true},
      {"USB-Stick Ver 1.1\n", true},
      {"USB-Stick Ver 2.1.1\n", true},
  };
  Kelvaro& w = wireless();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version_line);
    std::snprintf(w.usb_version_text, sizeof w.usb_version_text, "%s", c.version_line);
    w.trace_text->setText(FXString::null);
    w.log_mode = 0;
    command(Kelvaro::ID_LOG_START);
    // A refused command leaves log_mode as it was: 0 after the start command, 1 after the stop
    // command.
    EXPECT_EQ(w.log_mode, c.refused ? 0 : 1);
    w.log_mode = 1;
    command(Kelvaro::ID_LOG_STOP);
    EXPECT_EQ(w.log_mode, c.refused ? 1 : 0);
    if (c.refused) {
      EXPECT_TRUE(tx_rows(traceText()).empty());
      // find and rfind differ only when the line appears at least twice. If it is missing, both
      // return npos and the check fails.
      EXPECT_NE(traceText().find(kUpgradeLine), traceText().rfind(kUpgradeLine));  // once for each command
    } else {
      EXPECT_EQ(tx_rows(traceText()), (std::vector<std::string>{kLogStartFrame, kLogStopFrame}));
      EXPECT_NE(traceText().find("Start logging meter to other messages\n"), std::string::npos);
      EXPECT_NE(traceText().find("Stop logging\n"), std::string::npos);
    }
  }
}

TEST_F(StickServicesTest, StopWithoutStartStillSendsTheStopFrame) {
  Kelvaro& w = wireless();
  command(Kelvaro::ID_LOG_STOP);
  EXPECT_EQ(tx_rows(traceText()), (std::vector<std::string>{kLogStopFrame}));
  EXPECT_EQ(w.log_mode, 0);
}

}  // namespace
