/*
 * execute switches the owner's system input off and keeps the state set_window_input reports from
 * before; hide restores that state once per execute, guarded by owner_input_off_.
 */
#include "app/modal_dialog.h"

#include "platform/system_dialogs.h"

FXuint ModalDialog::execute(FXuint placement) {
  create();
  if (getOwner()) {
    owner_took_input_ = set_window_input(reinterpret_cast<void*>(getOwner()->id()), false);
    owner_input_off_ = true;
  }
  return FXDialogBox::execute(placement);
}

void ModalDialog::hide() {
  if (owner_input_off_) {
    set_window_input(reinterpret_cast<void*>(getOwner()->id()), owner_took_input_);
    owner_input_off_ = false;
  }
  FXDialogBox::hide();
}
