// The Dongle tab: its layout, option boxes, Get, Set and Remove Encryption, and the
// decoder of the dongle settings reply.
#include "app/Kelvaro.h"
#include "codec/dongle_record.h"
#include "codec/key_text.h"
#include "codec/option_bits.h"

// Lays out the Dongle tab; its widgets go into dongle_tab, which buildDongleCommand,
// SetDongleParameters and handleBus read and fill.
void Kelvaro::buildDongleTab(FXComposite* page) {
  auto* settings = new FXGroupBox(page, "Dongle settings", GROUPBOX_TITLE_LEFT | FRAME_RIDGE | LAYOUT_FILL_X);
  build_address_fields(dongle_tab, settings, "DONGLE ADDRESS: ", 25);

  auto* options = new FXMatrix(settings, 9, MATRIX_BY_COLUMNS | LAYOUT_FILL_X);
  new FXLabel(options, "OPTIONS:");
  // Box `bit` sends ID_CHK_DONGLE_OPTION0 + bit, which onCmdChkBoxDongleOption0 to 7 handle with
  // masks 0x01 to 0x80.
  for (int bit = 0; bit < OPTION_BITS; ++bit)
    dongle_tab.option_boxes[bit] = new FXCheckButton(options, DONGLE_OPTION_LABELS[bit], this, ID_CHK_DONGLE_OPTION0 + bit);
  new FXLabel(options, "Options in HEX");
  dongle_tab.options_field = new FXTextField(options, 2);
  // The hex options start at 80 and are disabled: the check boxes, Remove Encryption and a Get
  // reply set them, and dongleOptionsByte reads them for the encryption rule.
  dongle_tab.options_field->setText("80");
  dongle_tab.options_field->disable();

  auto* key = new FXMatrix(settings, 3, MATRIX_BY_COLUMNS | LAYOUT_FILL_X);
  new FXLabel(key, "Dongle AES key: ");
  dongle_tab.key_field = new FXTextField(key, 33);
  new FXButton(key, "Send AES to USBstic&k", nullptr, this, ID_SEND_AES_TO_USB, BUTTON_NORMAL);

  auto* actions = new FXGroupBox(page, "Actions", GROUPBOX_TITLE_LEFT | FRAME_RIDGE | LAYOUT_FILL_X);
  auto* buttons = new FXHorizontalFrame(actions, LAYOUT_FILL_X);
  new FXButton(buttons, "&Get Dongle Settings", nullptr, this, ID_DONGLE_GET, BUTTON_NORMAL);
  new FXButton(buttons, "&Set Dongle Settings", nullptr, this, ID_DONGLE_SET, BUTTON_NORMAL);
  new FXButton(buttons, "&Remove Dongle Encryption", nullptr, this, ID_DONGLE_REMOVE_ENC, BUTTON_NORMAL);

  auto* version = new FXGroupBox(page, "Detailed Version", GROUPBOX_TITLE_LEFT | FRAME_RIDGE | LAYOUT_FILL_X);
  auto* version_row = new FXMatrix(version, 3, MATRIX_BY_COLUMNS | LAYOUT_FILL_X);
  new FXButton(version_row, "GetDongleV&er", nullptr, this, ID_GET_DONGLE_SERIAL_NO, BUTTON_NORMAL);
  new FXLabel(version_row, "Dongle Type, Ver, HW, HW no and Serial no:");
  dongle_tab.version_text_field = new FXTextField(version_row, 27);
}

// `bit` is the option's mask; the box's state for that bit is applied to the byte the field
// currently shows, and the result is shown again.
void Kelvaro::set_dongle_option_from_chkbox(uint8_t bit) {
  uint8_t options = dongleOptionsByte();
  bool checked = dongle_tab.option_boxes[option_bit_index(bit)]->getCheck() == TRUE;
  dongle_tab.options_field->setText(options_text(apply_option_box(options, bit, checked)).c_str());
}

long Kelvaro::onCmdChkBoxDongleOption0(FXObject*, FXSelector, void*) { set_dongle_option_from_chkbox(0x01); return 1; }
long Kelvaro::onCmdChkBoxDongleOption1(FXObject*, FXSelector, void*) { set_dongle_option_from_chkbox(0x02); return 1; }
long Kelvaro::onCmdChkBoxDongleOption2(FXObject*, FXSelector, void*) { set_dongle_option_from_chkbox(0x04); return 1; }
long Kelvaro::onCmdChkBoxDongleOption3(FXObject*, FXSelector, void*) { set_dongle_option_from_chkbox(0x08); return 1; }
long Kelvaro::onCmdChkBoxDongleOption4(FXObject*, FXSelector, void*) { set_dongle_option_from_chkbox(0x10); return 1; }
long Kelvaro::onCmdChkBoxDongleOption5(FXObject*, FXSelector, void*) { set_dongle_option_from_chkbox(0x20); return 1; }
long Kelvaro::onCmdChkBoxDongleOption6(FXObject*, FXSelector, void*) { set_dongle_option_from_chkbox(0x40); return 1; }
long Kelvaro::onCmdChkBoxDongleOption7(FXObject*, FXSelector, void*) { set_dongle_option_from_chkbox(0x80); return 1; }

