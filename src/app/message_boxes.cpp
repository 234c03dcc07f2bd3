// Message boxes of the window, all with the application title as caption unless a
// dialog names its own.
#include "app/Kelvaro.h"

namespace {

// FXMessageBox starts on OK; the OK/Cancel questions of this program all destroy data, so
// they start on Cancel: Enter or Escape keeps the data.
void make_cancel_initial(FXWindow* window) {
  for (FXWindow* child = window->getFirst(); child; child = child->getNext()) {
    if (child->isMemberOf(FXMETACLASS(FXButton))) {
      const bool cancel = child->getSelector() == FXMessageBox::ID_CLICKED_CANCEL;
      child->setInitial(cancel);
      child->setDefault(cancel ? TRUE : FALSE);
    }
    make_cancel_initial(child);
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
  make_cancel_initial(&box);
  return box.execute(PLACEMENT_OWNER) == MBOX_CLICKED_OK;
}

bool Kelvaro::askYesNo(const FXString& title, const FXString& text) {
  if (message_boxes.answer) return message_boxes.answer(MessageKind::Question, title, text);
  return FXMessageBox::question(this, MBOX_YES_NO, title.text(), "%s", text.text()) == MBOX_CLICKED_YES;
}
