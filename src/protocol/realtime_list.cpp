// The realtime group of the Main tab: the dongle's last ten heard telegrams, and copying a
// heard meter's address into a Meter tab.
#include "app/Kelvaro.h"
#include "mbus/mbus_frame.h"
#include "codec/stats_record.h"
#include "protocol/survey_tab.h"

// The grid has 11 columns and MATRIX_BY_COLUMNS places children in the order they are created. The
// header loop and every row must each add exactly 11 children, or each later cell slides into the
// wrong column.
void Kelvaro::buildRealtimeGroup(FXComposite* parent) {
  // Narrow spacing, headers without trailing blanks and fields as wide as their texts (set once
  // the fonts exist, Kelvaro::fitFieldsToTexts) keep the whole grid inside the window at 860 pixels.
  auto* grid = new FXMatrix(parent, 11, MATRIX_BY_COLUMNS | LAYOUT_FILL_X, 0, 0, 0, 0, 0, 0, DEFAULT_SPACING,
                            DEFAULT_SPACING, 1, 1);
  // Each call appends the next cell of the grid. The field starts one character wide, with one
  // pixel of padding on each side.
  auto add_field = [grid] {
    auto* field = new FXTextField(grid, 1);
    field->setPadLeft(1);
    field->setPadRight(1);
    return field;
  };
  // These are eleven headers, one for each column of the matrix, in the order the row loop fills
  // the cells.
  for (const char* header : {"Msg #", "Time stamp", "C field", "Manufacturer", "Id No", "Ver", "Media", "RSSI",
                             "Send Data to", "Meter", "Actions"})
    new FXLabel(grid, header);
  // Each row adds, in this order: its number label, seven text fields, the Transfer button, the
  // meter list box and one action cell. That makes eleven cells, lined up under the headers.
  for (int r = 0; r < REALTIME_ROWS; ++r) {
    RealtimeRow& row = realtime_rows[r];
    new FXLabel(grid, FXStringFormat("    %d", r));
    row.time_field = add_field();
    row.c_field = add_field();
    row.manufacturer_field = add_field();
    row.id_field = add_field();
    row.version_field = add_field();
    row.media_field = add_field();
    row.rssi_field = add_field();
    // Row r sends ID_TRANSFER0 + r, which reaches onCmdTransfer0 to onCmdTransfer9. The code
    // therefore needs those IDs to be consecutive and needs REALTIME_ROWS to be no more than ten.
    new FXButton(grid, "Transfer to", nullptr, this, ID_TRANSFER0 + r, BUTTON_NORMAL);
    row.meter_list = new FXListBox(grid, nullptr, 0, FRAME_SUNKEN | FRAME_THICK);
    // Item n of the list (from 0) reads "Meter n+1". transfer_meter_data takes the current item's
    // index directly as the slot.
    for (int meter = 1; meter <= METER_SLOTS; ++meter) row.meter_list->appendItem(FXStringFormat("Meter %d", meter));
    row.meter_list->setNumVisible(METER_SLOTS);
    // Only rows 0 and 1 carry an action. The other rows get an empty label, so that each row still
    // fills its eleventh cell.
    if (r == 0)
      new FXButton(grid, "&Get Statistics", nullptr, this, ID_STATS, BUTTON_NORMAL);
    else if (r == 1)
      cnv_hyd_check = new FXCheckButton(grid, "Cnv H&YD", this, ID_CNV_HYDROMETER);
    else
      new FXLabel(grid, FXString::null);
  }
}

// Without a selected board nothing is sent. The command still counts as handled.
long Kelvaro::onCmdStats(FXObject*, FXSelector, void*) {
  if (chk_board_selected()) sendStatisticsRequest();
  return 1;
}

// The request is a short frame sent to DONGLE_ADDRESS. The raw bytes are copied into frame before
// MBUS_reset_parser runs. The realtime rows are emptied before sending, so values from an earlier
// poll do not stand beside the coming reply. The survey's poll also sends through here, so each
// poll clears these rows too.
void Kelvaro::sendStatisticsRequest() {
  MBUS_create_short_frame(DONGLE_ADDRESS, CONTROL_REQ_UD2);
  uint16_t length = 0;
  uint8_t* raw = MBUS_get_raw_frame(&length);
  OutgoingFrame frame;
  frame.bytes.assign(raw, raw + length);
  MBUS_reset_parser();
  clearRealtimeRows();
  sendFrame(frame);
  awaitReply(PENDING_STATISTICS);
}

