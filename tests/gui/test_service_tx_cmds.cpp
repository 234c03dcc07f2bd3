// The "Tx cmds" tab: what each button sends to a meter's option board, plain or secure with the
// key of the meter's slot, and the dongle commands for serial numbers and the carrier.
#include <ctime>
#include <functional>

#include "autotest_test_support.h"
#include "crypto/aes_text.h"
#include "gui_harness.h"
#include "hex_bytes.h"
#include "wireless_test_support.h"

namespace {

// Checks the Tx cmds tab in service mode by pressing each button and comparing the frames that
// appear as sent rows in the trace. The fixture writes the service code into the config before the
// window opens and clears the trace, and setSlot fills a meter tab's address, options and key.
// Commands to address 1 use the meter tab found for that address: options 07 there give a plain
// echo row plus a frame whose 16-byte block is encrypted with that tab's key, which the tests
// check by decrypting it. Dongle commands for serial numbers and the carrier go plain, or, with
// options 84 and a key on the dongle tab, in one or two encrypted blocks.
constexpr const char* kServiceCode = "@qzr_40293517;\n";
constexpr const char* kMeterKey = "000102030405060708090A0B0C0D0E0F";
constexpr const char* kDongleKey = "FFEEDDCCBBAA99887766554433221100";

class TxCmdsTest : public GuiTest {
 protected:
  TxCmdsTest() { open_line = true; }
  Kelvaro& service() {
    writeConfig(kServiceCode);
    Kelvaro& w = window();
    // Clearing the trace drops what opening the window logged, so sent() returns only the frames
    // this test produces.
    w.trace_text->setText(FXString::null);
    return w;
  }
  void setSlot(int slot, const char* address, const char* options, const char* key = kMeterKey) {
    window().meter_tabs[slot].address_field->setText(address);
    window().meter_tabs[slot].options_field->setText(options);
    window().meter_tabs[slot].key_field->setText(key);
  }
  std::vector<std::string> sent() { return tx_rows(traceText()); }
  bool traced(const std::string& text) { return traceText().find(text) != std::string::npos; }
};

// The bytes of a trace row ("68 17 17 ...").
std::vector<uint8_t> row_bytes(const std::string& row) { return bytes_from_hex(row); }

TEST_F(TxCmdsTest, ButtonsSendTheExampleFramesToAddressOne) {
  Kelvaro& w = service();
  const struct {
    const char* name;
    std::function<void()> set_up;
    FXSelector button;
    const char* frame;
  } cases[] = {
      {"SND_NKE", [] {}, Kelvaro::ID_TX_SND_NKE, "10 40 01 41 16"},
      {"Data req", [] {}, Kelvaro::ID_TX_DATA_REQ, "10 5B 01 5C 16"},
      {"Alarm req", [] {}, Kelvaro::ID_TX_ALARM_REQ, "10 5A 01 5B 16"},
      {"Reset App", [] {}, Kelvaro::ID_TX_RESET_APP, "68 03 03 68 53 01 50 A4 16"},
      {"Set NewAddr 5", [&] { w.new_address_field->setText("5"); }, Kelvaro::ID_NEW_ADDR,
       "68 06 06 68 53 01 51 01 7A 05 25 16"},
      {"Valve close", [&] { w.valve_list->setCurrentItem(0); }, Kelvaro::ID_VALVE_CTRL,
       "68 07 07 68 53 01 51 01 FD 1F 00 C2 16"},
      {"Read Out 0:Vol Corr", [&] { w.read_out_list->setCurrentItem(0); }, Kelvaro::ID_READ_OUT,
       "68 05 05 68 53 01 51 08 13 C0 16"},
      {"F:All with RST",
       [&] {
         w.alarm_action_list->setCurrentItem(1);
         w.alarm_list->setCurrentItem(8);
       },
       Kelvaro::ID_TX_ALARM_RST, "68 08 08 68 53 01 51 01 FD 97 07 FF 40 16"},
      {"BattDays 365", [&] { w.batt_days_field->setText("00000365"); }, Kelvaro::ID_BATT_DAYS,
       "68 0B 0B 68 53 01 51 8C 30 96 00 65 03 00 00 5F 16"},
      {"Sel device", [&] { w.device_field->setText("123456782ed20103"); }, Kelvaro::ID_DEVICE,
       "68 0B 0B 68 53 01 52 78 56 34 12 D2 2E 01 03 BE 16"},
      {"Set Date/Time",
       [&] {
         w.actual_time_field->setText("01/01-24 10:00");
         w.new_time_field->setText("30/06-09 14:30");
       },
       Kelvaro::ID_TX_NEW_WATCH_SET, "68 0B 0B 68 53 01 51 06 6D 00 1E 0E 3E 16 00 98 16"},
  };
  // Each case starts from an empty trace and must produce exactly one frame.
  for (const auto& c : cases) {
    w.trace_text->setText(FXString::null);
    c.set_up();
    command(c.button);
    EXPECT_EQ(sent(), std::vector<std::string>{c.frame}) << c.name;
  }
  // None of the cases may raise a message box.
  EXPECT_TRUE(messages.empty());
}

TEST_F(TxCmdsTest, SlotWithOptions07SendsTheBlockEncryptedWithItsKey) {
  service();
  // Slot 0 holds another address and another key, while slot 1 matches address 1. Decrypting with
  // kMeterKey below therefore proves that slot 1's key was used.
  setSlot(0, "9", "07", "11111111111111111111111111111111");
  setSlot(1, "1", "07");
  const struct {
    const char* name;
    std::function<void()> set_up;
    FXSelector button;
    const char* header;
    const char* record;  // block bytes 9..16
  } cases[] = {
      {"Valve open", [&] { window().valve_list->setCurrentItem(1); }, Kelvaro::ID_VALVE_CTRL, "5A 02 FD 10 04",
       "01 FD 1F 01 2F 2F 2F 2F"},
      {"Read Out 3:Unc volume", [&] { window().read_out_list->setCurrentItem(3); }, Kelvaro::ID_READ_OUT,
       "5A 02 FD 10 04", "08 93 3A 2F 2F 2F 2F 2F"},
      {"Set NewAddr 5", [&] { window().new_address_field->setText("5"); }, Kelvaro::ID_NEW_ADDR, "5A 00 00 10 04",
       "01 7A 05 2F 2F 2F 2F 2F"},
      {"BattDays add 365", [&] {
         window().batt_action_list->setCurrentItem(1);
         window().batt_days_field->setText("00000365");
       },
       Kelvaro::ID_BATT_DAYS, "5A 00 00 10 04", "8C 30 96 01 65 03 00 00"},
  };
  for (const auto& c : cases) {
    window().trace_text->setText(FXString::null);
    c.set_up();
    // Read before pressing, so the hour compared with byte 15 is the one the command sees.
    std::tm now = local_time_now();
    command(c.button);
    std::vector<std::string> rows = sent();
    ASSERT_EQ(rows.size(), 2u) << c.name << ": the plain echo and the frame";
    EXPECT_TRUE(traced("Encrypted:\n")) << c.name;
    std::vector<uint8_t> plain = row_bytes(rows[0]);
    std::vector<uint8_t> frame = row_bytes(rows[1]);
    // 27 bytes = 6 opening bytes + 5 header bytes + one 16-byte block. The sent frame adds two
    // trailing bytes, making 29.
    ASSERT_EQ(plain.size(), 27u) << c.name;
    ASSERT_EQ(frame.size(), 29u) << c.name;
    EXPECT_EQ(hex_of(plain.data(), 6), "68 17 17 68 53 01") << c.name;
    EXPECT_EQ(hex_of(plain.data() + 6, 5), c.header) << c.name;
    // The block, bytes 11 to 26, opens with a 06 6D time record whose hour lands at byte 15. The
    // command's own record fills bytes 19 to 26, padded with 2F.
    EXPECT_EQ(hex_of(plain.data() + 11, 2), "06 6D") << c.name;
    EXPECT_EQ(plain[15], now.tm_hour) << c.name << ": the block opens with the present time";
    EXPECT_EQ(hex_of(plain.data() + 19, 8), c.record) << c.name;
    // The first 11 bytes go out unencrypted, exactly as echoed, and only the block differs.
    EXPECT_EQ(hex_of(frame.data(), 11), hex_of(plain.data(), 11)) << c.name;
    decrypt(kMeterKey, frame.data() + 11, 16);
    EXPECT_EQ(hex_of(frame.data() + 11, 16), hex_of(plain.data() + 11, 16)) << c.name;
  }
}

TEST_F(TxCmdsTest, TimeDateSetSendsThePresentTime) {
  service();
  std::tm now = local_time_now();
  // In the plain form this gives a 17-byte frame with the hour at byte 11.
  command(Kelvaro::ID_TX_WATCH_SET);
  std::vector<std::string> rows = sent();
  ASSERT_EQ(rows.size(), 1u);
  std::vector<uint8_t> frame = row_bytes(rows[0]);
  ASSERT_EQ(frame.size(), 17u);
  EXPECT_EQ(hex_of(frame.data(), 9), "68 0B 0B 68 53 01 51 06 6D");
  EXPECT_EQ(frame[11], now.tm_hour);

  setSlot(2, "1", "2f");  // "TimeDate format F": a 7-byte payload with a type F record
  window().trace_text->setText(FXString::null);
  command(Kelvaro::ID_TX_WATCH_SET);
  rows = sent();
  ASSERT_EQ(rows.size(), 1u);
  frame = row_bytes(rows[0]);
  // This frame is two bytes shorter than the plain form, and the hour moves from byte 11 to byte
  // 10.
  ASSERT_EQ(frame.size(), 15u);
  EXPECT_EQ(hex_of(frame.data(), 9), "68 09 09 68 53 01 51 04 6D");
  EXPECT_EQ(frame[10], now.tm_hour);

  setSlot(2, "1", "07");  // secure: the present time twice
  window().trace_text->setText(FXString::null);
  command(Kelvaro::ID_TX_WATCH_SET);
  rows = sent();
  ASSERT_EQ(rows.size(), 2u);
  std::vector<uint8_t> plain = row_bytes(rows[0]);
  EXPECT_EQ(hex_of(plain.data() + 6, 5), "5A 00 00 10 04");
  EXPECT_EQ(hex_of(plain.data() + 11, 2), "06 6D");
  EXPECT_EQ(hex_of(plain.data() + 19, 2), "06 6D");
  EXPECT_EQ(plain[15], now.tm_hour);
  // The two time records both carry the present hour, at bytes 15 and 23, eight bytes apart.
  EXPECT_EQ(plain[23], now.tm_hour);
}

TEST_F(TxCmdsTest, PlainUnlessTheFirstSlotWithTheAddressSays07) {
  service();
  setSlot(0, "2", "07");  // another address: not this meter's slot
  setSlot(1, "01", "0f");  // the first slot with address 1 decides: plain
  setSlot(2, "1", "07");
  command(Kelvaro::ID_VALVE_CTRL);
  // Slot 1's text 01 matches address 1 for this command, so slot 2's 07 is never consulted. The
  // radio commands below match by text instead.
  EXPECT_EQ(sent(), std::vector<std::string>{"68 07 07 68 53 01 51 01 FD 1F 00 C2 16"});
  EXPECT_FALSE(traced("Encrypted:"));
}

TEST_F(TxCmdsTest, SelDeviceWithAWrongLengthTellsAndSendsNothing) {
  service();
  // Seven characters is neither 8 nor 16, so only a message appears.
  window().device_field->setText("1234567");
  command(Kelvaro::ID_DEVICE);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].kind, MessageKind::Information);
  EXPECT_EQ(messages[0].title, app_title);
  EXPECT_EQ(messages[0].text, "Input must be 8 or 16 char. Length=7");
  EXPECT_TRUE(sent().empty());
  window().device_field->setText("12345678");
  command(Kelvaro::ID_DEVICE);
  // The eight digits go out as four bytes, last pair first: 12345678 becomes 78 56 34 12.
  EXPECT_EQ(sent(), std::vector<std::string>{"68 07 07 68 53 01 52 78 56 34 12 BA 16"});
}

