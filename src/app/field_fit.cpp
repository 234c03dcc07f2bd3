/*
 * Measures texts in a field's font and fixes the field to that width. widest_text builds the
 * worst-case text of a given length from an alphabet, and fit_field_to sets the pixel width that
 * shows a given text whole.
 */
#include "app/field_fit.h"

std::string widest_text(const FXFont& font, const std::string& alphabet, int length) {
  // An empty alphabet yields spaces; when widths are equal, the first character found is kept.
  char widest = alphabet.empty() ? ' ' : alphabet[0];
  for (char c : alphabet)
    if (font.getTextWidth(&c, 1) > font.getTextWidth(&widest, 1)) widest = c;
  return std::string(static_cast<std::size_t>(length), widest);
}

void fit_field_to(FXTextField* field, const std::string& text) {
  constexpr int kCursorRoom = 2;  // the caret after the last character
  const FXFont& font = *field->getFont();
  // The width adds both paddings, two borders, the text and room for the caret; LAYOUT_FIX_WIDTH
  // makes the layout keep it.
  const int width = field->getPadLeft() + field->getPadRight() + 2 * field->getBorderWidth() +
                    font.getTextWidth(text.c_str(), static_cast<FXuint>(text.size())) + kCursorRoom;
  field->setLayoutHints(field->getLayoutHints() | LAYOUT_FIX_WIDTH);
  field->setWidth(width);
  field->recalc();
}
