// The four Meter tabs: layout, presets and option boxes, Get, Set and Del, and the decoder
// of the meter settings reply.
#include "app/Kelvaro.h"
#include "app/status_lines.h"
#include "codec/address_block.h"
#include "codec/key_text.h"
#include "codec/meter_record.h"
#include "codec/option_bits.h"

// `meter` is 1-based (1 to 4) and picks meter_tabs[meter - 1]; every command id is offset by meter
// - 1, so each meter's widgets reach their own handler.
void Kelvaro::buildMeterTab(FXComposite* page, int meter) {
  MeterTab& tab = meter_tabs[meter - 1];
  auto* settings = new FXGroupBox(page, "Meter settings", GROUPBOX_TITLE_LEFT | FRAME_RIDGE | LAYOUT_FILL_X);
  build_address_fields(tab, settings, "METER ADDRESS: ", 13);

  auto* option_group = new FXGroupBox(settings, FXString::null, FRAME_RIDGE | LAYOUT_FILL_X);
  auto* boxes = new FXMatrix(option_group, 9, MATRIX_BY_COLUMNS | LAYOUT_FILL_X);
  new FXLabel(boxes, "OPTIONS:");
  // Check box ids interleave the meters: the id is ID_CHK_OPTION0_METER1 + 4 * bit + meter - 1, so
  // bit 2 of meter 3 gets offset 10, and the four meters' boxes for one bit sit next to each
  // other, as the onCmdChkBoxOption handlers below follow.
  for (int bit = 0; bit < OPTION_BITS; ++bit)
    tab.option_boxes[bit] =
        new FXCheckButton(boxes, METER_OPTION_LABELS[bit], this, ID_CHK_OPTION0_METER1 + 4 * bit + meter - 1);
  auto* presets = new FXMatrix(option_group, 4, MATRIX_BY_COLUMNS | LAYOUT_FILL_X);
  new FXLabel(presets, "Options in HEX");
  // The hex options field starts at 80 and is disabled: it changes only through the check boxes,
  // the preset list, Del or a Get reply.
  tab.options_field = new FXTextField(presets, 2);
  tab.options_field->setText("80");
  tab.options_field->disable();
  new FXLabel(presets, "  Choose option by function:");
  // The list's selection reaches onCmdMOption1 to 4 (ID_MOPTION1 + meter - 1), which apply the
  // chosen preset through set_option.
  tab.preset_list = new FXListBox(presets, this, ID_MOPTION1 + meter - 1, FRAME_SUNKEN | FRAME_THICK);
  for (const MeterPreset& preset : METER_PRESETS) tab.preset_list->appendItem(preset.text);
  tab.preset_list->setNumVisible(METER_PRESET_ITEMS);

  auto* values = new FXMatrix(settings, 3, MATRIX_BY_COLUMNS | LAYOUT_FILL_X);
  // Each value row fills the matrix's three columns: its label, the field, and an empty label that
  // keeps the next row starting in the first column.
  auto add_value = [values](const char* label, int columns) {
    new FXLabel(values, label);
    auto* field = new FXTextField(values, columns);
    new FXLabel(values, FXString::null);
    return field;
  };
  tab.install_state_field =
      add_value("Meter install state. Set 255 for INSTALLATION\n          (252=COMMUNICATED, 1=INSTALLED)", 3);
  tab.address_field = add_value("Meter MBUS address: ", 3);
  tab.t1_field = add_value("T1 period (in seconds): ", 6);
  tab.t2_field = add_value("T2 fraction: ", 6);
  tab.iek_field = add_value("IEK: ", 34);
  tab.key_field = add_value("KEY: ", 34);

  auto* board = new FXMatrix(settings, 4, MATRIX_BY_COLUMNS | LAYOUT_FILL_X);
  new FXLabel(board, "OptionBoard Type, Ver, HW, HW no and S/N: ");
  tab.board_text_field = new FXTextField(board, 27);
  // The option board fields are disabled: only get_meter_data, which empties them, and a reply
  // with board data change them.
  tab.board_text_field->disable();
  new FXLabel(board, "  How to read 'OptionBoard Data':");
  new FXLabel(board, FXString::null);
  new FXLabel(board, "OptionBoard Date and time: ");
  tab.board_date_field = new FXTextField(board, 27);
  tab.board_date_field->disable();
  new FXLabel(board,
              "  Send the cmd 'Set Meter x Settings'\n  and wait until result received, then use\n"
              "  'Get Meter x Settings' to read the result.",
              nullptr, JUSTIFY_LEFT);

  auto* actions = new FXGroupBox(page, "Actions", GROUPBOX_TITLE_LEFT | FRAME_RIDGE | LAYOUT_FILL_X);
  auto* buttons = new FXHorizontalFrame(actions, LAYOUT_FILL_X);
  new FXButton(buttons, FXStringFormat("&Get Meter %u Settings", meter), nullptr, this, ID_METER1_GET + meter - 1);
  new FXButton(buttons, FXStringFormat("&Set Meter %u Settings", meter), nullptr, this, ID_METER1_SET + meter - 1);
  new FXButton(buttons, FXStringFormat("De&l Meter %u Settings", meter), nullptr, this, ID_METER1_DEL + meter - 1);
}