// ---- serial numbers and carrier ----

TEST_F(TxCmdsTest, ProductionCommandsInPlainForm) {
  Kelvaro& w = service();
  // The radio serial commands look up the slot whose address is 1. Slot 0 makes the byte after
  // their command 00.
  w.meter_tabs[0].address_field->setText("1");
  w.radio_hw_no_field->setText("12345678");
  w.radio_serial_no_field->setText("87654321");
  const struct {
    FXSelector button;
    const char* heading;
    const char* frame;
  } cases[] = {
      {Kelvaro::ID_GET_RADIO_SERNO_DIRECT, "--- Get Radio S/N, RS232 ---\n",
       "68 09 09 68 53 FB 7A 00 00 00 00 0F 0F E6 16"},
      {Kelvaro::ID_SET_CARRIER, "--- Set Carrier ---\n", "68 09 09 68 53 FB 7A 00 00 00 00 0F 14 EB 16"},
      {Kelvaro::ID_CLR_CARRIER, "--- Clr Carrier ---\n", "68 09 09 68 53 FB 7A 00 00 00 00 0F 15 EC 16"},
      {Kelvaro::ID_GET_RADIO_SERIAL_NO, "--- Get Radio S/N ---\n",
       "68 0A 0A 68 53 FB 7A 00 00 00 00 0F 0F 00 E6 16"},
      {Kelvaro::ID_SET_RADIO_SERNO_DIRECT, "--- Set Radio S/N, RS232 ---\n",
       "68 19 19 68 53 FB 7A 00 00 00 00 0F 10 31 32 33 34 35 36 37 38 38 37 36 35 34 33 32 31 2F 16"},
      {Kelvaro::ID_SET_RADIO_SERIAL_NO, "",
       "68 1A 1A 68 53 FB 7A 00 00 00 00 0F 10 00 31 32 33 34 35 36 37 38 38 37 36 35 34 33 32 31 2F 16"},
  };
  for (const auto& c : cases) {
    w.trace_text->setText(FXString::null);
    command(c.button);
    EXPECT_EQ(sent(), std::vector<std::string>{c.frame}) << c.heading;
    // The Set Radio S/N case has an empty heading, so no heading is checked for it.
    if (*c.heading) {
      EXPECT_TRUE(traced(c.heading)) << c.heading;
    }
  }
  EXPECT_TRUE(messages.empty());
}

