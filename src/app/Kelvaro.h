// The one main window of the program. Every button, menu entry and timer is routed
// to a method of this class; each subsystem keeps its handlers in its own folder.
#pragma once

#include <fx.h>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/constants.h"
#include "app/message_boxes.h"
#include "app/dongle_protocol.h"
#include "codec/meter_record.h"
#include "session/auto_test_machine.h"
#include "session/firmware_download_machine.h"
#include "session/job_record.h"
#include "session/link_session.h"
#include "session/reply_reader.h"

class OutcomeLine;
class SurveyTab;
class WindowIcon;

class Kelvaro : public FXMainWindow {
  FXDECLARE(Kelvaro)

 public:
  enum {
    ID_ABOUT = FXMainWindow::ID_LAST,  // 60
    ID_TABBOOK,                         // 61
    ID_SEL_WIRED,                       // 62
    ID_SEL_WIRELESS,                    // 63
    ID_PASSWORD,                        // 64
    ID_NEW_DATA_LOGIN,                  // 65
    ID_SEL_LOGIN,                       // 66
    ID_REMOVE_LOGIN,                    // 67
    ID_CONNECT,                         // 68
    ID_DISCONNECT,                      // 69
    ID_COM_SEARCH,                      // 70
    ID_FIND,                            // 71
    ID_CLEAR,                           // 72
    ID_SELECT,                          // 73
    ID_STATS,                           // 74
    ID_CNV_HYDROMETER,                  // 75
    ID_CHK_DONGLE_OPTION0,              // 76 .. 83
    ID_SEND_AES_TO_USB = ID_CHK_DONGLE_OPTION0 + 8,  // 84
    ID_DONGLE_GET,                      // 85
    ID_DONGLE_SET,                      // 86
    ID_DONGLE_REMOVE_ENC,               // 87
    ID_MOPTION1,                        // 88 .. 91
    ID_METER1_GET = ID_MOPTION1 + 4,    // 92 .. 95
    ID_METER1_SET = ID_METER1_GET + 4,  // 96 .. 99
    ID_METER1_DEL = ID_METER1_SET + 4,  // 100 .. 103
    ID_EEPROM_GET = ID_METER1_DEL + 4,  // 104
    ID_EEPROM_CLEAR,                    // 105
    ID_TIMER,                           // 106
    ID_TX_SND_NKE,                      // 107
    ID_TX_RESET_APP,                    // 108
    ID_TX_DATA_REQ,                     // 109
    ID_TX_ALARM_REQ,                    // 110
    ID_TX_ALARM_RST,                    // 111
    ID_TX_WATCH_SET,                    // 112
    ID_VALVE_CTRL,                      // 113
    ID_NEW_ADDR,                        // 114
    ID_DEVICE,                          // 115
    ID_BATT_DAYS,                       // 116
    ID_READ_OUT,                        // 117
    ID_TX_NEW_WATCH_SET,                // 118
    ID_TRACE_CLEAR,                     // 119
    ID_LOG_START,                       // 120
    ID_LOG_STOP,                        // 121
    ID_UPG_GET_FILE,                    // 122
    ID_UPGRADE,                         // 123
    ID_SW_UPDATE_TIMER,                 // 124
    ID_CHK_VALVE,                       // 125
    ID_CHK_TIME,                        // 126
    ID_CHK_REQUD2,                      // 127
    ID_AUTO_TEST,                       // 128
    ID_AUTO_STOP,                       // 129
    ID_AUTO_TEST_TIMER,                 // 130
    ID_TRANSFER0,                       // 131 .. 140
    ID_SET_RADIO_SERIAL_NO = ID_TRANSFER0 + 10,  // 141
    ID_SET_RADIO_SERNO_DIRECT,          // 142
    ID_GET_RADIO_SERIAL_NO,             // 143
    ID_GET_RADIO_SERNO_DIRECT,          // 144
    ID_SET_DONGLE_SERIAL_NO,            // 145
    ID_GET_DONGLE_SERIAL_NO,            // 146
    ID_SET_CARRIER,                     // 147
    ID_CLR_CARRIER,                     // 148
    ID_CHK_OPTION0_METER1,              // 149 .. 180: 149 + 4 * bit + meter - 1
    ID_AES128_DECRYPT = ID_CHK_OPTION0_METER1 + 32,  // 181
    ID_AES128_ENCRYPT,                  // 182
    ID_CRC16_CNV,                       // 183
    ID_CHK_SUM,                         // 184
    ID_SEARCH_END_TIMER,                // the end of a board search
    ID_SAVE_TRACE,                      // "Save trace..."
    ID_AUTO_TEST_STATE_TIMER,           // refreshes the Auto test state line
    ID_PORT_INPUT,                      // bytes wait on the open COM port
    ID_COM_SEARCH_CHORE,                // the COM port search once the window is shown
    ID_SITE_REPORT,                     // "Site report..." (Main tab)
    ID_MANUAL,                          // "Manual" (F1, Help menu and About box)
    ID_LAST
  };