// The slot's MBUS address field as a byte: decimal_of_text's result is cast to uint8_t, which
// keeps it modulo 256 (300 gives 44).
uint8_t Kelvaro::meterSlotAddress(int slot) {
  return static_cast<uint8_t>(decimal_of_text(meter_tabs[slot].address_field->getText().text()));
}

// `slot` is 0-based and `bit` is the option's mask (0x01 to 0x80); the byte in the hex field is
// read back, changed in that one bit, and shown again.
void Kelvaro::set_option_from_chkbox(int slot, uint8_t bit) {
  MeterTab& tab = meter_tabs[slot];
  // A box set by hand no longer matches a preset, so the list goes back to its first item, which
  // set_option never applies.
  tab.preset_list->setCurrentItem(0);
  uint8_t options = options_byte_of_text(tab.options_field->getText().text());
  bool checked = tab.option_boxes[option_bit_index(bit)]->getCheck() == TRUE;
  // The TIMEDATE_F notice comes only when that box is checked, not when it is cleared.
  if (bit == METER_OPTION_TIMEDATE_F && checked) showInfo(app_title, TIMEDATE_F_INFO);
  tab.options_field->setText(options_text(apply_option_box(options, bit, checked)).c_str());
}

// Applies the preset chosen in the slot's list: its options byte goes to the hex field, and box i
// follows bit 1 << i.
void Kelvaro::set_option(int slot) {
  MeterTab& tab = meter_tabs[slot];
  int item = tab.preset_list->getCurrentItem();
  // Item 0, a negative index (no current item) and anything past the preset table change nothing.
  if (item < 1 || item >= METER_PRESET_ITEMS) return;
  uint8_t options = METER_PRESETS[item].options;
  tab.options_field->setText(options_text(options).c_str());
  for (int bit = 0; bit < OPTION_BITS; ++bit)
    tab.option_boxes[bit]->setCheck(option_box_checked(options, static_cast<uint8_t>(1 << bit)));
}

// Asks the dongle for one slot's settings: the request carries the 0-based slot byte and is
// encrypted as one block when the dongle's encryption is on.
void Kelvaro::get_meter_data(int slot) {
  MeterTab& tab = meter_tabs[slot];
  // The preset list is reset before the board check, so it goes back to its first item even when
  // nothing is sent.
  tab.preset_list->setCurrentItem(0);
  if (!chk_board_selected()) return;
  auto slot_byte = static_cast<uint8_t>(slot);
  OutgoingFrame frame = buildDongleCommand(CMD_GET_METER_SETTINGS, &slot_byte, 1, ENCRYPT_ONE_BLOCK);
  // An empty frame means the command was refused (no stored key): the tab keeps what it showed.
  if (frame.bytes.empty()) return;
  // Every field of the slot is emptied, keys and option board fields included, so that the reply's
  // values are not mixed with old ones.
  for (FXTextField* field : {tab.manufacturer_field, tab.id_field, tab.version_field, tab.media_field, tab.options_field,
                             tab.install_state_field, tab.address_field, tab.t1_field, tab.t2_field, tab.iek_field,
                             tab.key_field, tab.board_text_field, tab.board_date_field})
    field->setText(FXString::null);
  for (FXCheckButton* box : tab.option_boxes) box->setCheck(FALSE);
  // The reply is awaited before the frame goes out, under the slot's own pending code
  // (PENDING_GET_METER_FIRST + slot) and settings index.
  awaitReply(static_cast<uint8_t>(PENDING_GET_METER_FIRST + slot));
  awaitSettingsReply(AwaitedSettings::kFirstMeterSlot + slot);
  sendFrame(frame);
}

void Kelvaro::set_meter_data(int slot) {
  if (!chk_board_selected()) return;
  // The summary is shown only when sendMeterSlot actually sent the slot.
  if (const std::optional<MeterTabTexts> sent = sendMeterSlot(slot)) showOutcome(meter_set_summary(slot, *sent));
}