TEST_F(TxCmdsTest, RadioVariantsFindTheSlotByText) {
  Kelvaro& w = service();
  w.meter_tabs[0].address_field->setText("01");
  w.meter_tabs[3].address_field->setText("1");
  command(Kelvaro::ID_GET_RADIO_SERIAL_NO);
  // Slot 0 holds 01 and slot 3 holds 1, and the radio command matches the text 1 exactly. It
  // therefore picks slot 3 and sends 03, and the checksum rises by the same 3, from E6 to E9.
  EXPECT_EQ(sent(), std::vector<std::string>{"68 0A 0A 68 53 FB 7A 00 00 00 00 0F 0F 03 E9 16"}) << "Meter 4, not Meter 1";

  w.meter_tabs[3].address_field->setText("2");
  w.trace_text->setText(FXString::null);
  w.radio_hw_no_field->setText("1234567");  // the slot is looked for first
  command(Kelvaro::ID_SET_RADIO_SERIAL_NO);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].kind, MessageKind::Error);
  // No slot's text is 1, so the lookup fails before the seven-digit HW number is checked, and the
  // message is about the meter.
  EXPECT_EQ(messages[0].text, "Warning Meter Not found");
  EXPECT_TRUE(sent().empty());
}

TEST_F(TxCmdsTest, SaveCommandsCheckBothNumbersLengths) {
  Kelvaro& w = service();
  w.dongle_hw_no_field->setText("1234567");
  w.dongle_serial_no_field->setText("87654321");
  command(Kelvaro::ID_SET_DONGLE_SERIAL_NO);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].kind, MessageKind::Error);
  EXPECT_EQ(messages[0].title, app_title);
  // The message names both lengths even though only the HW number is wrong.
  EXPECT_EQ(messages[0].text, "Wrong length: HW no=7 Serial No=8\nHW no and serial no MUST both be 8 digit!");
  EXPECT_TRUE(sent().empty());
}