  explicit Kelvaro(FXApp* app);
  ~Kelvaro() override;
  void create() override;

  // ---- Main window and trace console ----
  long onCmdAbout(FXObject*, FXSelector, void*);
  // Opens the installer's manual in the desktop's browser.
  long onCmdManual(FXObject*, FXSelector, void*);
  long onCmdrs232INClear(FXObject*, FXSelector, void*);
  void writeToRS232IN(const char* msg);
  void writeDataToRS232OUT(const char* data, int len);
  void writeDataToRS232IN(const char* data, int len);
  // Shows the end of the trace if entries came since it was last scrolled (the poll calls it).
  void scrollTraceToEnd();
  long onCmdSaveTrace(FXObject*, FXSelector, void*);
  long onCmdTabBook(FXObject*, FXSelector, void*);
  void activatePageHotKeys();
  // Writes the trace as shown (keys masked outside service mode) under a dated heading;
  // false after a message that names the path and the cause.
  bool saveTraceTo(const FXString& path);
  // Past its limit the trace gives up its oldest lines and says how many went (Clear resets).
  void dropOldestTrace();
  int trace_dropped_lines = 0;
  bool trace_scroll_pending = false;
  std::chrono::steady_clock::time_point trace_scrolled_at{};

  // Every message box of the program goes through these; tests replace `message_boxes`.
  MessageBoxes message_boxes;
  void showError(const FXString& title, const FXString& text);
  void showWarning(const FXString& title, const FXString& text);
  void showInfo(const FXString& title, const FXString& text);
  bool askOkCancel(const FXString& title, const FXString& text);
  // The outcome of the latest user action: shown in full above the status bar and written to
  // the trace. The next command (chk_link_open) or login command clears it.
  void showOutcome(const std::string& text);
  void clearOutcome();

  // ---- The job's record and the site report ----
  // The record of this window's job (the user's jobs folder, one journal per run) is fed from
  // the replies and commands the handlers decode and build; "Site report..." makes the report.
  long onCmdSiteReport(FXObject*, FXSelector, void*);
  void recordJobStep(const RecordStep& step);
  void recordAcknowledgement(uint8_t awaited);  // of the Set sent, when `awaited` is its reply tag
  // A survey's reception of the meters heard and of the slots' meters not heard.
  void recordSurvey(const SurveyTable& table);
  // Asks the site's name and the report's file; false when the user cancelled. Tests replace it.
  std::function<bool(std::string& site, std::string& path)> ask_site_report;
  bool askSiteReport(std::string& site, std::string& path);
  bool openJobRecord();  // false after saying why (once)
  JobRecord job_record;
  std::string job_record_problem;  // why the record cannot be kept; said once