// Reads the slot's tab, checks it with meter_set_record, asks before writing empty fields, and
// sends the record; returns the texts that were sent, or nullopt when nothing was sent (a refused
// check, a cancelled prompt or a refused frame).
std::optional<MeterTabTexts> Kelvaro::sendMeterSlot(int slot) {
  const MeterTab& tab = meter_tabs[slot];
  MeterTabTexts texts;
  texts.address = read_address_fields(tab);
  texts.options = tab.options_field->getText().text();
  texts.install_state = tab.install_state_field->getText().text();
  texts.mbus_address = tab.address_field->getText().text();
  texts.t1 = tab.t1_field->getText().text();
  texts.t2 = tab.t2_field->getText().text();
  // keyText gives the hidden hex behind a masked key field, so a key shown as stars is written as
  // the key itself, not as stars.
  texts.iek = keyText(tab.iek_field);
  texts.key = keyText(tab.key_field);
  // The dongle key field's own text is classified here, not keyText's result, to see whether it
  // holds the CRC marker.
  bool dongle_key_is_crc =
      classify_key_text(dongle_tab.key_field->getText().text(), DONGLE_KEY_CRC_MARKER) == KeyTextKind::Crc;
  // The record also depends on the cnv_hyd_check box, on whether the dongle encrypts, and on that
  // CRC flag.
  MeterSetRecord set = meter_set_record(texts, cnv_hyd_check->getCheck() == TRUE, dongleEncryptionOn(), dongle_key_is_crc);
  if (set.error != MeterSetError::None) {
    showError(app_title, meter_set_error_text(set.error));
    return std::nullopt;
  }
  const std::string empty_fields = empty_meter_set_fields(texts);
  // A slot with empty fields is written only after the user presses OK; Cancel logs the refusal to
  // the trace and sends nothing.
  if (!empty_fields.empty() &&
      !askOkCancel(app_title, FXStringFormat("Meter %d: these fields are empty: %s.\nSet writes them to the dongle as 0 (keys as all "
                                             "zero bytes).\n\nPress OK to write the slot anyway.",
                                             slot + 1, empty_fields.c_str()))) {
    writeToRS232IN("Set meter settings canceled\n");
    return std::nullopt;
  }
  // The command's data is the 0-based slot byte followed by the record, so each record offset
  // moves up by one.
  uint8_t data[1 + METER_RECORD_SIZE];
  data[0] = static_cast<uint8_t>(slot);
  std::copy(set.record, set.record + METER_RECORD_SIZE, data + 1);
  std::vector<int> key_offsets;
  // 2 * KEY_SIZE offsets from the IEK onward, shifted by the slot byte, mark the key bytes for
  // masking in the trace.
  for (int i = 0; i < 2 * KEY_SIZE; ++i) key_offsets.push_back(1 + METER_RECORD_IEK + i);
  OutgoingFrame frame = buildDongleCommand(CMD_SET_METER_SETTINGS, data, sizeof data, ENCRYPT_FOUR_BLOCKS, key_offsets);
  if (frame.bytes.empty()) return std::nullopt;
  // As for Get, the reply is awaited before sending, under PENDING_SET_METER_FIRST + slot.
  awaitReply(static_cast<uint8_t>(PENDING_SET_METER_FIRST + slot));
  sendFrame(frame);
  // The job step stores the record without the slot byte; the slot goes into the step's own field.
  recordJobStep({RecordStep::Kind::WriteSent, slot, Bytes(set.record, set.record + METER_RECORD_SIZE)});
  return texts;
}

// Empties a slot by writing the empty-slot values into the tab and sending them as a Set, so the
// same checks and the empty-field prompt apply.
void Kelvaro::del_meter_data(int slot) {
  if (!chk_board_selected()) return;
  if (!askOkCancel(app_title, "Warning: Pressing OK removes the meter data in the dongle")) {
    writeToRS232IN("Delete meter settings canceled\n");
    return;
  }
  // These values stay in the tab even when sendMeterSlot then refuses the record or the user
  // cancels.
  MeterTab& tab = meter_tabs[slot];
  tab.manufacturer_field->setText("0xffff:");
  tab.id_field->setText("ffffffff");
  tab.version_field->setText("ff");
  tab.media_field->setText("0xff:Reserved");
  tab.options_field->setText("00");
  for (int bit = 0; bit < OPTION_BITS; ++bit) tab.option_boxes[bit]->setCheck(bit == 7);
  tab.install_state_field->setText("255");
  tab.address_field->setText("0");
  tab.t1_field->setText("900");
  tab.t2_field->setText("4");
  tab.iek_field->setText("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF");
  tab.key_field->setText("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF");
  if (sendMeterSlot(slot)) showOutcome("Meter " + std::to_string(slot + 1) + ": slot emptied");
}

