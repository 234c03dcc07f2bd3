// Enable and disable the link commands by the chosen application.
#include "app/Kelvaro.h"

namespace {

// Sends the sender ID_ENABLE or ID_DISABLE as a SEL_COMMAND, so each update handler only chooses
// the condition; returning 1 tells FOX the update was handled.
long enable_when(FXObject* sender, bool enabled) {
  sender->handle(nullptr, FXSEL(SEL_COMMAND, enabled ? FXWindow::ID_ENABLE : FXWindow::ID_DISABLE), nullptr);
  return 1;
}

}  // namespace

// The serial link commands (connect, disconnect, COM search) are enabled only while wired_mode is
// 1; any other value disables them.
long Kelvaro::onUpdConnect(FXObject* sender, FXSelector, void*) { return enable_when(sender, wired_mode == 1); }
long Kelvaro::onUpdDisconnect(FXObject* sender, FXSelector, void*) { return enable_when(sender, wired_mode == 1); }
long Kelvaro::onUpdComSearch(FXObject* sender, FXSelector, void*) { return enable_when(sender, wired_mode == 1); }
// These commands are enabled only while wired_mode is 0, so no value of wired_mode enables both
// groups at once, and a value other than 0 or 1 disables both.
long Kelvaro::onUpdFind(FXObject* sender, FXSelector, void*) { return enable_when(sender, wired_mode == 0); }
long Kelvaro::onUpdClear(FXObject* sender, FXSelector, void*) { return enable_when(sender, wired_mode == 0); }
long Kelvaro::onUpdSelect(FXObject* sender, FXSelector, void*) { return enable_when(sender, wired_mode == 0); }
long Kelvaro::onUpdSendAEStoUSB(FXObject* sender, FXSelector, void*) { return enable_when(sender, wired_mode == 0); }
long Kelvaro::onUpdLogStart(FXObject* sender, FXSelector, void*) { return enable_when(sender, wired_mode == 0); }
long Kelvaro::onUpdLogStop(FXObject* sender, FXSelector, void*) { return enable_when(sender, wired_mode == 0); }
