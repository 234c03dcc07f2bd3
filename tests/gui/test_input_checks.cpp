// Input checked before anything is sent: the service fields, the key for the stick, and a
// meter slot whose settings would be written as zeros.
#include <functional>

#include <fxkeys.h>

#include "app/outcome_line.h"
#include "gui_harness.h"
#include "update_test_support.h"
#include "wireless_test_support.h"

namespace {

constexpr const char* kServiceCode = "@qzr_40293517;\n";

class InputChecksTest : public GuiTest {
 protected:
  InputChecksTest() { open_line = true; }
  // Runs the command and returns what it sent (trace rows) after clearing the trace.
  std::vector<std::string> run(FXSelector id) {
    window().trace_text->setText(FXString::null);
    messages.clear();
    command(id);
    return tx_rows(traceText());
  }
};

TEST_F(InputChecksTest, UnusableFieldsAreNamedAndNothingIsSent) {
  writeConfig(kServiceCode);
  Kelvaro& w = window();
  w.meter_tabs[0].address_field->setText("1");
  const struct {
    const char* name;
    std::function<void()> set_up;
    FXSelector button;
    const char* named;  // part of the message; null when the input is good and a frame goes out
  } cases[] = {
      {"BattDays with 3 digits", [&] { w.batt_days_field->setText("365"); }, Kelvaro::ID_BATT_DAYS,
       "type exactly 8 digits, e.g. 00000365"},
      {"BattDays with a letter", [&] { w.batt_days_field->setText("0000036a"); }, Kelvaro::ID_BATT_DAYS,
       "Days left before battery change"},
      {"BattDays of 8 digits", [&] { w.batt_days_field->setText("00000365"); }, Kelvaro::ID_BATT_DAYS, nullptr},
      {"Date/Time empty", [&] { w.new_time_field->setText(""); }, Kelvaro::ID_TX_NEW_WATCH_SET,
       "the new time (second field) must hold day/month-year hour:minute as in \"30/06-09 14:30\""},
      {"Date/Time month 13", [&] { w.new_time_field->setText("30/13-09 14:30"); }, Kelvaro::ID_TX_NEW_WATCH_SET,
       "new time (second field)"},
      {"Date/Time without minute", [&] { w.new_time_field->setText("30/06-09 14"); }, Kelvaro::ID_TX_NEW_WATCH_SET,
       "new time (second field)"},
      {"Date/Time plain, actual time not needed", [&] { w.new_time_field->setText("30/06-09 14:30"); },
       Kelvaro::ID_TX_NEW_WATCH_SET, nullptr},
      {"Date/Time secure without an actual time",
       [&] {
         w.meter_tabs[0].options_field->setText("07");
         w.meter_tabs[0].key_field->setText("000102030405060708090A0B0C0D0E0F");
       },
       Kelvaro::ID_TX_NEW_WATCH_SET, "actual time (first field, needed for a secure meter)"},
  };
  w.tx_address_field->setText("1");
  for (const auto& c : cases) {
    c.set_up();
    const std::vector<std::string> sent = run(c.button);
    if (c.named) {
      EXPECT_TRUE(sent.empty()) << c.name;
      ASSERT_EQ(messages.size(), 1u) << c.name;
      EXPECT_NE(messages[0].text.find(c.named), std::string::npos) << c.name << ": " << messages[0].text;
      EXPECT_NE(messages[0].text.find("Nothing was sent."), std::string::npos) << c.name;
    } else {
      EXPECT_EQ(sent.size(), 1u) << c.name;
      EXPECT_TRUE(messages.empty()) << c.name;
    }
  }
}

TEST_F(InputChecksTest, StickKeyMustBeThirtyTwoHexDigits) {
  Kelvaro& w = window();
  w.wired_mode = 0;
  for (const char* key : {"", "00112233", "00112233445566778899AABBCCDDEEFG", "00112233445566778899AABBCCDDEEFF00"}) {
    w.dongle_tab.key_field->setText(key);
    EXPECT_TRUE(run(Kelvaro::ID_SEND_AES_TO_USB).empty()) << key;
    ASSERT_EQ(messages.size(), 1u) << key;
    EXPECT_NE(messages[0].text.find("Dongle AES key: type 32 hexadecimal digits"), std::string::npos) << key;
  }
}

// Set writes empty install state, T1, T2 or keys as zeros: it asks first, and Cancel sends nothing.
TEST_F(InputChecksTest, SetOfASlotWithEmptyFieldsAsksFirst) {
  Kelvaro& w = window();
  MeterTab& tab = w.meter_tabs[1];
  tab.manufacturer_field->setText("0x2324:HYD");
  tab.id_field->setText("12345678");
  tab.version_field->setText("01");
  tab.media_field->setText("0x07:Water");
  tab.address_field->setText("5");
  tab.install_state_field->setText("1");
  tab.t1_field->setText("900");

  answer_ok = false;
  EXPECT_TRUE(run(Kelvaro::ID_METER1_SET + 1).empty());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].kind, MessageKind::OkCancel);
  EXPECT_EQ(messages[0].text.rfind("Meter 2: these fields are empty: T2, IEK, KEY.", 0), 0u) << messages[0].text;
  EXPECT_NE(traceText().find("Set meter settings canceled\n"), std::string::npos);

  answer_ok = true;
  EXPECT_FALSE(run(Kelvaro::ID_METER1_SET + 1).empty());
  EXPECT_EQ(w.outcome_line->outcome(), "Meter 2 Set sent: id 12345678, M-Bus address 5, install state 1, "
                                       "T1 900, T2 , options 80");

  // A slot whose fields are all filled is written without a question.
  tab.t2_field->setText("4");
  tab.iek_field->setText("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF");
  tab.key_field->setText("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF");
  EXPECT_FALSE(run(Kelvaro::ID_METER1_SET + 1).empty());
  EXPECT_TRUE(messages.empty());
}

