// The Meter tabs: presets and option boxes, Get, Set and Del, and the meter settings reply.
#include <cstring>

#include "platform/settings.h"
#include "gui_harness.h"
#include "protocol_frames.h"
#include "wireless_test_support.h"

namespace {

using namespace protocol_test;

constexpr const char* kKey = "00112233445566778899AABBCCDDEEFF";
// An IEK value used only to check that it never appears in the trace.
constexpr const char* kIek = "A0A1A2A3A4A5A6A7A8A9AAABACADAEAF";

class MeterTabTest : public GuiTest {
 protected:
  MeterTabTest() { open_line = true; }
  // Slots are zero-based, so slot 1 is the tab that Get Meter 2 fills.
  MeterTab& tab(int slot) { return window().meter_tabs[slot]; }

  void fillMeter(int slot) {
    MeterTab& t = tab(slot);
    t.manufacturer_field->setText("0x2324:HYD");
    t.id_field->setText("12345678");
    t.version_field->setText("01");
    t.media_field->setText("0x07:Water");
    t.options_field->setText("07");
    t.install_state_field->setText("255");
    t.address_field->setText("5");
    t.t1_field->setText("900");
    t.t2_field->setText("4");
    t.iek_field->setText(kIek);
    t.key_field->setText(kKey);
  }

  void clickBox(int slot, int bit, bool checked) {
    tab(slot).option_boxes[bit]->setCheck(checked);
    // Check-box command ids advance four per bit and one per slot. For example, bit 1 of slot 0 is
    // ID_CHK_OPTION0_METER1 + 4.
    command(Kelvaro::ID_CHK_OPTION0_METER1 + 4 * bit + slot);
  }
};

TEST_F(MeterTabTest, PresetSetsOptionsAndBoxesUntilABoxIsClicked) {
  MeterTab& t = tab(0);
  t.preset_list->setCurrentItem(4);  // "4 OMS T1"
  command(Kelvaro::ID_MOPTION1);
  // 0x49 sets bits 0, 3 and 6. Box 7 is checked while bit 7 is clear, because that box is
  // inverted.
  EXPECT_EQ(t.options_field->getText(), "49");
  const bool expected[8] = {true, false, false, true, false, false, true, true};
  for (int bit = 0; bit < 8; ++bit) EXPECT_EQ(t.option_boxes[bit]->getCheck() == TRUE, expected[bit]) << bit;
  EXPECT_EQ(t.preset_list->getCurrentItem(), 4);
  clickBox(0, 1, true);
  // 0x49 | 0x02 = 0x4b, and clicking a box drops the preset back to item 0. This tab writes
  // lowercase hex.
  EXPECT_EQ(t.options_field->getText(), "4b");
  EXPECT_EQ(t.preset_list->getCurrentItem(), 0);
  clickBox(0, 7, false);  // "Meter data\nvalid" unchecked sets bit 7
  // 0x4b | 0x80 = 0xcb.
  EXPECT_EQ(t.options_field->getText(), "cb");
}

TEST_F(MeterTabTest, TimeDateFormatFExplainsItself) {
  // On an empty tab, box 7 is unchecked, so bit 7 is already set: 0x20 | 0x80 = 0xa0.
  clickBox(2, 5, true);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].kind, MessageKind::Information);
  EXPECT_EQ(messages[0].text.substr(0, 63), "This option is only supported in DSMR unencrypted mode (HEX:2f)");
  EXPECT_EQ(tab(2).options_field->getText(), "a0");
  // Unchecking the box shows no second information box.
  clickBox(2, 5, false);
  EXPECT_EQ(messages.size(), 1u);
}

TEST_F(MeterTabTest, GetMeter2ClearsTheTabAndAwaitsSlot1) {
  fillMeter(1);
  tab(1).option_boxes[0]->setCheck(TRUE);
  command(Kelvaro::ID_METER1_GET + 1);
  // The byte after "0F 03" is the slot, 01. pending_reply becomes 7, and the key, address and
  // boxes are cleared.
  EXPECT_EQ(tx_text(traceText()), "68 0A 0A 68 53 FB 7A 00 00 00 00 0F 03 01 DB 16");
  EXPECT_EQ(window().pending_reply, 7);
  EXPECT_EQ(tab(1).key_field->getText(), "");
  EXPECT_EQ(tab(1).address_field->getText(), "");
  EXPECT_FALSE(tab(1).option_boxes[0]->getCheck());
}

TEST_F(MeterTabTest, DelMeter2WritesTheErasedSlot) {
  fillMeter(1);
  command(Kelvaro::ID_METER1_DEL + 1);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "Warning: Pressing OK removes the meter data in the dongle");
  std::string ff32 = "FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF";
  std::string masked32;
  for (int i = 0; i < 32; ++i) masked32 += i ? " **" : "**";
  // The expected start: slot 01, then sixteen 0xFF bytes (47 characters), then fixed bytes, then
  // 32 masked key positions.
  std::string expected_start = "68 54 54 68 53 FB 7A 00 00 00 00 0F 04 01 00 FF 00 00 " + ff32.substr(0, 47) +
                               " 84 03 04 00 " + masked32 + " 30";
  EXPECT_EQ(tx_text(traceText()).substr(0, expected_start.size()), expected_start);
  // pending_reply becomes 11, and the tab shows the erased slot: media 0xff and box 7 checked.
  EXPECT_EQ(window().pending_reply, 11);
  EXPECT_EQ(tab(1).media_field->getText(), "0xff:Reserved");
  EXPECT_TRUE(tab(1).option_boxes[7]->getCheck());
}

