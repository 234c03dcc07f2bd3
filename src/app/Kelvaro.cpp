// Construction and teardown of the main window, and the About box.
#include "app/Kelvaro.h"

#include <cstring>

#include "app/desktop_properties.h"
#include "app/field_fit.h"
#include "app/modal_dialog.h"
#include "codec/key_text.h"
#include "app/outcome_line.h"
#include "app/page_tab_book.h"
#include "platform/settings.h"
#include "app/window_icon.h"
#include "icons.h"

// Builds the 860 by 640 window: icons, menus, status bars, then the pages. The service pages exist
// only when service mode is requested. The destructor deletes the icons, menu panes and trace font
// created here.
Kelvaro::Kelvaro(FXApp* app)
    : FXMainWindow(app, app_name, nullptr, nullptr, DECOR_ALL, 0, 0, 860, 640) {
  big_icon = new FXGIFIcon(app, logo);
  small_icon = new FXGIFIcon(app, mini_icon);
  window_icon = new WindowIcon(app);
  setIcon(window_icon->large());
  setMiniIcon(small_icon);
  service_mode = 0;

  menu_bar = new FXMenuBar(this, LAYOUT_SIDE_TOP | LAYOUT_FILL_X);
  status_bar = new FXStatusBar(this, LAYOUT_SIDE_BOTTOM | LAYOUT_FILL_X | STATUSBAR_WITH_DRAGCORNER);
  new FXLabel(status_bar, "  Communication:", nullptr, LAYOUT_LEFT | LAYOUT_FILL_Y);
  comm_bar = new FXStatusBar(status_bar, LAYOUT_FILL_X);
  outcome_line = new OutcomeLine(this);

  file_menu = new FXMenuPane(this);
  new FXMenuTitle(menu_bar, "&File", nullptr, file_menu);
  new FXMenuCommand(file_menu, "&quit\tctrl-q", nullptr, getApp(), FXApp::ID_QUIT);
  new FXMenuCommand(file_menu, "&Dongle Update\tctrl-l", nullptr, this, ID_UPG_GET_FILE);
  new FXMenuCommand(file_menu, "&Save trace...\tctrl-s", nullptr, this, ID_SAVE_TRACE);
  help_menu = new FXMenuPane(this);
  new FXMenuTitle(menu_bar, "&Help", nullptr, help_menu, LAYOUT_RIGHT);
  new FXMenuCommand(help_menu, "&about\tctrl-a", nullptr, this, ID_ABOUT);
  new FXMenuCommand(help_menu, "&Manual\tF1", nullptr, this, ID_MANUAL);

  auto* contents = new FXHorizontalFrame(this, LAYOUT_FILL_X | LAYOUT_FILL_Y);
  tab_book = new PageTabBook(contents, this, ID_TABBOOK, LAYOUT_FILL_X | LAYOUT_FILL_Y | TABBOOK_TOPTABS);

  FXTabItem* last_tab = nullptr;
  // A page scrolls when the window is made smaller than its widgets need, instead of
  // cutting them off; the trace scrolls its text itself.
  auto add_page = [this, &last_tab](const FXString& label, bool scrolls = true) {
    // FXTabBook pairs each tab item with the child created after it as its page, so the item must
    // come right before its holder. last_tab keeps the item for pages that need their tab later.
    last_tab = new FXTabItem(tab_book, label);
    FXComposite* holder = tab_book;
    if (scrolls) holder = new FXScrollWindow(tab_book, LAYOUT_FILL_X | LAYOUT_FILL_Y);
    return new FXVerticalFrame(holder, LAYOUT_FILL_X | LAYOUT_FILL_Y | FRAME_RAISED);
  };
  buildMainTab(add_page("&Main"));
  buildDongleTab(add_page("&Dongle"));
  for (int meter = 1; meter <= 4; ++meter) buildMeterTab(add_page(FXStringFormat("Meter &%u", meter)), meter);
  // The trace page is built without a scroll window. It also comes before the service buttons
  // below, which go into its trace_buttons frame.
  buildTraceTab(add_page("&Trace", false));

  if (serviceModeRequested()) {
    service_mode = 1;
    // With LAYOUT_RIGHT the first button packed sits rightmost, so "Start log" shows to the left
    // of "Stop log".
    new FXButton(trace_buttons, "St&op log", nullptr, this, ID_LOG_STOP, BUTTON_NORMAL | LAYOUT_RIGHT);
    new FXButton(trace_buttons, "Start lo&g", nullptr, this, ID_LOG_START, BUTTON_NORMAL | LAYOUT_RIGHT);
    buildTxCmdsTab(add_page("T&x cmds"));
    // tx_cmds_tab and auto_test_tab keep those tabs' items, taken from last_tab right after each
    // page is added.
    tx_cmds_tab = last_tab;
    buildAutoTestTab(add_page("A&uto test"));
    auto_test_tab = last_tab;
    buildEepromTab(add_page("EE&PROM"));
    buildConvertTab(add_page("Con&vert"));
  }
  // Every letter of its name is taken by the pages' buttons: the tab has no mnemonic.
  buildSurveyTab(add_page("Survey"));

  activatePageHotKeys();

  std::strcpy(status_text, "Serial not connected.");
  status_bar->getStatusLine()->setNormalText(status_text);
  comSearchAndPreselect();  // may say that the remembered port is missing, so after the trace is built
  com_handle = -1;
  com_connected = 0;
  // A one-second timer starts here; the destructor removes it along with the other timers.
  getApp()->addTimeout(this, ID_TIMER, 1000);
  usb_version_text[0] = '\0';
  wired_mode = 1;
  board_selected = 0;
  log_mode = 0;
}