  // ---- Main tab, service mode, command availability ----
  long onUpdConnect(FXObject*, FXSelector, void*);
  long onUpdDisconnect(FXObject*, FXSelector, void*);
  long onUpdComSearch(FXObject*, FXSelector, void*);
  long onUpdFind(FXObject*, FXSelector, void*);
  long onUpdClear(FXObject*, FXSelector, void*);
  long onUpdSelect(FXObject*, FXSelector, void*);
  long onUpdSendAEStoUSB(FXObject*, FXSelector, void*);
  long onUpdLogStart(FXObject*, FXSelector, void*);
  long onUpdLogStop(FXObject*, FXSelector, void*);
  FXRadioButton* wired_radio = nullptr;     // " Run the WIRED Application"
  FXRadioButton* wireless_radio = nullptr;  // " Run the WIRELESS Application"
  FXTextField* user_name_field = nullptr;
  FXTextField* password_field = nullptr;
  FXGroupBox* wired_group = nullptr;        // "WIRED: Communication settings"
  FXListBox* com_list = nullptr;
  FXGroupBox* wireless_group = nullptr;     // "WIRELESS: Address selection"
  FXListBox* board_list = nullptr;
  FXTextField* selected_board_field = nullptr;
  FXGroupBox* realtime_group = nullptr;     // "Realtime Dongle data"

  // ---- Wired serial link ----
  // Echoes and sends a whole frame on the active link; key_positions lists the byte
  // positions that hold key bytes (masked in the echo outside service mode).
  void COMwrite(const char* data, int len, const std::vector<int>& key_positions = {});
  long onCmdConnect(FXObject*, FXSelector, void*);
  long onCmdDisconnect(FXObject*, FXSelector, void*);
  long onCmdComSearch(FXObject*, FXSelector, void*);
  // Start-up: lists the port named in the configuration file, selected, at once; the search
  // over every port name follows as soon as the window is shown (onComSearchChore).
  void comSearchAndPreselect();
  // Lists `item` alone (when its port is there) and selects it; the search keeps it selected.
  bool preselectComItem(const std::string& item);  // false when the port is not there
  void showMissingRememberedPort(const std::string& item);
  long onComSearchChore(FXObject*, FXSelector, void*);
  void listComPorts();  // every port that opens, the first one selected
  std::string connected_port;  // "COM  7 (/dev/ttyUSB0)" while a port is open, for the outcome and the trace
  std::string last_connected_item;  // the COM item of the latest Connect: another one is another dongle

  // ---- Receive poll ----
  long onTimer(FXObject*, FXSelector, void*);
  // Bytes of the open COM port are handled when they arrive, between the ticks; the tick
  // reports them to the reply wait with its own read.
  long onPortReadable(FXObject*, FXSelector, void*);
  void watchPortInput();
  void unwatchPortInput();
  std::optional<FXInputHandle> watched_port;  // the toolkit calls onPortReadable when it has bytes
  bool port_reading = false;    // bytes are being handled: a box opened meanwhile reads nothing
  // Does what the link session decided about received bytes.
  void applyLinkActions(const std::vector<LinkAction>& actions);

  // ---- USB radio stick connection and application choice ----
  long onCmdSelWired(FXObject*, FXSelector, void*);
  long onCmdSelWireless(FXObject*, FXSelector, void*);
  void getUSBVersion();
  // The stick's version reply: `data` is frame position 21 on, `len` the data bytes the
  // frame holds there (the text ends at the first zero byte or at len).
  void handleUSBVersion(const uint8_t* data, int len);
  void showNotFoundError();
  void showNotOpenError();

