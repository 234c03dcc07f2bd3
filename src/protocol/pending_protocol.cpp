// TEMPORARY scaffolding: replaced by the real handlers of this folder; delete when done.
#include "app/Kelvaro.h"

void Kelvaro::buildMeterTab(FXComposite*, int) {}
void Kelvaro::buildRealtimeGroup(FXComposite*) {}
void Kelvaro::buildEepromTab(FXComposite*) {}
long Kelvaro::onCmdMOption1(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdMOption2(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdMOption3(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdMOption4(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdMeter1Get(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdMeter2Get(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdMeter3Get(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdMeter4Get(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdMeter1Set(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdMeter2Set(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdMeter3Set(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdMeter4Set(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdMeter1Del(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdMeter2Del(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdMeter3Del(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdMeter4Del(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdChkBoxOption0Meter1(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdChkBoxOption0Meter2(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdChkBoxOption0Meter3(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdChkBoxOption0Meter4(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdChkBoxOption1Meter1(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdChkBoxOption1Meter2(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdChkBoxOption1Meter3(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdChkBoxOption1Meter4(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdChkBoxOption2Meter1(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdChkBoxOption2Meter2(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdChkBoxOption2Meter3(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdChkBoxOption2Meter4(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdChkBoxOption3Meter1(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdChkBoxOption3Meter2(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdChkBoxOption3Meter3(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdChkBoxOption3Meter4(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdChkBoxOption4Meter1(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdChkBoxOption4Meter2(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdChkBoxOption4Meter3(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdChkBoxOption4Meter4(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdChkBoxOption5Meter1(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdChkBoxOption5Meter2(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdChkBoxOption5Meter3(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdChkBoxOption5Meter4(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdChkBoxOption6Meter1(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdChkBoxOption6Meter2(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdChkBoxOption6Meter3(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdChkBoxOption6Meter4(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdChkBoxOption7Meter1(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdChkBoxOption7Meter2(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdChkBoxOption7Meter3(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdChkBoxOption7Meter4(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdEEPROMGet(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdEEPROMClear(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdStats(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdCnvHydrometer(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdTransfer0(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdTransfer1(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdTransfer2(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdTransfer3(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdTransfer4(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdTransfer5(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdTransfer6(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdTransfer7(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdTransfer8(FXObject*, FXSelector, void*) { return 1; }
long Kelvaro::onCmdTransfer9(FXObject*, FXSelector, void*) { return 1; }
bool Kelvaro::handleReceivedMBUSmessage() { return false; }
void Kelvaro::get_meter_data(int) {}
void Kelvaro::set_meter_data(int) {}
void Kelvaro::del_meter_data(int) {}
void Kelvaro::set_option(int) {}
void Kelvaro::set_option_from_chkbox(int, uint8_t) {}
void Kelvaro::handleMeter(const uint8_t*, int, int) {}
uint8_t Kelvaro::meterSlotAddress(int) { return 0; }
void Kelvaro::handleEEPROM(const uint8_t*, int) {}
void Kelvaro::transfer_meter_data(int) {}
void Kelvaro::handleStats(const uint8_t*, int) {}
