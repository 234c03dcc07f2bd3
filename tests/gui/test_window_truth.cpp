// What the window shows after an action: nothing pretends to be sent without an open port,
// the latest outcome reads in full and goes when the next action starts, fields show their
// longest texts, and the window tells the desktop its name and process.
#include <unistd.h>

#include <cstring>
#include <string>

#include "app/outcome_line.h"
#include "gui_harness.h"
#include "update_test_support.h"
// After the test headers: Xlib's macro None would clash with a name of the test library.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

const char kServiceConfig[] = "@qzr_40293517;\n";

class WindowTruthTest : public GuiTest {
 protected:
  void fillMeter(MeterTab& tab) {
    tab.manufacturer_field->setText("0x2ed2:KVR");
    tab.id_field->setText("31000001");
    tab.version_field->setText("01");
    tab.media_field->setText("0x07:Water");
    tab.install_state_field->setText("1");
    tab.address_field->setText("1");
    tab.t1_field->setText("600");
    tab.t2_field->setText("4");
    tab.iek_field->setText("00112233445566778899AABBCCDDEEFF");
    tab.key_field->setText("00112233445566778899AABBCCDDEEFF");
  }
  void layoutAt(Kelvaro& w, int width, int height) {
    w.resize(width, height);
    w.layout();
    pump(50);
  }
};

// Without an open port every command says so at once and does nothing else: no frame echoed,
// no wait, the tab's fields as they were.
TEST_F(WindowTruthTest, CommandsWithoutAnOpenPortSendNothing) {
  writeConfig(kServiceConfig);
  Kelvaro& w = window();
  fillMeter(w.meter_tabs[0]);
  w.dongle_tab.manufacturer_field->setText("0x2ed2:KVR");
  w.dongle_tab.id_field->setText("12345678");
  w.dongle_tab.version_field->setText("01");
  w.dongle_tab.media_field->setText("0x0e:Bus / System component");
  w.tx_address_field->setText("1");
  const FXSelector commands[] = {
      Kelvaro::ID_DONGLE_GET, Kelvaro::ID_DONGLE_SET, Kelvaro::ID_DONGLE_REMOVE_ENC, Kelvaro::ID_METER1_GET,
      Kelvaro::ID_METER1_SET, Kelvaro::ID_METER1_DEL, Kelvaro::ID_EEPROM_GET, Kelvaro::ID_STATS,
      Kelvaro::ID_GET_DONGLE_SERIAL_NO, Kelvaro::ID_GET_RADIO_SERNO_DIRECT, Kelvaro::ID_SET_CARRIER,
      Kelvaro::ID_TX_SND_NKE, Kelvaro::ID_TX_DATA_REQ, Kelvaro::ID_VALVE_CTRL, Kelvaro::ID_AUTO_TEST};
  for (FXSelector id : commands) {
    SCOPED_TRACE(id);
    messages.clear();
    w.trace_text->setText(FXString::null);
    command(id);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Serial NOT connected.\nChoose the COM port on the Main tab and press Connect.");
    EXPECT_EQ(traceText().find("Tx"), std::string::npos) << traceText();
    EXPECT_EQ(w.pending_reply, 0);
    EXPECT_NE(w.comm_bar->getStatusLine()->getNormalText().find("Waiting"), 0);
    EXPECT_EQ(w.meter_tabs[0].id_field->getText(), "31000001");
    EXPECT_EQ(w.dongle_tab.id_field->getText(), "12345678");
    EXPECT_EQ(w.atst_state, 0);
  }
  messages.clear();
  pump(300);
  EXPECT_TRUE(messages.empty()) << "the receive poll has nothing left to report";
}