// Removes every timer and the COM search chore and stops watching port input before the connection
// is torn down. In wired mode the port is disconnected; otherwise onCmdSelWired runs.
Kelvaro::~Kelvaro() {
  getApp()->removeTimeout(this, ID_TIMER);
  getApp()->removeTimeout(this, ID_SW_UPDATE_TIMER);
  getApp()->removeTimeout(this, ID_AUTO_TEST_TIMER);
  getApp()->removeTimeout(this, ID_SEARCH_END_TIMER);
  getApp()->removeTimeout(this, ID_AUTO_TEST_STATE_TIMER);
  getApp()->removeChore(this, ID_COM_SEARCH_CHORE);
  unwatchPortInput();
  if (wired_mode == 1)
    onCmdDisconnect(nullptr, 0, nullptr);
  else
    onCmdSelWired(nullptr, 0, nullptr);
  delete big_icon;
  delete small_icon;
  delete window_icon;
  delete file_menu;
  delete help_menu;
  delete trace_font;
}

// Fitting the fields, applying the window icon and setting the desktop properties all follow
// FXMainWindow::create, the same order the About box uses after its create.
void Kelvaro::create() {
  FXMainWindow::create();
  fitFieldsToTexts();
  window_icon->applyTo(this);
  set_desktop_properties(this);
  show(PLACEMENT_SCREEN);
  getApp()->flush();  // on screen now, before the COM search chore runs
}

// Fields whose longest texts their column counts do not fit; the fonts exist only now.
void Kelvaro::fitFieldsToTexts() {
  const FXFont& font = *getApp()->getNormalFont();
  // Each key field is fitted to 2 * KEY_SIZE characters that widest_text picks from the hex digits
  // of both cases; if KEY_SIZE is 16, that is 32 characters.
  const std::string hex_key = widest_text(font, "0123456789ABCDEFabcdef", 2 * KEY_SIZE);
  fit_field_to(dongle_tab.key_field, hex_key);
  for (MeterTab& tab : meter_tabs) {
    fit_field_to(tab.iek_field, hex_key);
    fit_field_to(tab.key_field, hex_key);
  }
  const std::string hex_digit = widest_text(font, "0123456789abcdef", 1);
  const std::string digit = widest_text(font, "0123456789", 1);
  for (RealtimeRow& row : realtime_rows) {
    // The time field's sample has the shape of four digits, dash, two digits, dash, two digits,
    // space, then hh:mm:ss, with each digit the one widest_text picks.
    fit_field_to(row.time_field, widest_text(font, "0123456789", 4) + "-" + digit + digit + "-" + digit + digit + " " +
                                     digit + digit + ":" + digit + digit + ":" + digit + digit);
    fit_field_to(row.c_field, "0x" + hex_digit + hex_digit + ":T1_U");
    fit_field_to(row.manufacturer_field, "0x" + widest_text(font, "0123456789abcdef", 4) + ":HYD");
    fit_field_to(row.id_field, widest_text(font, "0123456789abcdef", 8));
    fit_field_to(row.version_field, hex_digit + hex_digit);
    fit_field_to(row.media_field, "0x08:Heat Cost Allocator");  // longer names show whole in the tip
    fit_field_to(row.rssi_field, "-" + widest_text(font, "0123456789", 3));
  }
}

long Kelvaro::onCmdAbout(FXObject*, FXSelector, void*) {
  // The dialog lives on the stack: execute blocks until OK closes it, and it is destroyed when the
  // handler returns 1 to mark the message handled.
  ModalDialog about(this, tr(app_title), DECOR_TITLE | DECOR_BORDER, 0, 0, 0, 0, 10, 10, 10, 10);
  about.setIcon(window_icon->large());
  about.setMiniIcon(small_icon);
  auto* frame = new FXVerticalFrame(&about, LAYOUT_FILL_X | LAYOUT_FILL_Y);
  new FXLabel(frame, FXString::null, big_icon, ICON_BEFORE_TEXT);
  // The stick's version line keeps its place, empty until a stick has reported it.
  FXString usb_line(usb_version_text);
  // trimEnd drops any trailing whitespace the stored version text carries.
  usb_line.trimEnd();
  FXString text;
  // The text reads name, version, a blank line, then the stick line and the vendor URL from the
  // settings.
  text.format(tr("%s\n%s\n\n%s\n%s"), app_name, app_ver, usb_line.text(), settings::vendor_url().c_str());
  new FXLabel(frame, text, nullptr, JUSTIFY_LEFT);
  auto* buttons = new FXHorizontalFrame(frame, LAYOUT_CENTER_X | PACK_UNIFORM_WIDTH);
  new FXButton(buttons, tr("&Manual\tThe installer's manual, in the browser (F1)"), nullptr, this, ID_MANUAL,
               BUTTON_NORMAL);
  new FXButton(buttons, tr("&OK"), nullptr, &about, FXDialogBox::ID_ACCEPT,
               BUTTON_DEFAULT | BUTTON_INITIAL | FRAME_RAISED | FRAME_THICK);
  // The icon and desktop properties are applied after create, as for the main window.
  about.create();
  window_icon->applyTo(&about);
  set_desktop_properties(&about);
  about.execute(PLACEMENT_OWNER);
  return 1;
}