// Shows a meter settings reply in the tab of the slot it names; `l_field` goes to the decoder and
// to the needed-size message.
void Kelvaro::handleMeter(const uint8_t* data, int l_field, int size) {
  // The first byte names the slot: a slot number of METER_SLOTS or more is dropped without a
  // message before it could index meter_tabs, while a zero-size reply goes on to the decoder.
  if (size >= 1 && data[0] >= METER_SLOTS) return;
  std::optional<MeterView> decoded = decode_meter_reply(data, l_field, size, service_mode != 0);
  if (!decoded) {
    writeReplyTooShort("Meter settings", size, meter_reply_size_needed(l_field));
    return;
  }
  const MeterView& view = *decoded;
  MeterTab& tab = meter_tabs[view.slot];
  tab.options_field->setText(view.options_text.c_str());
  for (int bit = 0; bit < OPTION_BITS; ++bit)
    tab.option_boxes[bit]->setCheck(option_box_checked(view.options, static_cast<uint8_t>(1 << bit)));
  tab.install_state_field->setText(view.install_state.c_str());
  tab.address_field->setText(view.mbus_address.c_str());
  show_address_fields(tab, view.address);
  tab.t1_field->setText(view.t1.c_str());
  tab.t2_field->setText(view.t2.c_str());
  // showKey keeps the hex behind a masked key, so a later Set sends the key rather than the stars.
  showKey(tab.iek_field, view.iek, view.iek_hex);
  showKey(tab.key_field, view.key, view.key_hex);
  // Without board data the board fields keep what they had, which after a Get is empty.
  if (view.has_board_data) {
    tab.board_text_field->setText(view.board_text.c_str());
    tab.board_date_field->setText(view.board_date.c_str());
  }
}