  // ---- Reply dispatch ----
  // A key that a reply shows as '*' (outside service mode) stays known in memory only, so
  // that the commands and replies after it use the key instead of its mask; typing over
  // the mask replaces it.
  void showKey(FXTextField* field, const std::string& shown, const std::string& key_hex);
  std::string keyText(const FXTextField* field) const;  // the field's text or the key it hides
  std::map<const FXTextField*, std::string> hidden_keys;
  // Decodes the frame the parser holds; false for a stick error or unsupported message.
  bool handleReceivedMBUSmessage();
  // Decodes a received long frame (decrypting its own copy) and says what came of it.
  ReplyVerdict dispatchReply(std::vector<uint8_t> frame);
  // A Get of the dongle (AwaitedSettings::kDongle) or of a meter slot was sent.
  void awaitSettingsReply(int which);
  // True when the settings reply for `which` may fill its tab; otherwise traces that it came
  // too late.
  bool settingsReplyAwaited(int which, const char* reply);
  ReplyKeys replyKeys();  // the keys of the Dongle and Meter tabs, for the reply reader
  ReplyVerdict reportUndecrypted(const ReplyReading& reading);
  std::optional<std::string> key_mismatch_shown[METER_SLOTS + 1];  // per meter slot and the dongle: the key last named wrong
  // Command transmission to the dongle or stick (see app/dongle_protocol.h).
  uint8_t dongleOptionsByte();  // first byte of the Dongle tab's "Options in HEX"
  bool dongleEncryptionOn();    // encryption rule: options bit 2 and the WIRED application
  // Payload 7A 00 00 .. 0F code data; encrypted with the dongle key when encrypted_size (E) is
  // not 0 and the rule holds (the plain form is echoed first). key_offsets: indexes into data.
  // Without a key to encrypt with (a loaded profile holds none) it says so and returns no bytes.
  OutgoingFrame buildDongleCommand(uint8_t code, const uint8_t* data, int length, uint8_t encrypted_size,
                                   const std::vector<int>& key_offsets = {});
  void sendFrame(const OutgoingFrame& frame);  // COMwrite with the key positions; no bytes, nothing
  bool sendDongleCommand(uint8_t code, const uint8_t* data, int length, uint8_t encrypted_size,
                         const std::vector<int>& key_offsets = {});
  // Echo of a payload before encryption: 68 n+2 n+2 68 53 address payload, then "Encrypted:".
  void WriteEncryptDataToDisp(const uint8_t* payload, int length, uint8_t address,
                              const std::vector<int>& key_positions = {});
  // "Tx: " / "Rx: " rows of at most 32 bytes; key_positions shown as "**" outside service mode.
  void writeMaskedDump(bool incoming, const uint8_t* data, int length, const std::vector<int>& key_positions);
  // The one trace line of a reply too short for its decoder (which then fills nothing).
  void writeReplyTooShort(const char* reply, int size, int needed);

  // ---- Board discovery and selection ----
  bool chk_board_selected();
  // A scan reply: `data` points at the reply data (the byte after the reply code),
  // `len` is how many data bytes the frame holds there (a board address needs 8).
  void handleScan(const uint8_t* data, int len);
  void showNoBoardError();
  // In the WIRED application a command needs the open COM port: false after saying so.
  // Every command to the dongle or a meter asks it first.
  bool chk_link_open();

  // ---- Dongle settings ----
  long onCmdChkBoxDongleOption0(FXObject*, FXSelector, void*);
  long onCmdChkBoxDongleOption1(FXObject*, FXSelector, void*);
  long onCmdChkBoxDongleOption2(FXObject*, FXSelector, void*);
  long onCmdChkBoxDongleOption3(FXObject*, FXSelector, void*);
  long onCmdChkBoxDongleOption4(FXObject*, FXSelector, void*);
  long onCmdChkBoxDongleOption5(FXObject*, FXSelector, void*);
  long onCmdChkBoxDongleOption6(FXObject*, FXSelector, void*);
  long onCmdChkBoxDongleOption7(FXObject*, FXSelector, void*);
  long onCmdDongleGet(FXObject*, FXSelector, void*);
  long onCmdDongleSet(FXObject*, FXSelector, void*);
  long onCmdDongleRemoveEnc(FXObject*, FXSelector, void*);
  DongleTab dongle_tab;
  bool SetDongleParameters(bool remove_encryption);
  void set_dongle_option_from_chkbox(uint8_t bit);
  // Fills the Dongle tab from a dongle settings record of `size` readable bytes.
  void handleBus(const uint8_t* record, int size);

