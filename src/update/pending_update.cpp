// TEMPORARY scaffolding: replaced by the real handlers of this folder; delete when done.
#include "app/Kelvaro.h"

long Kelvaro::onCmdUpgGetFile(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::upgrade(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onSwUpdateTimer(FXObject*, FXSelector, void*) { return 1; }