TEST_F(TxCmdsTest, EncryptedDongleCommandsCarryOneOrTwoBlocks) {
  Kelvaro& w = service();
  // Options 84 with a key on the dongle tab make the dongle commands below go encrypted with that
  // key.
  w.dongle_tab.options_field->setText("84");
  w.dongle_tab.key_field->setText(kDongleKey);
  // Slot 1 holds address 1, so the radio commands carry 01.
  w.meter_tabs[1].address_field->setText("1");
  w.dongle_hw_no_field->setText("HW000001");
  w.dongle_serial_no_field->setText("SN000002");
  w.radio_hw_no_field->setText("12345678");
  w.radio_serial_no_field->setText("87654321");
  // Thirty 2F pad bytes, each with a leading space so the string can follow any hex string.
  const std::string thirty = " 2F 2F 2F 2F 2F 2F 2F 2F 2F 2F 2F 2F 2F 2F 2F 2F 2F 2F 2F 2F 2F 2F 2F 2F 2F 2F 2F 2F 2F 2F";
  const struct {
    FXSelector button;
    const char* header;
    std::string plain;
  } cases[] = {
      {Kelvaro::ID_SET_CARRIER, "7A 00 00 20 04", "0F 14" + thirty},
      {Kelvaro::ID_CLR_CARRIER, "7A 00 00 20 04", "0F 15" + thirty},
      {Kelvaro::ID_GET_RADIO_SERIAL_NO, "7A 00 00 10 04", "0F 0F 01" + thirty.substr(0, 13 * 3)},
      {Kelvaro::ID_SET_RADIO_SERIAL_NO, "7A 00 00 20 04",
       "0F 10 01 31 32 33 34 35 36 37 38 38 37 36 35 34 33 32 31" + thirty.substr(0, 13 * 3)},
      {Kelvaro::ID_SET_DONGLE_SERIAL_NO, "7A 00 00 20 04",
       "0F 13 48 57 30 30 30 30 30 31 53 4E 30 30 30 30 30 32" + thirty.substr(0, 14 * 3)},
      {Kelvaro::ID_GET_DONGLE_SERIAL_NO, "7A 00 00 10 04", "0F 11" + thirty.substr(0, 14 * 3)},
  };
  for (const auto& c : cases) {
    w.trace_text->setText(FXString::null);
    command(c.button);
    std::vector<std::string> rows = sent();
    std::string all;
    // The echo and the frame are taken apart by their computed sizes rather than by rows, so the
    // rows are first joined into one hex string.
    for (const std::string& row : rows) all += (all.empty() ? "" : " ") + row;
    std::vector<uint8_t> bytes = bytes_from_hex(all);
    // A hex string of n bytes has 3n - 1 characters, so size / 3 + 1 recovers n. For example, 95
    // characters give 32 bytes and 47 give 16.
    size_t encrypted = c.plain.size() / 3 + 1;
    // Six opening bytes, the five-byte header, the encrypted part and two trailing bytes: 45 bytes
    // for 32, 29 bytes for 16.
    size_t frame_size = 6 + 5 + encrypted + 2;
    ASSERT_EQ(bytes.size(), (frame_size - 2) + frame_size) << c.plain << ": echo without checksum, then the frame";
    std::vector<uint8_t> echo(bytes.begin(), bytes.begin() + static_cast<long>(frame_size - 2));
    std::vector<uint8_t> frame(bytes.begin() + static_cast<long>(frame_size - 2), bytes.end());
    EXPECT_EQ(hex_of(echo.data() + 6, 5), c.header);
    EXPECT_EQ(hex_of(echo.data() + 11, encrypted), c.plain);
    EXPECT_EQ(hex_of(frame.data(), 11), hex_of(echo.data(), 11));
    // The sent block differs from the echo, and decrypting it with the dongle key restores the
    // echo.
    EXPECT_NE(hex_of(frame.data() + 11, encrypted), c.plain);
    decrypt(kDongleKey, frame.data() + 11, static_cast<uint32_t>(encrypted));
    EXPECT_EQ(hex_of(frame.data() + 11, encrypted), c.plain);
  }
  EXPECT_TRUE(messages.empty());
}

