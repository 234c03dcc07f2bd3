// TEMPORARY scaffolding: replaced by the real handlers of this folder; delete when done.
#include "app/Kelvaro.h"

long Kelvaro::onCmdConnect(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdDisconnect(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdComSearch(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onTimer(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdSelWired(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdSelWireless(FXObject*, FXSelector, void*) { return 1; }
void Kelvaro::COMwrite(const char*, int, const std::vector<int>&) {}
void Kelvaro::comSearchAndPreselect() {}
