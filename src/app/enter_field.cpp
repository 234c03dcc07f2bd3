/*
 * A text field that can be given a button to press on Enter, main or keypad. It sends SEL_COMMAND
 * with the button's selector to the button's target; all other events go to FXTextField.
 */
#include "app/enter_field.h"

#include <fxkeys.h>

EnterField::EnterField(FXComposite* parent, FXint columns, FXSelector selector, FXuint options)
    : FXTextField(parent, columns, nullptr, selector, options) {}

long EnterField::handle(FXObject* sender, FXSelector selector, void* data) {
  if (FXSELTYPE(selector) == SEL_KEYPRESS && button_ && data) {
    const FXint code = static_cast<const FXEvent*>(data)->code;
    // Enter is consumed even when the button is disabled or has no target. Without a button set,
    // Enter reaches FXTextField.
    if (code == KEY_Return || code == KEY_KP_Enter) {
      if (button_->isEnabled() && button_->getTarget())
        button_->getTarget()->handle(button_, FXSEL(SEL_COMMAND, button_->getSelector()), nullptr);
      return 1;
    }
  }
  return FXTextField::handle(sender, selector, data);
}
