// TEMPORARY scaffolding: replaced by the real handlers of this folder; delete when done.
#include "app/Kelvaro.h"

void Kelvaro::buildConvertTab(FXComposite*) {}
long Kelvaro::onCmdAes128Decrypt(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdAes128Encrypt(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdCrc16Cnv(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdChkSum(FXObject*, FXSelector, void*) { return 1; }
