// The dialog form of the stick's error messages.
#include "app/stick_dialog.h"

#include "app/Kelvaro.h"
#include "app/modal_dialog.h"

void show_stick_dialog(Kelvaro& w, const FXString& title, const FXString& headline, const FXString& explanation) {
  // With the answer hook set, the message goes to it as an Error, with headline and explanation on
  // two lines, and no dialog is built.
  if (w.message_boxes.answer) {
    w.message_boxes.answer(MessageKind::Error, title, headline + "\n" + explanation);
    return;
  }
  // The widgets made with new below are children of the dialog, which destroys them when it leaves
  // scope at the end of this function.
  ModalDialog dialog(&w, title, DECOR_TITLE | DECOR_BORDER);
  auto* contents = new FXHorizontalFrame(&dialog, LAYOUT_FILL_X | LAYOUT_FILL_Y);
  new FXLabel(contents, FXString::null, w.getIcon(), ICON_BEFORE_TEXT | LAYOUT_CENTER_Y);
  auto* right = new FXVerticalFrame(contents, LAYOUT_FILL_X | LAYOUT_FILL_Y);
  new FXLabel(right, headline, nullptr, JUSTIFY_LEFT);
  new FXHorizontalSeparator(right, SEPARATOR_GROOVE | LAYOUT_FILL_X);
  new FXLabel(right, explanation, nullptr, JUSTIFY_LEFT);
  auto* ok = new FXButton(right, "&OK", nullptr, &dialog, FXDialogBox::ID_ACCEPT,
                          BUTTON_DEFAULT | BUTTON_INITIAL | FRAME_RAISED | FRAME_THICK | LAYOUT_RIGHT);
  // OK holds the focus and is the default button, so Enter closes the dialog; execute returns only
  // then.
  ok->setFocus();
  dialog.execute(PLACEMENT_OWNER);
}