// At 860 x 640 the outcome of a Set reads in full, wrapped; the trace keeps it; the next
// command clears it.
TEST_F(WindowTruthTest, TheLatestOutcomeReadsInFullAndGoesWithTheNextCommand) {
  Kelvaro& w = window();
  openLine(w);
  MeterTab& tab = w.meter_tabs[0];
  fillMeter(tab);
  layoutAt(w, 860, 640);
  // Wider than the window in whatever face the desktop's fonts give the outcome line.
  std::string note = "31000001 with a long note";
  while (w.outcome_line->getFont()->getTextWidth(note.c_str(), static_cast<FXuint>(note.size())) <= w.getWidth())
    note += " that makes the outcome wider than the window";
  tab.id_field->setText(note.c_str());
  command(Kelvaro::ID_METER1_SET);
  layoutAt(w, 860, 640);
  const std::string outcome = w.outcome_line->outcome();
  EXPECT_EQ(outcome.rfind("Meter 1 Set sent: id 31000001 with a long note", 0), 0u) << outcome;
  EXPECT_NE(outcome.find(", options 80"), std::string::npos);
  EXPECT_NE(traceText().find(outcome + "\n"), std::string::npos);

  ASSERT_TRUE(w.outcome_line->shown());
  const std::string shown = w.outcome_line->getText().text();
  std::string joined = shown;
  for (char& c : joined)
    if (c == '\n') c = ' ';
  EXPECT_EQ(joined, outcome);
  EXPECT_NE(shown.find('\n'), std::string::npos) << "wider than 860 pixels: wrapped";
  const FXFont* font = w.outcome_line->getFont();
  const int room = w.outcome_line->getWidth() - w.outcome_line->getPadLeft() - w.outcome_line->getPadRight() -
                   2 * w.outcome_line->getBorderWidth();
  std::size_t start = 0;
  for (std::size_t end; start <= shown.size(); start = end + 1) {
    end = shown.find('\n', start);
    if (end == std::string::npos) end = shown.size();
    EXPECT_LE(font->getTextWidth(shown.c_str() + start, static_cast<FXuint>(end - start)), room);
  }
  EXPECT_LE(w.outcome_line->getY() + w.outcome_line->getHeight(), w.status_bar->getY());

  command(Kelvaro::ID_DONGLE_GET);
  pump(50);
  EXPECT_EQ(w.outcome_line->outcome(), "");
  EXPECT_FALSE(w.outcome_line->shown());
}

// The longest texts of the heard-meters list and a key in upper-case hexadecimal show whole
// at 860 pixels, and the list still fits the window.
TEST_F(WindowTruthTest, FieldsShowTheirLongestTextsAt860) {
  writeConfig(kServiceConfig);
  Kelvaro& w = window();
  layoutAt(w, 860, 640);
  auto fits = [](FXTextField* field, const char* text) {
    const int room = field->getWidth() - field->getPadLeft() - field->getPadRight() - 2 * field->getBorderWidth();
    return field->getFont()->getTextWidth(text, static_cast<FXuint>(std::strlen(text))) <= room;
  };
  for (const char* media : {"0x08:Heat Cost Allocator", "0x06:Warm Water"})
    EXPECT_TRUE(fits(w.realtime_rows[9].media_field, media)) << media;
  EXPECT_TRUE(fits(w.realtime_rows[0].time_field, "2026-12-14 11:34:13"));
  for (const char* key : {"DDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDD", "00112233445566778899AABBCCDDEEFF"}) {
    EXPECT_TRUE(fits(w.meter_tabs[0].iek_field, key)) << key;
    EXPECT_TRUE(fits(w.meter_tabs[0].key_field, key)) << key;
    EXPECT_TRUE(fits(w.dongle_tab.key_field, key)) << key;
  }
  FXWindow* group = w.realtime_group;
  FXWindow* grid = group->getFirst();
  EXPECT_LE(grid->getDefaultWidth(), group->getWidth() - 4) << "the heard-meters list fits inside its group";
  EXPECT_LE(group->getX() + group->getWidth(), w.getWidth());
}

// Desktops read the title as UTF-8 and the owning process from the window.
TEST_F(WindowTruthTest, TheWindowNamesItselfAsUtf8AndItsProcess) {
  Kelvaro& w = window();
  auto* display = static_cast<Display*>(app()->getDisplay());
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  ASSERT_EQ(XGetWindowProperty(display, w.id(), XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False,
                               AnyPropertyType, &type, &format, &items, &after, &data),
            Success);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(type, XInternAtom(display, "UTF8_STRING", False));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), items), app_name);
  EXPECT_NE(std::string(app_name).find("\xC2\xAE"), std::string::npos) << "the title holds the UTF-8 registered sign";
  XFree(data);
  data = nullptr;
  ASSERT_EQ(XGetWindowProperty(display, w.id(), XInternAtom(display, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL,
                               &type, &format, &items, &after, &data),
            Success);
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(items, 1u);
  EXPECT_EQ(*reinterpret_cast<long*>(data), static_cast<long>(getpid()));
  XFree(data);
}

// The About box opens centred on the main window, wherever the mouse is.
TEST_F(WindowTruthTest, AboutOpensCentredOnTheWindow) {
  Kelvaro& w = window();
  w.move(100, 80);
  pump(50);
  int centre_x = -1, centre_y = -1;
  ModalSteps steps(app());
  steps.at(100, [&] {
    auto* box = dynamic_cast<FXDialogBox*>(app()->getModalWindow());
    if (!box) return;
    centre_x = box->getX() + box->getWidth() / 2;
    centre_y = box->getY() + box->getHeight() / 2;
    close_modal_dialog(app());
  });
  command(Kelvaro::ID_ABOUT);
  EXPECT_NEAR(centre_x, w.getX() + w.getWidth() / 2, 2);
  EXPECT_NEAR(centre_y, w.getY() + w.getHeight() / 2, 2);
}

}  // namespace