TEST_F(TxCmdsTest, GetDongleVerAwaitsTheVersionAndShowsIt) {
  Kelvaro& w = service();
  w.dongle_tab.version_text_field->setText("old");
  command(Kelvaro::ID_GET_DONGLE_SERIAL_NO);
  EXPECT_TRUE(traced("--- Get Dongle HW no and Serial no ---\n"));
  EXPECT_EQ(sent(), std::vector<std::string>{"68 09 09 68 53 FB 7A 00 00 00 00 0F 11 E8 16"});
  // The awaited reply is recorded, and the version field stays empty until that reply arrives.
  EXPECT_EQ(w.pending_reply, 5);
  EXPECT_EQ(std::string(w.dongle_tab.version_text_field->getText().text()), "");

  const std::string reply = "ABC123412345678" "87654321";
  // The 23-character reply is split 3, 1, 2, 1, 8, 8 and joined with dashes and a dot: ABC, 1.23,
  // 4, 12345678, 87654321.
  w.handleDongleVer(reinterpret_cast<const uint8_t*>(reply.data()), static_cast<int>(reply.size()));
  EXPECT_EQ(std::string(w.dongle_tab.version_text_field->getText().text()), "ABC-1.23-4-12345678-87654321");
}

TEST_F(TxCmdsTest, GetDongleVerOverTheStickGoesPlain) {
  Kelvaro& w = service();
  w.dongle_tab.options_field->setText("84");
  // With wired_mode 0 and a board selected, the request goes plain even though the dongle tab has
  // options 84.
  w.wired_mode = 0;
  w.board_selected = 1;
  command(Kelvaro::ID_GET_DONGLE_SERIAL_NO);
  EXPECT_EQ(sent(), std::vector<std::string>{"68 09 09 68 53 FB 7A 00 00 00 00 0F 11 E8 16"});
  w.wired_mode = 1;  // the window closes the stick only when it opened it
}

}  // namespace
