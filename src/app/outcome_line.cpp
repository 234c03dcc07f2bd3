#include "app/outcome_line.h"

#include "app/Kelvaro.h"

namespace {

// Greedy word wrap: each line as many whole words as fit into `width` pixels; a word wider
// than a whole line stands on a line of its own.
std::string wrapped(const std::string& text, int width, const FXFont& font) {
  std::string result, line;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(at, end - at);
    const std::string longer = line.empty() ? word : line + " " + word;
    if (!line.empty() && font.getTextWidth(longer.c_str(), static_cast<FXuint>(longer.size())) > width) {
      result += line + "\n";
      line = word;
    } else {
      line = longer;
    }
    at = end + 1;
  }
  return result + line;
}

}  // namespace

OutcomeLine::OutcomeLine(FXComposite* parent)
    : FXLabel(parent, FXString::null, nullptr, LAYOUT_SIDE_BOTTOM | LAYOUT_FILL_X | JUSTIFY_LEFT | FRAME_SUNKEN) {
  hide();
}

void OutcomeLine::showOutcome(const std::string& text) {
  text_ = text;
  wrapToWidth();
  if (!shown()) show();
  getParent()->recalc();
}

void OutcomeLine::clearOutcome() {
  if (text_.empty()) return;
  text_.clear();
  setText(FXString::null);
  hide();
  getParent()->recalc();
}

void OutcomeLine::layout() {
  wrapToWidth();
  FXLabel::layout();
}

// The text is wrapped to the line's own width once it has one, else to its window's.
void OutcomeLine::wrapToWidth() {
  const int frame = getPadLeft() + getPadRight() + 2 * getBorderWidth();
  const int width = (getWidth() > frame + 1 ? getWidth() : getParent()->getWidth()) - frame;
  const FXString text = wrapped(text_, width, *getFont()).c_str();
  if (text != getText()) setText(text);
}

void Kelvaro::showOutcome(const std::string& text) {
  writeToRS232IN((text + "\n").c_str());
  outcome_line->showOutcome(text);
}

void Kelvaro::clearOutcome() { outcome_line->clearOutcome(); }
