// The seam through which the window shows its message boxes. By default the boxes are the
// system's own where it has them (Windows), else FOX's modal FXMessageBox; tests install an
// answering function instead.
#pragma once

#include <fx.h>
#include <functional>

#include "platform/system_dialogs.h"

struct MessageBoxes {
  // Returns true for OK / Yes. Empty means: show the real modal box.
  std::function<bool(MessageKind kind, const FXString& title, const FXString& text)> answer;
};
