// TEMPORARY scaffolding: replaced by the real handlers of this folder; delete when done.
#include "app/Kelvaro.h"

// Builds nothing, so the page passed in stays empty.
void Kelvaro::buildTxCmdsTab(FXComposite*) {}
// Each of these handlers returns 1 and does nothing else. FOX counts the command as handled, yet
// no frame is built or sent and no field changes. The radio and dongle serial-number handlers, the
// meter commands and the carrier handlers all behave alike here.
long Kelvaro::onCmdTxSND_NKE(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdTxResetApp(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdTxDataReq(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdTxAlarmReq(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdTxAlarmRst(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdTxWatchSet(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdValveCtrl(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdNewAddr(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdDevice(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdBattDays(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdReadOut(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdTxNewWatchSet(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdSetRadioSerialNo(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdSetRadioSerNo_direct(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdGetRadioSerialNo(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdGetRadioSerNo_direct(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdSetDongleSerialNo(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdGetDongleSerialNo(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdSetCarrier(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdClrCarrier(FXObject*, FXSelector, void*) { return 1; }
