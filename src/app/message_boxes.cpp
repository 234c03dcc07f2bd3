// Message boxes of the window, all with the application title as caption unless a
// dialog names its own, and the line that shows the outcome of the latest action.
#include "app/Kelvaro.h"
#include "app/outcome_line.h"

namespace {

// FXMessageBox starts on OK; the OK/Cancel questions of this program all destroy data, so
// they start on Cancel: it holds the keyboard focus and is the default, so Space, Enter and
// Escape all keep the data.
void start_on_cancel(FXWindow* window) {
  for (FXWindow* child = window->getFirst(); child; child = child->getNext()) {
    if (child->isMemberOf(FXMETACLASS(FXButton))) {
      const bool cancel = child->getSelector() == FXMessageBox::ID_CLICKED_CANCEL;
      child->setInitial(cancel);
      child->setDefault(cancel ? TRUE : FALSE);
      if (cancel) child->setFocus();
    }
    start_on_cancel(child);
  }
}

}  // namespace

void Kelvaro::showError(const FXString& title, const FXString& text) {
  if (message_boxes.answer) {
    message_boxes.answer(MessageKind::Error, title, text);
    return;
  }
  FXMessageBox::error(this, MBOX_OK, title.text(), "%s", text.text());
}

void Kelvaro::showInfo(const FXString& title, const FXString& text) {
  if (message_boxes.answer) {
    message_boxes.answer(MessageKind::Information, title, text);
    return;
  }
  FXMessageBox::information(this, MBOX_OK, title.text(), "%s", text.text());
}

bool Kelvaro::askOkCancel(const FXString& title, const FXString& text) {
  if (message_boxes.answer) return message_boxes.answer(MessageKind::OkCancel, title, text);
  FXMessageBox box(this, title, text, nullptr, MBOX_OK_CANCEL | DECOR_TITLE | DECOR_BORDER);
  start_on_cancel(&box);
  return box.execute(PLACEMENT_OWNER) == MBOX_CLICKED_OK;
}

void Kelvaro::showOutcome(const std::string& text) {
  writeToRS232IN((text + "\n").c_str());
  outcome_line->showOutcome(text);
}

void Kelvaro::clearOutcome() { outcome_line->clearOutcome(); }