// Asks the dongle for its settings; the frame is built before the tab is cleared, so a refused
// command (no stored key) leaves the tab as it was.
long Kelvaro::onCmdDongleGet(FXObject*, FXSelector, void*) {
  if (!chk_board_selected()) return 1;
  OutgoingFrame frame = buildDongleCommand(CMD_GET_DONGLE_SETTINGS, nullptr, 0, ENCRYPT_ONE_BLOCK);
  if (frame.bytes.empty()) return 1;
  // The key stays until the reply replaces it: a dongle with encryption on answers encrypted
  // even a plain Get (sent while the options are not known yet), and the reply is decrypted
  // with this field's key.
  for (FXTextField* field : {dongle_tab.manufacturer_field, dongle_tab.id_field, dongle_tab.version_field,
                             dongle_tab.media_field, dongle_tab.options_field})
    field->setText(FXString::null);
  for (FXCheckButton* box : dongle_tab.option_boxes) box->setCheck(FALSE);
  // Here the frame goes out first and the replies are awaited after it.
  sendFrame(frame);
  awaitReply(PENDING_DONGLE_SETTINGS);
  awaitSettingsReply(AwaitedSettings::kDongle);
  return 1;
}

// Builds the settings record from the tab, shows its error if the texts are refused, and sends it
// encrypted as three blocks; true only when the frame went out.
bool Kelvaro::SetDongleParameters(bool remove_encryption) {
  DongleTabTexts tab;
  tab.address = read_address_fields(dongle_tab);
  tab.options = dongle_tab.options_field->getText().text();
  tab.key = keyText(dongle_tab.key_field);
  DongleSetRecord set = dongle_set_record(tab, remove_encryption, wired_mode);
  if (set.error != DongleSetError::None) {
    showError(app_title, dongle_set_error_text(set.error));
    return false;
  }
  std::vector<int> key_offsets;
  // The KEY_SIZE bytes from DONGLE_RECORD_KEY are the key, masked in the trace outside service
  // mode.
  for (int i = 0; i < KEY_SIZE; ++i) key_offsets.push_back(DONGLE_RECORD_KEY + i);
  if (!sendDongleCommand(CMD_SET_DONGLE_SETTINGS, set.record, DONGLE_RECORD_SIZE, ENCRYPT_THREE_BLOCKS, key_offsets))
    return false;
  // The record sent is logged as a job step with slot -1, the dongle itself rather than a meter
  // slot.
  recordJobStep({RecordStep::Kind::WriteSent, -1, Bytes(set.record, set.record + DONGLE_RECORD_SIZE)});
  showOutcome(dongle_set_summary(tab, set, remove_encryption));
  return true;
}

long Kelvaro::onCmdDongleSet(FXObject*, FXSelector, void*) {
  if (!chk_board_selected()) return 1;
  // A reply is awaited only for a command that was sent.
  if (SetDongleParameters(false)) awaitReply(PENDING_SET_DONGLE);
  return 1;
}

long Kelvaro::onCmdDongleRemoveEnc(FXObject*, FXSelector, void*) {
  if (!chk_board_selected()) return 1;
  if (!SetDongleParameters(true)) return 1;
  // After a sent Remove, box 2 (whose handler passes mask 0x04) is cleared first, so that the
  // following call rewrites the hex field without that bit.
  dongle_tab.option_boxes[2]->setCheck(FALSE);
  awaitReply(PENDING_REMOVE_ENCRYPTION);
  set_dongle_option_from_chkbox(0x04);
  return 1;
}

// Shows a dongle settings reply: the hex options, one box per bit (box i follows 1 << i, as the
// handlers do), the address and the key.
void Kelvaro::handleBus(const uint8_t* record, int size) {
  std::optional<DongleView> decoded = decode_dongle_record(record, size, service_mode != 0);
  if (!decoded) {
    // A reply the decoder refuses is reported with the size needed, DONGLE_RECORD_SIZE, and the
    // tab is left alone.
    writeReplyTooShort("Dongle settings", size, DONGLE_RECORD_SIZE);
    return;
  }
  const DongleView& view = *decoded;
  dongle_tab.options_field->setText(view.options_text.c_str());
  for (int bit = 0; bit < OPTION_BITS; ++bit)
    dongle_tab.option_boxes[bit]->setCheck(option_box_checked(view.options, static_cast<uint8_t>(1 << bit)));
  show_address_fields(dongle_tab, view.address);
  // showKey keeps the hex behind a masked key, which keyText then hands to the next Set or
  // encrypted command.
  showKey(dongle_tab.key_field, view.key, view.key_hex);
}