  // ---- Meter settings ----
  long onCmdMOption1(FXObject*, FXSelector, void*);
  long onCmdMOption2(FXObject*, FXSelector, void*);
  long onCmdMOption3(FXObject*, FXSelector, void*);
  long onCmdMOption4(FXObject*, FXSelector, void*);
  long onCmdMeter1Get(FXObject*, FXSelector, void*);
  long onCmdMeter2Get(FXObject*, FXSelector, void*);
  long onCmdMeter3Get(FXObject*, FXSelector, void*);
  long onCmdMeter4Get(FXObject*, FXSelector, void*);
  long onCmdMeter1Set(FXObject*, FXSelector, void*);
  long onCmdMeter2Set(FXObject*, FXSelector, void*);
  long onCmdMeter3Set(FXObject*, FXSelector, void*);
  long onCmdMeter4Set(FXObject*, FXSelector, void*);
  long onCmdMeter1Del(FXObject*, FXSelector, void*);
  long onCmdMeter2Del(FXObject*, FXSelector, void*);
  long onCmdMeter3Del(FXObject*, FXSelector, void*);
  long onCmdMeter4Del(FXObject*, FXSelector, void*);
  long onCmdChkBoxOption0Meter1(FXObject*, FXSelector, void*);
  long onCmdChkBoxOption0Meter2(FXObject*, FXSelector, void*);
  long onCmdChkBoxOption0Meter3(FXObject*, FXSelector, void*);
  long onCmdChkBoxOption0Meter4(FXObject*, FXSelector, void*);
  long onCmdChkBoxOption1Meter1(FXObject*, FXSelector, void*);
  long onCmdChkBoxOption1Meter2(FXObject*, FXSelector, void*);
  long onCmdChkBoxOption1Meter3(FXObject*, FXSelector, void*);
  long onCmdChkBoxOption1Meter4(FXObject*, FXSelector, void*);
  long onCmdChkBoxOption2Meter1(FXObject*, FXSelector, void*);
  long onCmdChkBoxOption2Meter2(FXObject*, FXSelector, void*);
  long onCmdChkBoxOption2Meter3(FXObject*, FXSelector, void*);
  long onCmdChkBoxOption2Meter4(FXObject*, FXSelector, void*);
  long onCmdChkBoxOption3Meter1(FXObject*, FXSelector, void*);
  long onCmdChkBoxOption3Meter2(FXObject*, FXSelector, void*);
  long onCmdChkBoxOption3Meter3(FXObject*, FXSelector, void*);
  long onCmdChkBoxOption3Meter4(FXObject*, FXSelector, void*);
  long onCmdChkBoxOption4Meter1(FXObject*, FXSelector, void*);
  long onCmdChkBoxOption4Meter2(FXObject*, FXSelector, void*);
  long onCmdChkBoxOption4Meter3(FXObject*, FXSelector, void*);
  long onCmdChkBoxOption4Meter4(FXObject*, FXSelector, void*);
  long onCmdChkBoxOption5Meter1(FXObject*, FXSelector, void*);
  long onCmdChkBoxOption5Meter2(FXObject*, FXSelector, void*);
  long onCmdChkBoxOption5Meter3(FXObject*, FXSelector, void*);
  long onCmdChkBoxOption5Meter4(FXObject*, FXSelector, void*);
  long onCmdChkBoxOption6Meter1(FXObject*, FXSelector, void*);
  long onCmdChkBoxOption6Meter2(FXObject*, FXSelector, void*);
  long onCmdChkBoxOption6Meter3(FXObject*, FXSelector, void*);
  long onCmdChkBoxOption6Meter4(FXObject*, FXSelector, void*);
  long onCmdChkBoxOption7Meter1(FXObject*, FXSelector, void*);
  long onCmdChkBoxOption7Meter2(FXObject*, FXSelector, void*);
  long onCmdChkBoxOption7Meter3(FXObject*, FXSelector, void*);
  long onCmdChkBoxOption7Meter4(FXObject*, FXSelector, void*);
  MeterTab meter_tabs[METER_SLOTS];
  void get_meter_data(int slot);
  void set_meter_data(int slot);
  // Writes the slot from its tab (after asking about empty fields): the texts sent, or none.
  std::optional<MeterTabTexts> sendMeterSlot(int slot);
  void del_meter_data(int slot);
  void set_option(int slot);
  void set_option_from_chkbox(int slot, uint8_t bit);
  // Fills a Meter tab from the slot byte and record at data (`size` readable bytes); l_field
  // selects the layout of the option board data (107 for a record from the login store).
  void handleMeter(const uint8_t* data, int l_field, int size);
  uint8_t meterSlotAddress(int slot);  // "Meter MBUS address: " as a number, low 8 bits

