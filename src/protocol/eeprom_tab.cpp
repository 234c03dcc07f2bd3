// The EEPROM tab (service mode): reading 128-byte pages and showing them as hex dumps.
#include "app/Kelvaro.h"
#include "codec/eeprom_dump.h"

void Kelvaro::buildEepromTab(FXComposite* page) {
  eeprom_text = new FXText(page, nullptr, 0,
                           TEXT_READONLY | TEXT_AUTOSCROLL | TEXT_SHOWACTIVE | LAYOUT_FILL_X | LAYOUT_FILL_Y);
  // The dump shares the trace's font when there is one.
  if (trace_font) eeprom_text->setFont(trace_font);
  auto* actions = new FXGroupBox(page, "Actions", GROUPBOX_TITLE_LEFT | FRAME_RIDGE | LAYOUT_FILL_X);
  auto* row = new FXHorizontalFrame(actions, LAYOUT_FILL_X);
  new FXButton(row, "&Get EEPROM contents", nullptr, this, ID_EEPROM_GET, BUTTON_NORMAL);
  new FXLabel(row, "128 byte page to read (0..255)");
  eeprom_page_field = new FXTextField(row, 3);
  eeprom_page_field->setText("0");
  new FXButton(row, "&Clear EEPROM display", nullptr, this, ID_EEPROM_CLEAR, BUTTON_NORMAL);
}

long Kelvaro::onCmdEEPROMGet(FXObject*, FXSelector, void*) {
  if (!chk_board_selected()) return 1;
  if (!eeprom_page_field) return 1;  // the tab exists only in service mode
  // The 16-bit page address goes low byte first: 0x0180 is sent as 0x80, 0x01.
  uint16_t address = eeprom_page_address(eeprom_page_field->getText().text());
  const uint8_t data[2] = {static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8)};
  // The read is encrypted as one block when the dongle encrypts, and a reply is awaited only when
  // the command went out.
  if (sendDongleCommand(CMD_READ_EEPROM, data, sizeof data, ENCRYPT_ONE_BLOCK)) awaitReply(PENDING_EEPROM);
  return 1;
}

long Kelvaro::onCmdEEPROMClear(FXObject*, FXSelector, void*) {
  if (eeprom_text) eeprom_text->setText(FXString::null);
  return 1;
}

void Kelvaro::handleEEPROM(const uint8_t* data, int size) {
  // A too-short reply is reported before the tab check, so it is reported even when the tab does
  // not exist.
  std::optional<std::string> dump = eeprom_dump_text(data, size);
  if (!dump) {
    writeReplyTooShort("EEPROM", size, EEPROM_REPLY_SIZE);
    return;
  }
  if (!eeprom_text) return;  // the tab exists only in service mode
  eeprom_text->appendText(dump->c_str(), static_cast<FXint>(dump->size()));
  // Each dump is appended, and the view scrolls to the start of its last row.
  eeprom_text->makePositionVisible(eeprom_text->rowStart(eeprom_text->getLength()));
}
