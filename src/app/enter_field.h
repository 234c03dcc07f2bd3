// A text field in which Enter presses a button of its form, as a dialog's default button
// would (Enter in the Password field logs in). The field itself keeps no target.
#pragma once

#include <fx.h>

class EnterField : public FXTextField {
 public:
  EnterField(FXComposite* parent, FXint columns, FXSelector selector, FXuint options);
  void pressOnEnter(FXButton* button) { button_ = button; }
  long handle(FXObject* sender, FXSelector selector, void* data) override;

 private:
  FXButton* button_ = nullptr;
};