  // ---- EEPROM read-out ----
  long onCmdEEPROMGet(FXObject*, FXSelector, void*);
  long onCmdEEPROMClear(FXObject*, FXSelector, void*);
  FXText* eeprom_text = nullptr;
  FXTextField* eeprom_page_field = nullptr;
  void handleEEPROM(const uint8_t* data, int size);

  // ---- Realtime data list ----
  long onCmdStats(FXObject*, FXSelector, void*);
  long onCmdCnvHydrometer(FXObject*, FXSelector, void*);
  long onCmdTransfer0(FXObject*, FXSelector, void*);
  long onCmdTransfer1(FXObject*, FXSelector, void*);
  long onCmdTransfer2(FXObject*, FXSelector, void*);
  long onCmdTransfer3(FXObject*, FXSelector, void*);
  long onCmdTransfer4(FXObject*, FXSelector, void*);
  long onCmdTransfer5(FXObject*, FXSelector, void*);
  long onCmdTransfer6(FXObject*, FXSelector, void*);
  long onCmdTransfer7(FXObject*, FXSelector, void*);
  long onCmdTransfer8(FXObject*, FXSelector, void*);
  long onCmdTransfer9(FXObject*, FXSelector, void*);
  RealtimeRow realtime_rows[REALTIME_ROWS];
  FXCheckButton* cnv_hyd_check = nullptr;  // "Cnv HYD"
  void transfer_meter_data(int row);
  void clearRealtimeRows();
  // What was read from one dongle alone (its version, the meters it heard) goes when the port,
  // the application or the board changes, so that it never stands beside another dongle.
  void forgetDongleReadings();
  void handleStats(const uint8_t* data, int size);
  // REQ_UD2 to the dongle after emptying the rows: "Get Statistics" and each poll of the survey.
  void sendStatisticsRequest();
  SurveyTab* survey_tab = nullptr;  // the "Survey" tab
  void surveyTelegramLogged(const uint8_t* frame, int length);  // a telegram of the stick's listening log

  // ---- Board discovery and selection ----
  long onCmdFind(FXObject*, FXSelector, void*);
  long onCmdClear(FXObject*, FXSelector, void*);
  long onCmdSelect(FXObject*, FXSelector, void*);
  long onSearchEndTimer(FXObject*, FXSelector, void*);

  // ---- USB stick services ----
  long onCmdSendAEStoUSB(FXObject*, FXSelector, void*);
  long onCmdLogStart(FXObject*, FXSelector, void*);
  long onCmdLogStop(FXObject*, FXSelector, void*);

  // ---- Meter service commands ----
  long onCmdTxSND_NKE(FXObject*, FXSelector, void*);
  long onCmdTxResetApp(FXObject*, FXSelector, void*);
  long onCmdTxDataReq(FXObject*, FXSelector, void*);
  long onCmdTxAlarmReq(FXObject*, FXSelector, void*);
  long onCmdTxAlarmRst(FXObject*, FXSelector, void*);
  long onCmdTxWatchSet(FXObject*, FXSelector, void*);
  long onCmdValveCtrl(FXObject*, FXSelector, void*);
  long onCmdNewAddr(FXObject*, FXSelector, void*);
  long onCmdDevice(FXObject*, FXSelector, void*);
  long onCmdBattDays(FXObject*, FXSelector, void*);
  long onCmdReadOut(FXObject*, FXSelector, void*);
  long onCmdTxNewWatchSet(FXObject*, FXSelector, void*);
  // Valve and read-out commands to the meter at `address` (also used by the automatic test).
  void atst_valve_output(uint8_t position, uint8_t address);
  void atst_read_out(uint8_t item, uint8_t address);
  uint8_t txCmdsAddress();  // the "Address " field as a byte
  FXTextField* tx_address_field = nullptr;
  FXListBox* alarm_action_list = nullptr;
  FXListBox* alarm_list = nullptr;
  FXListBox* valve_list = nullptr;
  FXTextField* new_address_field = nullptr;
  FXTextField* device_field = nullptr;
  FXListBox* batt_action_list = nullptr;
  FXTextField* batt_days_field = nullptr;
  FXListBox* read_out_list = nullptr;
  FXTextField* actual_time_field = nullptr;
  FXTextField* new_time_field = nullptr;

