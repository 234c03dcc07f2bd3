// The reply dispatcher: decryption with the right key, stick errors, unsupported codes,
// meter telegrams as text, and replies too short for their code.
#include "gui_harness.h"
#include "mbus/mbus_frame.h"
#include "protocol_frames.h"

namespace {

using namespace protocol_test;

// kKey encrypts every frame built with a key argument in this file. kMeterKey is a different key:
// the wrong key for dongle replies, and the right key for the Meter 3 telegram at the end.
constexpr const char* kKey = "00112233445566778899AABBCCDDEEFF";
constexpr const char* kMeterKey = "FFEEDDCCBBAA99887766554433221100";
// The whole box text is compared, and the same text is searched for in the trace followed by a
// newline.
const char* const kDongleKeyMismatch =
    "The reply could not be decrypted with the key on the Dongle tab: the key does not match";
const char* const kMeter3KeyMismatch =
    "The reply could not be decrypted with the key on the Meter 3 tab: the key does not match";

// The record is one options byte (0x05), eight 0xFF, eight fixed bytes, then the key. With a
// 16-byte key that is 1 + 8 + 8 + 16 = 33 bytes, the length the too-short test reports as needed
// for code 0x0A.
Bytes settings_record(const Bytes& key) {
  return Bytes{0x05} + repeat(0xFF, 8) + hex("24 23 78 56 34 12 01 0E") + key;
}

class DispatchTest : public GuiTest {
 protected:
  // Dispatches the frame as if Get Dongle and every Get Meter had just been sent.
  bool dispatch(const Bytes& frame) {
    // Marks the dongle and the four meter slots, kFirstMeterSlot to kFirstMeterSlot + 3, as
    // awaited, so a settings reply for any of them counts as expected. The frame then goes through
    // receive_frame and the full handler, whose bool is returned.
    for (int which = AwaitedSettings::kDongle; which < AwaitedSettings::kFirstMeterSlot + 4; ++which)
      window().awaitSettingsReply(which);
    receive_frame(frame);
    return window().handleReceivedMBUSmessage();
  }
  // Calls dispatchReply directly, without receive_frame or the handler, so the test can read the
  // ReplyVerdict itself.
  ReplyVerdict dispatchVerdict(const Bytes& frame) {
    for (int which = AwaitedSettings::kDongle; which < AwaitedSettings::kFirstMeterSlot + 4; ++which)
      window().awaitSettingsReply(which);
    return window().dispatchReply(frame);
  }
};

// Both stick error codes give a trace line and one Error box. Code 0x0D is traced as unsupported
// and shows no box. All three make the handler return false.
TEST_F(DispatchTest, StickErrorsAndUnsupportedCodes) {
  const struct {
    uint8_t code;
    const char* line;
    const char* box;
  } cases[] = {
      {0xA3, "Message from USB-Stick: CMD_ERROR_NO_ANSWER:0xa3, expected WRONG AES KEY (or bad signal)\n",
       "Check for correct AES key in the USB-Stick\nelse try to move closer to the dongle"},
      {0xA6, "Message from USB-Stick: CMD_ERROR_WRONG_CRC\n", "CRC Error in message\nTry to move closer to the Dongle"},
      {0x0D, "Message not supported\n", nullptr},
  };
  for (const auto& c : cases) {
    // Cleared per case so the box count belongs to one code only.
    messages.clear();
    EXPECT_FALSE(dispatch(dongle_reply(c.code, {})));
    EXPECT_NE(traceText().find(c.line), std::string::npos) << c.line;
    if (c.box) {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0].text, c.box);
      EXPECT_EQ(messages[0].kind, MessageKind::Error);
    } else {
      EXPECT_TRUE(messages.empty());
    }
  }
}

TEST_F(DispatchTest, EncryptedReplyWithTheRightKeyIsDecodedAndDumpedMasked) {
  Kelvaro& w = window();
  w.dongle_tab.key_field->setText(kKey);
  // The key typed into the Dongle tab is the one the reply was encrypted with, so decryption
  // succeeds.
  EXPECT_TRUE(dispatch(dongle_reply(0x0A, settings_record(hex(kKey)), kKey)));
  std::string trace = traceText();
  ASSERT_NE(trace.find("Decrypted:\n"), std::string::npos);
  // The trace shows the raw frame, then the decrypted bytes with the key positions after "01 0E"
  // masked. Because "00 11 22 33" is absent, the key bytes never appear in plain form.
  EXPECT_NE(trace.find("Rx: 68 "), std::string::npos);
  EXPECT_NE(trace.find("0F 0A 05"), std::string::npos);
  EXPECT_NE(trace.find("01 0E ** ** ** **"), std::string::npos);
  EXPECT_EQ(trace.find("00 11 22 33"), std::string::npos);
  EXPECT_EQ(w.dongle_tab.manufacturer_field->getText(), "0x2324:HYD");
  // After decoding, the key field shows 32 asterisks instead of the key.
  EXPECT_EQ(w.dongle_tab.key_field->getText(), "********************************");
  EXPECT_TRUE(messages.empty());
}

