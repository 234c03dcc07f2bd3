// The address row shared by the Dongle tab, the Meter tabs and the realtime list.
#include "app/Kelvaro.h"

// Lays out a five-column matrix: a header row (an empty corner, then the four field names) and one
// row with the caller's label and the four fields; `media_columns` widens only the media field (25
// on the Dongle tab, 13 on the Meter tabs).
void build_address_fields(AddressFields& fields, FXComposite* parent, const char* label, int media_columns) {
  auto* address = new FXMatrix(parent, 5, MATRIX_BY_COLUMNS | LAYOUT_FILL_X);
  for (const char* header : {"", "Manufacturer", "Id No", "Ver.", "Media"}) new FXLabel(address, header);
  new FXLabel(address, label);
  fields.manufacturer_field = new FXTextField(address, 11);
  fields.id_field = new FXTextField(address, 9);
  fields.version_field = new FXTextField(address, 3);
  fields.media_field = new FXTextField(address, media_columns);
}

AddressTexts read_address_fields(const AddressFields& fields) {
  return {fields.manufacturer_field->getText().text(), fields.id_field->getText().text(),
          fields.version_field->getText().text(), fields.media_field->getText().text()};
}

// Fills the same four fields that read_address_fields reads.
void show_address_fields(AddressFields& fields, const AddressTexts& texts) {
  fields.manufacturer_field->setText(texts.manufacturer.c_str());
  fields.id_field->setText(texts.id.c_str());
  fields.version_field->setText(texts.version.c_str());
  fields.media_field->setText(texts.media.c_str());
}
