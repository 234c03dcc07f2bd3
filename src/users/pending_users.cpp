// TEMPORARY scaffolding: replaced by the real handlers of this folder; delete when done.
#include "app/Kelvaro.h"

long Kelvaro::onCmdNewDataLogin(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdSelLogin(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdRemoveLogin(FXObject*, FXSelector, void*) { return 1; }
