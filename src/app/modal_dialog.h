// A dialog box that is modal in the system's sense too: while it runs, its owner takes no input
// at all (FOX only drops the owner's events, and on Windows a click on the owner would bring it
// in front of the dialog), and the owner takes input again before the dialog hides, so that the
// system hands the activation back to the owner rather than to another program.
#pragma once

#include <fx.h>

class ModalDialog : public FXDialogBox {
 public:
  using FXDialogBox::FXDialogBox;
  FXuint execute(FXuint placement = PLACEMENT_CURSOR) override;
  void hide() override;

 private:
  bool owner_input_off_ = false;
  bool owner_took_input_ = true;  // before the dialog turned it off
};