// The real question box starts on Cancel: it holds the keyboard focus and is the default, so
// Space (which presses the focused button) and Enter (the default one) both keep the data.
TEST_F(InputChecksTest, DestructiveQuestionsStartOnCancel) {
  Kelvaro& w = window();
  const auto answering = w.message_boxes.answer;
  for (FXuint key : {KEY_space, KEY_Return}) {
    SCOPED_TRACE(key == KEY_space ? "Space" : "Enter");
    w.message_boxes.answer = nullptr;
    bool cancel_initial = false, cancel_focused = false, ok_initial = true;
    ModalSteps steps(app());
    steps.at(100, [&] {
      auto* box = dynamic_cast<FXDialogBox*>(app()->getModalWindow());
      if (!box) return;
      std::vector<FXWindow*> pending{box};
      while (!pending.empty()) {
        FXWindow* widget = pending.back();
        pending.pop_back();
        if (auto* button = dynamic_cast<FXButton*>(widget)) {
          const bool initial = button->isInitial() && button->isDefault();
          if (button->getSelector() == FXMessageBox::ID_CLICKED_CANCEL) cancel_initial = initial;
          if (button->getSelector() == FXMessageBox::ID_CLICKED_OK) ok_initial = initial;
        }
        for (FXWindow* child = widget->getFirst(); child; child = child->getNext()) pending.push_back(child);
      }
      FXWindow* focused = box;
      while (focused->getFocus()) focused = focused->getFocus();
      cancel_focused = focused->getSelector() == FXMessageBox::ID_CLICKED_CANCEL;
      w.message_boxes.answer = answering;  // whatever follows the key is answered, never waited for
      FXEvent event;
      event.code = key;
      event.type = SEL_KEYPRESS;
      box->handle(box, FXSEL(SEL_KEYPRESS, 0), &event);
      event.type = SEL_KEYRELEASE;
      box->handle(box, FXSEL(SEL_KEYRELEASE, 0), &event);
      if (app()->getModalWindow() == box) close_modal_dialog(app());
    });
    w.trace_text->setText(FXString::null);
    command(Kelvaro::ID_METER1_DEL);
    EXPECT_TRUE(cancel_initial);
    EXPECT_TRUE(cancel_focused);
    EXPECT_FALSE(ok_initial);
    EXPECT_NE(traceText().find("Delete meter settings canceled\n"), std::string::npos) << traceText();
    EXPECT_NE(w.meter_tabs[0].id_field->getText(), "ffffffff");
  }
}

// The stick sends no end of a scan; the search ends once no board has answered for a while.
TEST_F(InputChecksTest, SearchingEndsWithTheSearch) {
  Kelvaro& w = window();
  w.wired_mode = 0;
  command(Kelvaro::ID_FIND);
  EXPECT_EQ(w.comm_bar->getStatusLine()->getNormalText(), COMM_BAR_SEARCH_TEXT);
  const uint8_t board[] = {0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0x01, 0x07};
  w.handleScan(board, sizeof board);
  w.handle(nullptr, FXSEL(SEL_TIMEOUT, Kelvaro::ID_SEARCH_END_TIMER), nullptr);
  EXPECT_EQ(w.pending_reply, 0);
  EXPECT_EQ(w.comm_bar->getStatusLine()->getNormalText(), "  ...Search ended: 1 board in the list");

  // A command sent during the search keeps its own wait.
  command(Kelvaro::ID_FIND);
  w.awaitReply(PENDING_DONGLE_SETTINGS);
  w.comm_bar->getStatusLine()->setNormalText(COMM_BAR_WAIT_TEXT);
  w.handle(nullptr, FXSEL(SEL_TIMEOUT, Kelvaro::ID_SEARCH_END_TIMER), nullptr);
  EXPECT_EQ(w.pending_reply, PENDING_DONGLE_SETTINGS);
  EXPECT_EQ(w.comm_bar->getStatusLine()->getNormalText(), COMM_BAR_WAIT_TEXT);
}

}  // namespace
