// Message boxes of the window, all with the application title as caption unless a
// dialog names its own.
#include "app/Kelvaro.h"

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
  return FXMessageBox::question(this, MBOX_OK_CANCEL, title.text(), "%s", text.text()) == MBOX_CLICKED_OK;
}

bool Kelvaro::askYesNo(const FXString& title, const FXString& text) {
  if (message_boxes.answer) return message_boxes.answer(MessageKind::Question, title, text);
  return FXMessageBox::question(this, MBOX_YES_NO, title.text(), "%s", text.text()) == MBOX_CLICKED_YES;
}