TEST_F(MeterTabTest, DelCancelledChangesNothing) {
  fillMeter(1);
  // Answering the warning with Cancel means nothing is sent and the tab keeps its data.
  answer_ok = false;
  command(Kelvaro::ID_METER1_DEL + 1);
  EXPECT_NE(traceText().find("Delete meter settings canceled\n"), std::string::npos);
  EXPECT_TRUE(tx_rows(traceText()).empty());
  EXPECT_EQ(tab(1).id_field->getText(), "12345678");
}

TEST_F(MeterTabTest, EncryptedSetSendsSixtyNinePayloadBytesWithKeysMasked) {
  Kelvaro& w = window();
  w.dongle_tab.options_field->setText("84");
  w.dongle_tab.key_field->setText(kKey);
  fillMeter(0);
  command(Kelvaro::ID_METER1_SET);
  // The echo: 6 head bytes and 69 payload bytes in three rows, then the sent frame.
  std::vector<std::string> rows = tx_rows(traceText());
  // Rows 0 to 2 echo the plain frame and rows 3 to 5 hold the sent frame. Its length byte 0x47
  // gives 71, plus four start bytes, checksum and stop, for 77 bytes.
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0].substr(0, 41), "68 47 47 68 53 FB 7A 00 00 40 04 0F 04 00");
  EXPECT_NE(tx_text(traceText()).find("04 00 ** ** **"), std::string::npos);
  EXPECT_EQ(tx_text(traceText()).find("A0 A1 A2"), std::string::npos);
  EXPECT_EQ(hex(rows[3] + rows[4] + rows[5]).size(), 77u);
  EXPECT_EQ(rows[3].substr(0, 8), "68 47 47");
  EXPECT_EQ(w.pending_reply, 10);
}

TEST_F(MeterTabTest, SetRefusesAHiddenKeyAndAMissingDongleKey) {
  Kelvaro& w = window();
  fillMeter(0);
  tab(0).key_field->setText("********************************");
  command(Kelvaro::ID_METER1_SET);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "The KEY is hidden (shown as '*') and cannot be written back\nPlease key in the KEY");

  // Encrypting Set needs the Dongle key, and here it is only CRC text, so a second box appears and
  // nothing is sent.
  w.dongle_tab.options_field->setText("84");
  w.dongle_tab.key_field->setText("Crc16 for AES: 0x1234 ");
  tab(0).key_field->setText("Crc16 for key: 0x4321 ");
  command(Kelvaro::ID_METER1_SET);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1].text, "Please key in the Dongle AES key");
  EXPECT_TRUE(tx_rows(traceText()).empty());
}

Bytes meter_record_reply(uint8_t slot, uint8_t byte_74, const char* board_text) {
  // Twenty-four fixed bytes, then 14 + 2 + 16 + 17 + 1 bytes, put byte_74 at index 74. The record
  // is padded with zeros to 108 bytes, board text is copied from index 75, index 100 is set to
  // 0x05 and the clock bytes go to 101 to 104. The slot byte is placed in front.
  Bytes record = hex("43 01 05 00 78 56 34 12 24 23 01 07 24 23 78 56 34 12 01 07 84 03 04 00") + repeat(0x2A, 14) +
                 hex("34 12") + hex(kKey) + repeat(0x30, 17) + hex("FF") + Bytes{byte_74};
  record.resize(108, 0x00);
  std::memcpy(record.data() + 75, board_text, std::strlen(board_text));
  record[100] = 0x05;
  Bytes clock = hex("1E 0A 6F 1B");
  std::copy(clock.begin(), clock.end(), record.begin() + 101);
  return Bytes{slot} + record;
}

TEST_F(MeterTabTest, ReplyWithOptionBoardDataFillsTheSlotsTab) {
  window().awaitSettingsReply(AwaitedSettings::kFirstMeterSlot + 1);
  receive_frame(dongle_reply(0x0B, meter_record_reply(1, 0, "ABCDEFGHIJKLMNOPQRSTUVW")));
  EXPECT_TRUE(window().handleReceivedMBUSmessage());
  MeterTab& t = tab(1);
  EXPECT_EQ(t.options_field->getText(), "43");
  EXPECT_EQ(t.install_state_field->getText(), "1");
  EXPECT_EQ(t.address_field->getText(), "5");
  EXPECT_EQ(t.manufacturer_field->getText(), "0x2324:HYD");
  EXPECT_EQ(t.id_field->getText(), "12345678");
  EXPECT_EQ(t.media_field->getText(), "0x07:Water");
  EXPECT_EQ(t.t1_field->getText(), "900");
  // The IEK bytes, fourteen 0x2A followed by 34 12, are shown as CRC text, while the key is
  // masked.
  EXPECT_EQ(t.iek_field->getText(), "Crc16 for IEK: 0x1234 ");
  EXPECT_EQ(t.key_field->getText(), "********************************");
  // The 23 board characters are shown split by '-' and '.' separators.
  EXPECT_EQ(t.board_text_field->getText(), "ABC-D.EF-G-HIJKLMNO-PQRSTUVW");
  EXPECT_EQ(t.board_date_field->getText(), "15/11 2011 10:30:05");
  EXPECT_TRUE(t.option_boxes[0]->getCheck());
  EXPECT_TRUE(t.option_boxes[7]->getCheck());
  // Only the tab for slot 1 is filled.
  EXPECT_EQ(tab(0).id_field->getText(), "");
}

TEST_F(MeterTabTest, ReplyForASlotAbove3IsIgnored) {
  receive_frame(dongle_reply(0x0B, meter_record_reply(4, 0, "X")));
  // Slot 4 is beyond the four tabs: the handler still returns true, but no tab is filled.
  EXPECT_TRUE(window().handleReceivedMBUSmessage());
  for (int slot = 0; slot < 4; ++slot) EXPECT_EQ(tab(slot).id_field->getText(), "");
}

}  // namespace
