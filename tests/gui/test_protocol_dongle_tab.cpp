// The Dongle tab: what Get, Set and Remove Encryption send, their refusals, and how a
// settings reply fills the tab.
#include "gui_harness.h"
#include "crypto/aes_text.h"
#include "protocol_frames.h"
#include "wireless_test_support.h"

namespace {

using namespace protocol_test;

constexpr const char* kKey = "00112233445566778899AABBCCDDEEFF";
// The exact 15-byte plain Get frame, compared whole against the traced Tx text.
const std::string kPlainGet = "68 09 09 68 53 FB 7A 00 00 00 00 0F 01 D8 16";

class DongleTabTest : public GuiTest {
 protected:
  // Set in the constructor, so it holds before any test opens the window.
  DongleTabTest() { open_line = true; }
  // Fills the tab with a fixed identity plus the given options and key, and returns the window so
  // each case can use it.
  Kelvaro& withDongle(const char* options, const char* key) {
    Kelvaro& w = window();
    w.dongle_tab.manufacturer_field->setText("0x2ed2");
    w.dongle_tab.id_field->setText("12345678");
    w.dongle_tab.version_field->setText("01");
    w.dongle_tab.media_field->setText("0x0E");
    w.dongle_tab.options_field->setText(options);
    w.dongle_tab.key_field->setText(key);
    return w;
  }
};

TEST_F(DongleTabTest, PlainGetClearsTheTabButTheKeyAndAwaitsTheSettings) {
  // Options "80" lead to a plain Get, as in kPlainGet. Afterwards pending_reply is 2, every field
  // except the key is cleared and the boxes are unchecked.
  Kelvaro& w = withDongle("80", kKey);
  w.dongle_tab.option_boxes[0]->setCheck(TRUE);
  command(Kelvaro::ID_DONGLE_GET);
  EXPECT_EQ(tx_text(traceText()), kPlainGet);
  EXPECT_EQ(w.pending_reply, 2);
  EXPECT_EQ(w.dongle_tab.manufacturer_field->getText(), "");
  EXPECT_EQ(w.dongle_tab.options_field->getText(), "");
  EXPECT_EQ(w.dongle_tab.key_field->getText(), kKey) << "kept: an encrypted dongle answers even a plain Get encrypted";
  EXPECT_FALSE(w.dongle_tab.option_boxes[0]->getCheck());
}

TEST_F(DongleTabTest, EncryptedGetEchoesThePlainFormThenSendsTheEncryptedFrame) {
  // With options "84" and a key, Get is sent encrypted.
  Kelvaro& w = withDongle("84", kKey);
  command(Kelvaro::ID_DONGLE_GET);
  EXPECT_EQ(w.dongle_tab.key_field->getText(), kKey) << "kept to decrypt the reply";
  EXPECT_EQ(w.dongle_tab.options_field->getText(), "");
  std::vector<std::string> rows = tx_rows(traceText());
  ASSERT_EQ(rows.size(), 2u);
  // The plain form is echoed first, with 2F filler, and its header differs from kPlainGet in the
  // "10 04" bytes.
  EXPECT_EQ(rows[0], "68 17 17 68 53 FB 7A 00 00 10 04 0F 01 2F 2F 2F 2F 2F 2F 2F 2F 2F 2F 2F 2F 2F 2F");
  std::string trace = traceText();
  EXPECT_LT(trace.find("Tx: 68 17"), trace.find("Encrypted:\n"));
  Bytes sent = hex(rows[1]);
  ASSERT_EQ(sent.size(), 29u);
  // Bytes 11 to 26 of the 29-byte frame are the single 16-byte block. Decrypting it gives the "0F
  // 01" command followed by fourteen 0x2F filler bytes.
  Bytes block(sent.begin() + 11, sent.begin() + 27);
  decrypt(kKey, block.data(), 16);
  EXPECT_EQ(block, hex("0F 01") + repeat(0x2F, 14));
}

TEST_F(DongleTabTest, WirelessApplicationSendsPlainWhateverTheOptions) {
  Kelvaro& w = withDongle("84", kKey);
  // wired_mode 0 together with board_selected 1 sends the plain frame even though the options are
  // "84".
  w.wired_mode = 0;
  w.board_selected = 1;
  command(Kelvaro::ID_DONGLE_GET);
  EXPECT_EQ(tx_text(traceText()), kPlainGet);
  EXPECT_EQ(traceText().find("Encrypted:"), std::string::npos);
}

TEST_F(DongleTabTest, SetRefusesWhatCannotBeSent) {
  const struct {
    const char* name;
    const char* options;
    const char* key;
    const char* manufacturer;
    const char* box;
  } cases[] = {
      {"crc text, encrypted", "07", "Crc16 for AES: 0x1234 ", "0x2ed2", "Please key in the Dongle AES key"},
      {"hidden key", "03", "********************************", "0x2ed2",
       "The Dongle AES key is hidden (shown as '*') and cannot be written back\nPlease key in the Dongle AES key"},
      {"manufacturer", "03", kKey, "2ed2", "Input error\nManufacturer code must be in hex with leading 0x, ex: 0x2ed2"},
  };
  // Each case must be refused before anything is sent: exactly one Error box, no Tx row and
  // pending_reply 0.
  for (const auto& c : cases) {
    Kelvaro& w = withDongle(c.options, c.key);
    w.dongle_tab.manufacturer_field->setText(c.manufacturer);
    w.link_session.stickLost();
    messages.clear();
    command(Kelvaro::ID_DONGLE_SET);
    ASSERT_EQ(messages.size(), 1u) << c.name;
    EXPECT_EQ(messages[0].kind, MessageKind::Error) << c.name;
    EXPECT_EQ(messages[0].text, c.box) << c.name;
    EXPECT_TRUE(tx_rows(traceText()).empty()) << c.name;
    EXPECT_EQ(w.pending_reply, 0) << c.name;
  }
}

TEST_F(DongleTabTest, PlainSetWithUnchangedKeyMasksTheKeyPositions) {
  // The CRC text that a settings reply shows in place of a hidden key. In the wireless setup below
  // it does not block Set.
  Kelvaro& w = withDongle("07", "Crc16 for AES: 0x1234 ");
  w.wired_mode = 0;
  w.board_selected = 1;
  command(Kelvaro::ID_DONGLE_SET);
  EXPECT_TRUE(messages.empty());
  // The first 30 bytes take 90 characters at three per byte.
  EXPECT_EQ(tx_text(traceText()).substr(0, 90),
            "68 2A 2A 68 53 FB 7A 00 00 00 00 0F 02 07 78 56 34 12 D2 2E 01 0E D2 2E 78 56 34 12 01 0E ");
  // The key positions after "0E" are echoed as "**", and pending_reply becomes 3.
  EXPECT_NE(tx_text(traceText()).find("0E ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** "), std::string::npos);
  EXPECT_EQ(w.pending_reply, 3);
}

TEST_F(DongleTabTest, RemoveEncryptionGoesEncryptedAndClearsTheOption) {
  Kelvaro& w = withDongle("07", kKey);
  w.dongle_tab.option_boxes[2]->setCheck(TRUE);
  command(Kelvaro::ID_DONGLE_REMOVE_ENC);
  std::vector<std::string> rows = tx_rows(traceText());
  ASSERT_GE(rows.size(), 2u);
  // The echoed frame carries options 03, which is 0x07 with bit 2 (0x04) cleared, and header bytes
  // "30 04".
  EXPECT_EQ(rows[0].substr(0, 47), "68 37 37 68 53 FB 7A 00 00 30 04 0F 02 03 78 56");
  EXPECT_NE(tx_text(traceText()).find("01 0E ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** 2F"), std::string::npos);
  // The key's bytes appear in neither upper nor lower case anywhere in the trace.
  EXPECT_EQ(traceText().find("AABBCCDD"), std::string::npos);
  EXPECT_EQ(traceText().find("aabbccdd"), std::string::npos);
  // The tab is updated to match what was sent: "03", box 2 unchecked, pending_reply 4.
  EXPECT_EQ(w.dongle_tab.options_field->getText(), "03");
  EXPECT_FALSE(w.dongle_tab.option_boxes[2]->getCheck());
  EXPECT_EQ(w.pending_reply, 4);
}

TEST_F(DongleTabTest, ServiceModeEchoesTheKeyBytes) {
  Kelvaro& w = withDongle("07", kKey);
  // With service_mode set, the key bytes are echoed unmasked.
  w.service_mode = 1;
  command(Kelvaro::ID_DONGLE_REMOVE_ENC);
  EXPECT_NE(tx_text(traceText()).find("01 0E 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF 2F"), std::string::npos);
}

TEST_F(DongleTabTest, OptionBoxesKeepTheOptionsTextInStep) {
  Kelvaro& w = withDongle("80", kKey);
  w.dongle_tab.option_boxes[2]->setCheck(TRUE);
  command(Kelvaro::ID_CHK_DONGLE_OPTION0 + 2);
  // Checking box 2 sets bit 2: 0x80 | 0x04 = 0x84.
  EXPECT_EQ(w.dongle_tab.options_field->getText(), "84");
  w.dongle_tab.option_boxes[7]->setCheck(TRUE);  // "Dongle\ninitiated" is the inverted bit
  command(Kelvaro::ID_CHK_DONGLE_OPTION0 + 7);
  // Checking box 7 clears bit 7, so 0x84 becomes 0x04.
  EXPECT_EQ(w.dongle_tab.options_field->getText(), "04");
}

// Same layout as the dispatch tests' record, but the options byte comes from the caller.
Bytes settings_record(uint8_t options, const Bytes& key) {
  return Bytes{options} + repeat(0xFF, 8) + hex("24 23 78 56 34 12 01 0E") + key;
}

TEST_F(DongleTabTest, SettingsReplyFillsTheTab) {
  const struct {
    uint8_t options;
    Bytes key;
    uint8_t service_mode;
    bool initiated_checked;
    const char* key_text;
  } cases[] = {
      {0x85, repeat(0x2A, 14) + hex("34 12"), 0, false, "Crc16 for AES: 0x1234 "},
      {0x05, hex(kKey), 0, true, "********************************"},
      {0x05, hex(kKey), 1, true, kKey},
  };
  for (const auto& c : cases) {
    Kelvaro& w = window();
    w.service_mode = c.service_mode;
    w.awaitSettingsReply(AwaitedSettings::kDongle);
    receive_frame(dongle_reply(0x0A, settings_record(c.options, c.key)));
    EXPECT_TRUE(w.handleReceivedMBUSmessage());
    char options[3];
    // The options byte is formatted as two uppercase hex digits, the form the tab shows.
    std::snprintf(options, sizeof options, "%02X", c.options);
    EXPECT_EQ(w.dongle_tab.options_field->getText(), options);
    EXPECT_TRUE(w.dongle_tab.option_boxes[0]->getCheck());
    EXPECT_FALSE(w.dongle_tab.option_boxes[1]->getCheck());
    EXPECT_TRUE(w.dongle_tab.option_boxes[2]->getCheck());
    EXPECT_EQ(w.dongle_tab.option_boxes[7]->getCheck() == TRUE, c.initiated_checked);
    EXPECT_EQ(w.dongle_tab.manufacturer_field->getText(), "0x2324:HYD");
    EXPECT_EQ(w.dongle_tab.id_field->getText(), "12345678");
    EXPECT_EQ(w.dongle_tab.media_field->getText(), "0x0e:Bus / System component");
    EXPECT_EQ(w.dongle_tab.key_field->getText(), c.key_text);
  }
}

}  // namespace
