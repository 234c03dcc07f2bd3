// The realtime list (statistics, transfer to a Meter tab, Cnv HYD) and the EEPROM tab.
#include "platform/settings.h"
#include "gui_harness.h"
#include "protocol_frames.h"

namespace {

using namespace protocol_test;

// Drives the main window over an open line to check the realtime list and the EEPROM tab. Commands
// are issued through command(), the bytes sent are read back from the trace, and dongle replies
// are fed in with receive_frame followed by handleReceivedMBUSmessage. statistics_data builds one
// statistics reply of ten 14-byte records that are all alike except the last byte of the fourth,
// which is set to 0x08 at index 14*3+13 = 55, so a test can tell one changed row from the rest.
// The EEPROM fixture enters service mode by writing the access code to the config before the
// window opens.
Bytes statistics_data() {
  Bytes data;
  for (int r = 0; r < 10; ++r) data = data + hex("00 CA 9A 3B 24 23 78 56 34 12 01 07 9C 44");
  data[14 * 3 + 13] = 0x08;
  return data;
}

class RealtimeTest : public GuiTest {
 protected:
  RealtimeTest() { open_line = true; }
};

TEST_F(RealtimeTest, GetStatisticsEmptiesTheRowsAndSendsReqUd2) {
  Kelvaro& w = window();
  // Seeds a stale value so the check below proves that Get Statistics clears the rows before any
  // reply arrives.
  w.realtime_rows[4].id_field->setText("old");
  command(Kelvaro::ID_STATS);
  EXPECT_EQ(tx_text(traceText()), "10 5B FB 56 16");
  EXPECT_EQ(w.pending_reply, 1);
  EXPECT_EQ(w.realtime_rows[4].id_field->getText(), "");
}

TEST_F(RealtimeTest, StatisticsReplyFillsAllTenRows) {
  Kelvaro& w = window();
  receive_frame(dongle_reply(0x09, statistics_data()));
  EXPECT_TRUE(w.handleReceivedMBUSmessage());
  const RealtimeRow& row = w.realtime_rows[9];
  // The first four record bytes, read low byte first, are 0x3B9ACA00 = 1000000000 seconds, shown
  // as this date. The id 12345678 comes from 78 56 34 12 in the same way.
  EXPECT_EQ(row.time_field->getText(), "2001-09-09 01:46:40");
  EXPECT_EQ(row.c_field->getText(), "0x44:T1  ");
  EXPECT_EQ(row.manufacturer_field->getText(), "0x2324:HYD");
  EXPECT_EQ(row.id_field->getText(), "12345678");
  EXPECT_EQ(row.version_field->getText(), "01");
  EXPECT_EQ(row.media_field->getText(), "0x07:Water");
  EXPECT_EQ(row.rssi_field->getText(), "-124");
  // Row 3 is the one record whose last byte statistics_data changed, so only its C field text
  // differs.
  EXPECT_EQ(w.realtime_rows[3].c_field->getText(), "0x08:");
}

TEST_F(RealtimeTest, CnvHydChangesTheLayoutOfLaterReplies) {
  Kelvaro& w = window();
  w.cnv_hyd_check->setCheck(TRUE);
  command(Kelvaro::ID_CNV_HYDROMETER);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].kind, MessageKind::Information);
  EXPECT_EQ(messages[0].text.substr(0, 49), "Convert special HYDROMETER format (HYD EWT GWF):\n");
  receive_frame(dongle_reply(0x09, statistics_data()));
  w.handleReceivedMBUSmessage();
  // With the conversion on, the id is read as 34 12 01 07 low byte first and the media as 0x56. In
  // the plain layout these bytes are split between id, version and media.
  EXPECT_EQ(w.realtime_rows[0].id_field->getText(), "07011234");
  EXPECT_EQ(w.realtime_rows[0].media_field->getText(), "0x56:Reserved");
  w.cnv_hyd_check->setCheck(FALSE);
  command(Kelvaro::ID_CNV_HYDROMETER);
  // Unchecking adds no second message, so the information box comes only when the conversion is
  // switched on.
  EXPECT_EQ(messages.size(), 1u);
}

TEST_F(RealtimeTest, TransferCopiesTheAddressIntoTheChosenMeterTab) {
  Kelvaro& w = window();
  receive_frame(dongle_reply(0x09, statistics_data()));
  w.handleReceivedMBUSmessage();
  w.realtime_rows[3].meter_list->setCurrentItem(1);
  // The command id is ID_TRANSFER0 plus the row number. The row's meter list picks the target tab,
  // and item 1 is meter_tabs[1].
  command(Kelvaro::ID_TRANSFER0 + 3);
  EXPECT_EQ(w.meter_tabs[1].manufacturer_field->getText(), "0x2324:HYD");
  EXPECT_EQ(w.meter_tabs[1].id_field->getText(), "12345678");
  EXPECT_EQ(w.meter_tabs[1].version_field->getText(), "01");
  EXPECT_EQ(w.meter_tabs[1].media_field->getText(), "0x07:Water");
  for (int slot : {0, 2, 3}) EXPECT_EQ(w.meter_tabs[slot].id_field->getText(), "");
  // Transfer only copies fields between tabs, so nothing goes out on the line.
  EXPECT_TRUE(tx_text(traceText()).empty());
}

class EepromTest : public GuiTest {
 protected:
  EepromTest() { open_line = true; }
  Kelvaro& serviceWindow() {
    writeConfig(settings::service_access_code() + "\n");
    return window();
  }
};

TEST_F(EepromTest, GetSendsThePageAddressAndTheReplyIsAppended) {
  Kelvaro& w = serviceWindow();
  ASSERT_NE(w.eeprom_text, nullptr);
  w.eeprom_page_field->setText("3");
  command(Kelvaro::ID_EEPROM_GET);
  EXPECT_EQ(tx_text(traceText()), "68 0B 0B 68 53 FB 7A 00 00 00 00 0F 05 80 01 5D 16");
  EXPECT_EQ(w.pending_reply, 14);

  // The reply opens with the page address 80 01, the same two bytes the request for page 3
  // carried, followed by 128 data bytes.
  Bytes page = hex("80 01") + repeat(0xAB, 128);
  for (int i = 0; i < 2; ++i) {
    receive_frame(dongle_reply(0x0C, page));
    EXPECT_TRUE(w.handleReceivedMBUSmessage());
  }
  std::string text = w.eeprom_text->getText().text();
  // Each reply appends a newline and then lines labelled from its address read low byte first,
  // 0x0180. The eighth 16-byte line is labelled 0x01F0.
  EXPECT_EQ(text.substr(0, 9), "\n0x0180: ");
  EXPECT_NE(text.find("\n0x01F0: AB AB"), std::string::npos);
  // Each of the two replies adds 1 newline plus 8 lines. Each line has 8 label characters, 16
  // bytes of three characters each and a newline. That gives 2 * (1 + 8 * 57) = 914 characters.
  EXPECT_EQ(text.size(), 2 * (1 + 8 * (8 + 16 * 3 + 1)));
  command(Kelvaro::ID_EEPROM_CLEAR);
  EXPECT_EQ(w.eeprom_text->getText(), "");
}

}  // namespace