  // ---- Serial numbers and carrier test ----
  long onCmdSetRadioSerialNo(FXObject*, FXSelector, void*);
  long onCmdSetRadioSerNo_direct(FXObject*, FXSelector, void*);
  long onCmdGetRadioSerialNo(FXObject*, FXSelector, void*);
  long onCmdGetRadioSerNo_direct(FXObject*, FXSelector, void*);
  long onCmdSetDongleSerialNo(FXObject*, FXSelector, void*);
  long onCmdGetDongleSerialNo(FXObject*, FXSelector, void*);
  long onCmdSetCarrier(FXObject*, FXSelector, void*);
  long onCmdClrCarrier(FXObject*, FXSelector, void*);
  // The dongle's version reply (code 0x12): `data` is frame position 21 on, `len` the data bytes
  // the frame holds there (23 expected; a shorter reply is shown as far as it goes).
  void handleDongleVer(const uint8_t* data, int len);
  int radioSlotOfTxAddress();
  std::vector<uint8_t> serialNumberData(FXTextField* hardware_no, FXTextField* serial_no);
  FXTextField* radio_hw_no_field = nullptr;
  FXTextField* radio_serial_no_field = nullptr;
  FXTextField* dongle_hw_no_field = nullptr;
  FXTextField* dongle_serial_no_field = nullptr;

  // ---- Automatic test ----
  long onCmdChkBoxValve(FXObject*, FXSelector, void*);
  long onCmdChkBoxTime(FXObject*, FXSelector, void*);
  long onCmdChkBoxREQUD2(FXObject*, FXSelector, void*);
  long onCmdAutoTest(FXObject*, FXSelector, void*);
  long onCmdAutoStop(FXObject*, FXSelector, void*);
  long onAutoTestTimer(FXObject*, FXSelector, void*);
  long onAutoTestStateTimer(FXObject*, FXSelector, void*);
  void atst_ack_0xe5();  // an acknowledgement arrived while the test runs
  // Called by the reply dispatch with every long frame while the test runs.
  void atst_ongoing(const uint8_t* frame, uint16_t length);
  void atst_data_req(uint8_t address);
  void atst_watch_set_fixed_date(uint8_t mode, uint8_t address);
  void applyAutoTestActions(const AutoTestActions& actions);
  void showAutoTestState();
  AutoTestMachine auto_test;
  // The machine's state under the names the reply dispatch and the tests read.
  const uint8_t& atst_state = auto_test.state().step;
  const int32_t& atst_countdown = auto_test.state().countdown;
  const uint8_t& atst_valve_on = auto_test.state().valve_on;
  const uint8_t& atst_time_on = auto_test.state().time_on;
  const uint8_t& atst_requd2_on = auto_test.state().requd2_on;
  const int32_t& TxRequd2Packages = auto_test.state().requested;
  FXLabel* atst_state_label = nullptr;
  FXTextField* atst_rounds_field = nullptr;
  FXTextField* atst_finished_field = nullptr;
  FXCheckButton* check_box_valve = nullptr;
  FXCheckButton* check_box_time = nullptr;
  FXCheckButton* check_box_requd2 = nullptr;
  FXTextField* atst_valve_errors_field = nullptr;
  FXTextField* atst_time_errors_field = nullptr;
  FXTextField* requd2_requested_field = nullptr;
  FXTextField* requd2_received_field = nullptr;
  FXTextField* requd2_received_percent_field = nullptr;
  FXTextField* requd2_missed_field = nullptr;
  FXTextField* requd2_missed_percent_field = nullptr;

  // ---- User login store ----
  long onCmdNewDataLogin(FXObject*, FXSelector, void*);
  long onCmdSelLogin(FXObject*, FXSelector, void*);
  long onCmdRemoveLogin(FXObject*, FXSelector, void*);

