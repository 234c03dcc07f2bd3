// TEMPORARY scaffolding: replaced by the real handlers of this folder; delete when done.
#include "app/Kelvaro.h"

long Kelvaro::onCmdSendAEStoUSB(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdLogStart(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdLogStop(FXObject*, FXSelector, void*) { return 1; }
void Kelvaro::showNoBoardError() {}
