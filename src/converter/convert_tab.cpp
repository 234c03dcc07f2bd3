// The "Convert" tab (service mode): AES-128 CBC, CRC-16 and checksum of typed hex data.
#include <cstdint>
#include <string>
#include <vector>

#include "app/Kelvaro.h"
#include "codec/converter_core.h"
#include "crypto/aes_text.h"
#include "mbus/crc16.h"
#include "mbus/mbus_frame.h"

namespace {

// Width in characters of the key and IV fields, a little more than the 32 hex digits that a full
// 16-byte value takes.
constexpr FXint kKeyColumns = 35;
// The starting key text has 32 digits, so it fills the whole key without the zero padding that
// aes_text gives a shorter text.
constexpr const char* kSampleKey = "000102030405060708090A0B0C0D0E0F";
constexpr const char* kZeroIv = "00000000000000000000000000000000";

// Puts a caption above a sunken frame that holds a text area filling the space; extra_opts lets
// the caller make the output area read-only.
FXText* labelled_area(FXComposite* parent, const char* label, FXFont* font, FXuint extra_opts) {
  new FXLabel(parent, label);
  auto* frame = new FXHorizontalFrame(parent, FRAME_SUNKEN | FRAME_THICK | LAYOUT_FILL_X | LAYOUT_FILL_Y, 0, 0, 0, 0,
                                      0, 0, 0, 0);
  auto* area = new FXText(frame, nullptr, 0, extra_opts | LAYOUT_FILL_X | LAYOUT_FILL_Y);
  area->setFont(font);
  return area;
}

}  // namespace

// Lays out the key and IV fields, the input and output areas and four buttons whose message IDs
// reach the onCmd handlers below; the field and area pointers stored here are what converterInput
// and convertAes128 read later.
void Kelvaro::buildConvertTab(FXComposite* page) {
  auto* group = new FXGroupBox(page, "AES128 / CRC-16 Converter", GROUPBOX_TITLE_LEFT | FRAME_GROOVE | LAYOUT_FILL_X);
  auto* row = new FXHorizontalFrame(group, LAYOUT_FILL_X);
  new FXLabel(row, "Key for AES converting", nullptr, LAYOUT_CENTER_Y);
  cnv_key_field = new FXTextField(row, kKeyColumns);
  cnv_key_field->setText(kSampleKey);
  new FXLabel(row, "IV (initialization vector)", nullptr, LAYOUT_CENTER_Y);
  cnv_iv_field = new FXTextField(row, kKeyColumns);
  cnv_iv_field->setText(kZeroIv);

  cnv_input = labelled_area(page, "Input", trace_font, 0);
  cnv_output = labelled_area(page, "Output", trace_font, TEXT_READONLY);

  auto* buttons = new FXHorizontalFrame(page, LAYOUT_FILL_X);
  new FXButton(buttons, "Decr&ypt AES128", nullptr, this, ID_AES128_DECRYPT, BUTTON_NORMAL);
  new FXButton(buttons, "E&ncrypt AES128", nullptr, this, ID_AES128_ENCRYPT, BUTTON_NORMAL);
  new FXButton(buttons, "Calculate C&rc16 ", nullptr, this, ID_CRC16_CNV, BUTTON_NORMAL);
  new FXButton(buttons, "Calculate Chk&Sum ", nullptr, this, ID_CHK_SUM, BUTTON_NORMAL);
}

// A refused input is explained in the output area, where the user looks for the result.
bool Kelvaro::converterInput(std::size_t capacity, const char* what, std::vector<uint8_t>& bytes) {
  // The typed text is cleaned first, then checked for bad hex before capacity, so a text with bad
  // digits reports that and not its byte count; bytes is written only when both checks pass.
  const std::string cleaned = clean_converter_input(cnv_input->getText().text());
  std::string refusal = converter_hex_error(cleaned);
  if (refusal.empty()) refusal = converter_capacity_error(converter_byte_count(cleaned), capacity, what);
  if (!refusal.empty()) {
    cnv_output->setText(refusal.c_str());
    return false;
  }
  bytes = converter_bytes(cleaned);
  return true;
}

void Kelvaro::convertAes128(bool encrypting) {
  std::vector<uint8_t> bytes;
  if (!converterInput(kConverterAesCapacity, "AES128", bytes)) return;
  // CBC here works on whole 16-byte blocks only: 20 bytes, for example, are refused with a warning
  // in the trace and the reason in the output area.
  if (bytes.size() % 16 != 0) {
    writeToRS232IN("WARNING: Not Divisible with 16 !\n");
    cnv_output->setText(converter_block_error(bytes.size()).c_str());
    return;
  }
  // Key and IV are read as text at each press, so an edit to the fields counts at once; a text
  // shorter than 32 digits is padded with zero bytes.
  const FXString key = cnv_key_field->getText();
  const FXString iv = cnv_iv_field->getText();
  const auto n = static_cast<uint8_t>(bytes.size());
  if (encrypting)
    encrypt_with_IV(key.text(), iv.text(), bytes.data(), n);
  else
    decrypt_with_IV(key.text(), iv.text(), bytes.data(), n);
  // The buffer was transformed in place, so the same vector now holds the result that is
  // formatted.
  cnv_output->setText(format_aes_output(bytes).c_str());
}

// Both AES handlers return 1 to tell FOX the command was handled, whatever the outcome, since a
// refusal is already shown in the output area.
long Kelvaro::onCmdAes128Decrypt(FXObject*, FXSelector, void*) {
  convertAes128(false);
  return 1;
}

long Kelvaro::onCmdAes128Encrypt(FXObject*, FXSelector, void*) {
  convertAes128(true);
  return 1;
}

long Kelvaro::onCmdCrc16Cnv(FXObject*, FXSelector, void*) {
  std::vector<uint8_t> bytes;
  // CRC-16 and the checksum share the capacity kConverterSumCapacity; when the input is refused
  // the output already holds the reason, so nothing more is done.
  if (converterInput(kConverterSumCapacity, "Crc16", bytes))
    cnv_output->setText(format_crc16(crc16_doCRC_unrolled(bytes.data(), static_cast<uint8_t>(bytes.size()))).c_str());
  return 1;
}

long Kelvaro::onCmdChkSum(FXObject*, FXSelector, void*) {
  std::vector<uint8_t> bytes;
  if (converterInput(kConverterSumCapacity, "ChkSum", bytes))
    cnv_output->setText(format_checksum(MBUS_calc_checksum(bytes.data(), static_cast<uint8_t>(bytes.size()))).c_str());
  return 1;
}
