// TEMPORARY scaffolding: replaced by the real handlers of this folder; delete when done.
#include "app/Kelvaro.h"

void Kelvaro::buildAutoTestTab(FXComposite*) {}
long Kelvaro::onCmdChkBoxValve(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdChkBoxTime(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdChkBoxREQUD2(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdAutoTest(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdAutoStop(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onAutoTestTimer(FXObject*, FXSelector, void*) { return 1; }
void Kelvaro::atst_ack_0xe5() {}