// The preset handlers map meters 1 to 4 onto slots 0 to 3, as do the Get, Set and Del handlers
// below.
long Kelvaro::onCmdMOption1(FXObject*, FXSelector, void*) { set_option(0); return 1; }
long Kelvaro::onCmdMOption2(FXObject*, FXSelector, void*) { set_option(1); return 1; }
long Kelvaro::onCmdMOption3(FXObject*, FXSelector, void*) { set_option(2); return 1; }
long Kelvaro::onCmdMOption4(FXObject*, FXSelector, void*) { set_option(3); return 1; }
long Kelvaro::onCmdMeter1Get(FXObject*, FXSelector, void*) { get_meter_data(0); return 1; }
long Kelvaro::onCmdMeter2Get(FXObject*, FXSelector, void*) { get_meter_data(1); return 1; }
long Kelvaro::onCmdMeter3Get(FXObject*, FXSelector, void*) { get_meter_data(2); return 1; }
long Kelvaro::onCmdMeter4Get(FXObject*, FXSelector, void*) { get_meter_data(3); return 1; }
long Kelvaro::onCmdMeter1Set(FXObject*, FXSelector, void*) { set_meter_data(0); return 1; }
long Kelvaro::onCmdMeter2Set(FXObject*, FXSelector, void*) { set_meter_data(1); return 1; }
long Kelvaro::onCmdMeter3Set(FXObject*, FXSelector, void*) { set_meter_data(2); return 1; }
long Kelvaro::onCmdMeter4Set(FXObject*, FXSelector, void*) { set_meter_data(3); return 1; }
long Kelvaro::onCmdMeter1Del(FXObject*, FXSelector, void*) { del_meter_data(0); return 1; }
long Kelvaro::onCmdMeter2Del(FXObject*, FXSelector, void*) { del_meter_data(1); return 1; }
long Kelvaro::onCmdMeter3Del(FXObject*, FXSelector, void*) { del_meter_data(2); return 1; }
long Kelvaro::onCmdMeter4Del(FXObject*, FXSelector, void*) { del_meter_data(3); return 1; }
// Each check box handler passes its slot and the bit's mask, 1 << bit: option 3 of meter 2 is slot
// 1, mask 0x08.
long Kelvaro::onCmdChkBoxOption0Meter1(FXObject*, FXSelector, void*) { set_option_from_chkbox(0, 0x01); return 1; }
long Kelvaro::onCmdChkBoxOption0Meter2(FXObject*, FXSelector, void*) { set_option_from_chkbox(1, 0x01); return 1; }
long Kelvaro::onCmdChkBoxOption0Meter3(FXObject*, FXSelector, void*) { set_option_from_chkbox(2, 0x01); return 1; }
long Kelvaro::onCmdChkBoxOption0Meter4(FXObject*, FXSelector, void*) { set_option_from_chkbox(3, 0x01); return 1; }
long Kelvaro::onCmdChkBoxOption1Meter1(FXObject*, FXSelector, void*) { set_option_from_chkbox(0, 0x02); return 1; }
long Kelvaro::onCmdChkBoxOption1Meter2(FXObject*, FXSelector, void*) { set_option_from_chkbox(1, 0x02); return 1; }
long Kelvaro::onCmdChkBoxOption1Meter3(FXObject*, FXSelector, void*) { set_option_from_chkbox(2, 0x02); return 1; }
long Kelvaro::onCmdChkBoxOption1Meter4(FXObject*, FXSelector, void*) { set_option_from_chkbox(3, 0x02); return 1; }
long Kelvaro::onCmdChkBoxOption2Meter1(FXObject*, FXSelector, void*) { set_option_from_chkbox(0, 0x04); return 1; }
long Kelvaro::onCmdChkBoxOption2Meter2(FXObject*, FXSelector, void*) { set_option_from_chkbox(1, 0x04); return 1; }
long Kelvaro::onCmdChkBoxOption2Meter3(FXObject*, FXSelector, void*) { set_option_from_chkbox(2, 0x04); return 1; }
long Kelvaro::onCmdChkBoxOption2Meter4(FXObject*, FXSelector, void*) { set_option_from_chkbox(3, 0x04); return 1; }
long Kelvaro::onCmdChkBoxOption3Meter1(FXObject*, FXSelector, void*) { set_option_from_chkbox(0, 0x08); return 1; }
long Kelvaro::onCmdChkBoxOption3Meter2(FXObject*, FXSelector, void*) { set_option_from_chkbox(1, 0x08); return 1; }
long Kelvaro::onCmdChkBoxOption3Meter3(FXObject*, FXSelector, void*) { set_option_from_chkbox(2, 0x08); return 1; }
long Kelvaro::onCmdChkBoxOption3Meter4(FXObject*, FXSelector, void*) { set_option_from_chkbox(3, 0x08); return 1; }
long Kelvaro::onCmdChkBoxOption4Meter1(FXObject*, FXSelector, void*) { set_option_from_chkbox(0, 0x10); return 1; }
long Kelvaro::onCmdChkBoxOption4Meter2(FXObject*, FXSelector, void*) { set_option_from_chkbox(1, 0x10); return 1; }
long Kelvaro::onCmdChkBoxOption4Meter3(FXObject*, FXSelector, void*) { set_option_from_chkbox(2, 0x10); return 1; }
long Kelvaro::onCmdChkBoxOption4Meter4(FXObject*, FXSelector, void*) { set_option_from_chkbox(3, 0x10); return 1; }
long Kelvaro::onCmdChkBoxOption5Meter1(FXObject*, FXSelector, void*) { set_option_from_chkbox(0, 0x20); return 1; }
long Kelvaro::onCmdChkBoxOption5Meter2(FXObject*, FXSelector, void*) { set_option_from_chkbox(1, 0x20); return 1; }
long Kelvaro::onCmdChkBoxOption5Meter3(FXObject*, FXSelector, void*) { set_option_from_chkbox(2, 0x20); return 1; }
long Kelvaro::onCmdChkBoxOption5Meter4(FXObject*, FXSelector, void*) { set_option_from_chkbox(3, 0x20); return 1; }
long Kelvaro::onCmdChkBoxOption6Meter1(FXObject*, FXSelector, void*) { set_option_from_chkbox(0, 0x40); return 1; }
long Kelvaro::onCmdChkBoxOption6Meter2(FXObject*, FXSelector, void*) { set_option_from_chkbox(1, 0x40); return 1; }
long Kelvaro::onCmdChkBoxOption6Meter3(FXObject*, FXSelector, void*) { set_option_from_chkbox(2, 0x40); return 1; }
long Kelvaro::onCmdChkBoxOption6Meter4(FXObject*, FXSelector, void*) { set_option_from_chkbox(3, 0x40); return 1; }
long Kelvaro::onCmdChkBoxOption7Meter1(FXObject*, FXSelector, void*) { set_option_from_chkbox(0, 0x80); return 1; }
long Kelvaro::onCmdChkBoxOption7Meter2(FXObject*, FXSelector, void*) { set_option_from_chkbox(1, 0x80); return 1; }
long Kelvaro::onCmdChkBoxOption7Meter3(FXObject*, FXSelector, void*) { set_option_from_chkbox(2, 0x80); return 1; }
long Kelvaro::onCmdChkBoxOption7Meter4(FXObject*, FXSelector, void*) { set_option_from_chkbox(3, 0x80); return 1; }
