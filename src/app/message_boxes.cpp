// Message boxes of the window, all with the application title as caption unless a
// dialog names its own, and the line that shows the outcome of the latest action.
#include <optional>

#include "app/Kelvaro.h"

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

// The answer of a test's answering function or of the system's own box (Windows); none when
// FOX's box is to be shown.
std::optional<bool> answered_elsewhere(Kelvaro& w, MessageKind kind, const FXString& title, const FXString& text) {
  if (w.message_boxes.answer) return w.message_boxes.answer(kind, title, text);
  return system_message_box(reinterpret_cast<void*>(w.id()), title.text(), text.text(), kind);
}

}  // namespace

void Kelvaro::showError(const FXString& title, const FXString& text) {
  if (answered_elsewhere(*this, MessageKind::Error, title, text)) return;
  FXMessageBox::error(this, MBOX_OK, title.text(), "%s", text.text());
}

void Kelvaro::showWarning(const FXString& title, const FXString& text) {
  if (answered_elsewhere(*this, MessageKind::Warning, title, text)) return;
  FXMessageBox::warning(this, MBOX_OK, title.text(), "%s", text.text());
}

void Kelvaro::showInfo(const FXString& title, const FXString& text) {
  if (answered_elsewhere(*this, MessageKind::Information, title, text)) return;
  FXMessageBox::information(this, MBOX_OK, title.text(), "%s", text.text());
}

bool Kelvaro::askOkCancel(const FXString& title, const FXString& text) {
  if (const auto ok = answered_elsewhere(*this, MessageKind::OkCancel, title, text)) return *ok;
  FXMessageBox box(this, title, text, nullptr, MBOX_OK_CANCEL | DECOR_TITLE | DECOR_BORDER);
  start_on_cancel(&box);
  return box.execute(PLACEMENT_OWNER) == MBOX_CLICKED_OK;
}
