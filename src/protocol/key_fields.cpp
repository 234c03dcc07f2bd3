// Key fields that show a key as '*': the key behind the mask, in memory only.
#include "app/Kelvaro.h"
#include "codec/key_text.h"

namespace {
bool is_mask(const std::string& text) { return text == std::string(2 * KEY_SIZE, '*'); }
}  // namespace

void Kelvaro::showKey(FXTextField* field, const std::string& shown, const std::string& key_hex) {
  field->setText(shown.c_str());
  if (is_mask(shown))
    hidden_keys[field] = key_hex;
  else
    hidden_keys.erase(field);
}

std::string Kelvaro::keyText(const FXTextField* field) const {
  const std::string text = field->getText().text();
  const auto hidden = hidden_keys.find(field);
  return is_mask(text) && hidden != hidden_keys.end() ? hidden->second : text;
}
