// Text fields sized to the texts they show, measured in their own font once it exists: a
// width in columns of the digit 8 is too narrow for wider letters (a key in upper-case hex,
// "0x08:Heat Cost Allocator") and wastes room beside narrow ones.
#pragma once

#include <fx.h>

#include <string>

// The widest text of `length` characters drawn from `alphabet` in `font`.
std::string widest_text(const FXFont& font, const std::string& alphabet, int length);

// Gives a created field exactly the width that shows `text` whole.
void fit_field_to(FXTextField* field, const std::string& text);