// Empties all seven fields of every row, and the media tip that handleStats sets.
void Kelvaro::clearRealtimeRows() {
  for (RealtimeRow& row : realtime_rows) {
    for (FXTextField* field : {row.time_field, row.c_field, row.manufacturer_field, row.id_field, row.version_field,
                               row.media_field, row.rssi_field})
      field->setText(FXString::null);
    row.media_field->setTipText(FXString::null);
  }
}

void Kelvaro::forgetDongleReadings() {
  clearRealtimeRows();
  dongle_tab.version_text_field->setText(FXString::null);
}

// The same checkbox state goes to the decoder and to the survey, so both read the reply the same
// way. An empty decode is reported against STATS_DATA_SIZE and changes nothing, neither the rows
// nor the survey.
void Kelvaro::handleStats(const uint8_t* data, int size) {
  auto rows = decode_statistics(data, size, cnv_hyd_check->getCheck() == TRUE);
  if (!rows) {
    writeReplyTooShort("Statistics", size, STATS_DATA_SIZE);
    return;
  }
  // All REALTIME_ROWS rows are overwritten from the decoded rows. Rows the dongle left empty show
  // whatever empty texts the decoder gives.
  for (int r = 0; r < REALTIME_ROWS; ++r) {
    const StatsRow& texts = (*rows)[r];
    RealtimeRow& row = realtime_rows[r];
    row.time_field->setText(texts.time.c_str());
    row.c_field->setText(texts.c_field.c_str());
    row.manufacturer_field->setText(texts.manufacturer.c_str());
    row.id_field->setText(texts.id.c_str());
    row.version_field->setText(texts.version.c_str());
    row.media_field->setText(texts.media.c_str());
    row.media_field->setTipText(texts.media.c_str());  // the longest names are wider than the field
    row.rssi_field->setText(texts.rssi.c_str());
  }
  // The survey gets the raw data after the rows are filled. It then feeds its own table from the
  // data.
  survey_tab->statisticsReceived(data, cnv_hyd_check->getCheck() == TRUE);
}

void Kelvaro::surveyTelegramLogged(const uint8_t* frame, int length) { survey_tab->telegramLogged(frame, length); }

// No current item in the list (index -1) or an index past the slots returns without a message. For
// example, row 3 with "Meter 2" chosen gives slot 1 and the outcome "Meter 2: address of ...
// copied".
void Kelvaro::transfer_meter_data(int row_index) {
  const RealtimeRow& row = realtime_rows[row_index];
  int slot = row.meter_list->getCurrentItem();
  if (slot < 0 || slot >= METER_SLOTS) return;
  const std::string meter = "Meter " + std::to_string(slot + 1);
  const AddressTexts address = read_address_fields(row);
  // An empty row (no statistics read yet) would only wipe an address typed on the tab.
  if (address.manufacturer.empty() && address.id.empty()) {
    showOutcome(meter + ": row " + std::to_string(row_index) + " holds no meter, nothing copied");
    return;
  }
  // Only the address fields of the chosen Meter tab are written; nothing is sent to the dongle
  // here.
  show_address_fields(meter_tabs[slot], address);
  showOutcome(meter + ": address of " + address.manufacturer + " " + address.id + " copied");
}

// Only switching the checkbox on shows the information box; switching it off is silent.
long Kelvaro::onCmdCnvHydrometer(FXObject*, FXSelector, void*) {
  if (cnv_hyd_check->getCheck() == TRUE) showInfo(app_title, CNV_HYD_INFO);
  return 1;
}

// Each handler passes its fixed row index, matching the ID_TRANSFER0 + r given to the row's
// button.
long Kelvaro::onCmdTransfer0(FXObject*, FXSelector, void*) { transfer_meter_data(0); return 1; }
long Kelvaro::onCmdTransfer1(FXObject*, FXSelector, void*) { transfer_meter_data(1); return 1; }
long Kelvaro::onCmdTransfer2(FXObject*, FXSelector, void*) { transfer_meter_data(2); return 1; }
long Kelvaro::onCmdTransfer3(FXObject*, FXSelector, void*) { transfer_meter_data(3); return 1; }
long Kelvaro::onCmdTransfer4(FXObject*, FXSelector, void*) { transfer_meter_data(4); return 1; }
long Kelvaro::onCmdTransfer5(FXObject*, FXSelector, void*) { transfer_meter_data(5); return 1; }
long Kelvaro::onCmdTransfer6(FXObject*, FXSelector, void*) { transfer_meter_data(6); return 1; }
long Kelvaro::onCmdTransfer7(FXObject*, FXSelector, void*) { transfer_meter_data(7); return 1; }
long Kelvaro::onCmdTransfer8(FXObject*, FXSelector, void*) { transfer_meter_data(8); return 1; }
long Kelvaro::onCmdTransfer9(FXObject*, FXSelector, void*) { transfer_meter_data(9); return 1; }
