// TEMPORARY scaffolding: replaced by the real handlers of this folder; delete when done.
#include "app/Kelvaro.h"

long Kelvaro::onCmdFind(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdClear(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdSelect(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdSendAEStoUSB(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdLogStart(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdLogStop(FXObject*, FXSelector, void*) { return 1; }
bool Kelvaro::chk_board_selected() { return true; }