// A wrong key is named once per key, fills nothing and ends the wait as failed.
TEST_F(DispatchTest, ReplyDecryptedWithAWrongKeyNamesTheKeyAndFillsNothing) {
  Kelvaro& w = window();
  // Meter 3 is given address 5 so that the long-header frame from address 5 finds a slot, and that
  // slot's wrong key is tried.
  w.meter_tabs[2].address_field->setText("5");
  const struct {
    FXTextField* key_field;
    const char* key;
    Bytes frame;
    const char* text;
    FXTextField* left_empty;
  } cases[] = {
      {w.dongle_tab.key_field, kMeterKey, dongle_reply(0x0A, settings_record(hex(kKey)), kKey), kDongleKeyMismatch,
       w.dongle_tab.manufacturer_field},
      {w.meter_tabs[2].key_field, kMeterKey, long_header_frame(hex("0C 13 56 34 12 00"), kKey, 0x07, 0x05),
       kMeter3KeyMismatch, nullptr},
      {w.dongle_tab.key_field, "", dongle_reply(0x0A, settings_record(hex(kKey)), kKey),
       "The reply is encrypted, and the Dongle tab holds no key to decrypt it: type the key there and ask again",
       w.dongle_tab.manufacturer_field},
  };
  for (const auto& c : cases) {
    c.key_field->setText(c.key);
    // The second attempt with the same key must show no box, yet each attempt still ends the wait:
    // the verdict is Unusable, pending_reply returns to 0 and the status line is set. The
    // empty-key case shares that status line but has its own box text.
    for (int attempt = 0; attempt < 2; ++attempt) {
      messages.clear();
      w.awaitReply(PENDING_DONGLE_SETTINGS);
      EXPECT_EQ(dispatchVerdict(c.frame), ReplyVerdict::Unusable) << "the poll must not show the wait as done";
      EXPECT_EQ(messages.size(), attempt == 0 ? 1u : 0u) << "one box for a key, not one for each reply";
      if (!messages.empty()) {
        EXPECT_EQ(messages[0].text, c.text);
      }
      EXPECT_EQ(w.pending_reply, 0);
      EXPECT_EQ(w.comm_bar->getStatusLine()->getNormalText(), "  ...key does not match");
    }
    EXPECT_NE(traceText().find(std::string(c.text) + "\n"), std::string::npos);
    if (c.left_empty) {
      EXPECT_EQ(c.left_empty->getText(), "");
    }
  }
  // Across all cases nothing was decrypted and no record was decoded.
  const std::string trace = traceText();
  EXPECT_EQ(trace.find("Decrypted:"), std::string::npos);
  EXPECT_EQ(trace.find("Vol:"), std::string::npos);
}

TEST_F(DispatchTest, PlainReplyIsRoutedWithoutDecryption) {
  Kelvaro& w = window();
  // dongle_reply is given no key, so the frame is plain. The record bytes 78 56 34 12 appear as
  // "12345678" in the id field.
  EXPECT_TRUE(dispatch(dongle_reply(0x0A, settings_record(hex(kKey)))));
  EXPECT_EQ(traceText().find("Decrypted:"), std::string::npos);
  EXPECT_EQ(w.dongle_tab.id_field->getText(), "12345678");
}

TEST_F(DispatchTest, ShortHeaderTelegramIsScannedFromPosition13) {
  // Built with MBUS_create_long_frame and handled without dispatch(), so no reply is marked as
  // awaited. The record bytes 0C 13 56 34 12 00 come after the 2F 2F filler and are shown as
  // "Vol:123.456".
  Bytes payload = hex("7A 01 00 00 00 2F 2F 0C 13 56 34 12 00");
  MBUS_create_long_frame(0x05, 0x08, payload.data(), static_cast<uint8_t>(payload.size()));
  EXPECT_TRUE(window().handleReceivedMBUSmessage());
  EXPECT_NE(traceText().find("Vol:123.456, \n"), std::string::npos);
}

TEST_F(DispatchTest, EncryptedMeterTelegramUsesItsSlotKeyOrIsLeftAlone) {
  Kelvaro& w = window();
  Bytes records = hex("0C 13 56 34 12 00");
  // Not in any slot: no key, so not decrypted, nothing filled, and the trace says so.
  EXPECT_FALSE(dispatch(long_header_frame(records, kMeterKey, 0x07, 0x05)));
  EXPECT_NE(traceText().find("Encrypted frame from address 5: no meter slot has this address, not decrypted; "
                             "nothing filled\n"),
            std::string::npos);
  EXPECT_EQ(traceText().find("Decrypted:"), std::string::npos);
  EXPECT_EQ(traceText().find("Vol:"), std::string::npos) << "cipher text is not data";

  // Meter 3 holds address 5 and its key: decrypted, and the records read as text.
  w.meter_tabs[2].address_field->setText("5");
  w.meter_tabs[2].key_field->setText(kMeterKey);
  EXPECT_TRUE(dispatch(long_header_frame(records, kMeterKey, 0x07, 0x05)));
  EXPECT_NE(traceText().find("Decrypted:\n"), std::string::npos);
  EXPECT_NE(traceText().find("Vol:123.456, \n"), std::string::npos);
}

TEST_F(DispatchTest, RepliesTooShortForTheirCodeFillNothing) {
  Kelvaro& w = window();
  const struct {
    uint8_t code;
    Bytes data;
    const char* line;
  } cases[] = {
      {0x0A, repeat(0x11, 20), "Dongle settings reply too short: 20 data bytes, 33 needed; nothing shown\n"},
      {0x0B, hex("01") + repeat(0x11, 40), "Meter settings reply too short: 41 data bytes, 57 needed; nothing shown\n"},
      {0x09, repeat(0x11, 139), "Statistics reply too short: 139 data bytes, 140 needed; nothing shown\n"},
      {0x0C, repeat(0x11, 100), "EEPROM reply too short: 100 data bytes, 130 needed; nothing shown\n"},
  };
  for (const auto& c : cases) {
    dispatch(dongle_reply(c.code, c.data));
    EXPECT_NE(traceText().find(c.line), std::string::npos) << c.line;
  }
  // None of the checked fields is filled by any of the short replies.
  EXPECT_EQ(w.dongle_tab.id_field->getText(), "");
  EXPECT_EQ(w.meter_tabs[1].id_field->getText(), "");
  EXPECT_EQ(w.realtime_rows[0].time_field->getText(), "");
}

}  // namespace