  // ---- Firmware update ----
  long onCmdUpgGetFile(FXObject*, FXSelector, void*);
  long upgrade(FXObject*, FXSelector, void*);
  void loadFirmwareAndStart();  // asks for the image file and starts its download
  long onSwUpdateTimer(FXObject*, FXSelector, void*);
  void startFirmwareDownload(std::vector<uint8_t> image);
  void onUpdateAck();    // an acknowledgement arrived on the wired link
  void onUpdateFrame();  // a long frame arrived on the wired link
  void applyFirmwareActions(const FirmwareActions& actions);
  FirmwareDownloadMachine firmware_download;
  const uint8_t& update_state = firmware_download.state().stage;  // a FirmwareStage
  const std::vector<uint8_t>& update_image = firmware_download.state().image;  // empty when released
  FXProgressBar* update_progress = nullptr;  // null while the update dialog is closed
  FXTextField* update_status = nullptr;
  FXButton* upgrade_button = nullptr;

  // ---- Converter ----
  long onCmdAes128Decrypt(FXObject*, FXSelector, void*);
  long onCmdAes128Encrypt(FXObject*, FXSelector, void*);
  long onCmdCrc16Cnv(FXObject*, FXSelector, void*);
  long onCmdChkSum(FXObject*, FXSelector, void*);
  // The cleaned input as bytes; false (after a message) when it exceeds `capacity` bytes.
  bool converterInput(std::size_t capacity, const char* what, std::vector<uint8_t>& bytes);
  void convertAes128(bool encrypting);
  FXTextField* cnv_key_field = nullptr;
  FXTextField* cnv_iv_field = nullptr;
  FXText* cnv_input = nullptr;
  FXText* cnv_output = nullptr;

  // ---- Shared state (initial values are set at the end of construction) ----
  int32_t wired_mode = 1;
  int com_handle = -1;            // file descriptor of the open serial port
  int32_t com_connected = 0;
  // Every rule of the wire for the open link: its receiver, the reply wait and the settings
  // reads awaited. Read-only views of its wait:
  LinkSession link_session;
  const uint8_t& pending_reply = link_session.pending();
  const uint8_t& wait_countdown = link_session.countdown();
  // A command went out that awaits the reply tagged `kind`.
  void awaitReply(uint8_t kind);
  // Shows what the reply wait decided; true when the status lines changed.
  bool applyWaitActions(const WaitActions& actions);
  int32_t board_selected = 0;
  char usb_version_text[32] = {0};
  char status_text[128] = {0};
  char config_text[8192] = {0};
  uint8_t service_mode = 0;
  uint8_t log_mode = 0;
  // The user of the last successful Login and the password it took: Store Data and Remove for that
  // user with an empty Password field use it (Login clears the field).
  std::string logged_in_user;
  std::string logged_in_password;

  // ---- Widgets of the window frame ----
  FXGIFIcon* big_icon = nullptr;
  FXGIFIcon* small_icon = nullptr;
  WindowIcon* window_icon = nullptr;
  FXMenuBar* menu_bar = nullptr;
  FXMenuPane* file_menu = nullptr;
  FXMenuPane* help_menu = nullptr;
  FXStatusBar* status_bar = nullptr;
  FXStatusBar* comm_bar = nullptr;
  OutcomeLine* outcome_line = nullptr;
  FXTabBook* tab_book = nullptr;
  FXText* trace_text = nullptr;
  FXFont* trace_font = nullptr;
  FXHorizontalFrame* trace_buttons = nullptr;
  FXTabItem* tx_cmds_tab = nullptr;    // service mode only, else null
  FXTabItem* auto_test_tab = nullptr;  // service mode only, else null

 protected:
  Kelvaro() {}

 private:
  Kelvaro(const Kelvaro&) = delete;
  Kelvaro& operator=(const Kelvaro&) = delete;

  // Tab pages, each built by the subsystem that owns it.
  void buildMainTab(FXComposite* page);
  void buildDongleTab(FXComposite* page);
  void buildMeterTab(FXComposite* page, int meter);
  void buildTraceTab(FXComposite* page);
  void buildServiceTabs();
  void buildRealtimeGroup(FXComposite* parent);
  void buildSurveyTab(FXComposite* page);
  void buildTxCmdsTab(FXComposite* page);
  void buildAutoTestTab(FXComposite* page);
  void buildEepromTab(FXComposite* page);
  void buildConvertTab(FXComposite* page);
  bool serviceModeRequested();
  void fitFieldsToTexts();
};
