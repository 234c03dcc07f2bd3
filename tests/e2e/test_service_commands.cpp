// Tx cmds against kelvaro-sim on the wired link: meter commands plain and secure, serial
// numbers written and read back, the carrier.
#include <string>

#include "service_sim_fixture.h"

namespace {

class ServiceCommandsOnSimulator : public ServiceOnSimulator {
 protected:
  // Sends a command that the other side acknowledges, and waits for the acknowledgement: the
  // next command goes only then, as from a person at the keyboard.
  void sendAcknowledged(FXSelector id) {
    size_t before = traceCount("Rx: E5");
    command(id);
    ASSERT_TRUE(pumpUntil([&] { return traceCount("Rx: E5") > before; })) << traceText() << sim->log();
  }
  // Reads Meter 1 from the simulated dongle; its slot holds the option board at address 1.
  void readMeter1() {
    command(Kelvaro::ID_METER1_GET);
    ASSERT_TRUE(pumpUntil([this] { return window().meter_tabs[0].key_field->getText().length() == 32; }))
        << traceText();
  }
};

TEST_F(ServiceCommandsOnSimulator, ValveCommandPlainAndSecureReachTheOptionBoard) {
  Kelvaro& w = window();
  w.valve_list->setCurrentItem(0);
  sendAcknowledged(Kelvaro::ID_VALVE_CTRL);
  EXPECT_TRUE(sim->waitForLog("valve := 0")) << sim->log();
  command(Kelvaro::ID_TX_DATA_REQ);
  EXPECT_TRUE(pumpUntil([this] { return traced("Valve:0=Closed, "); })) << traceText();

  readMeter1();
  w.meter_tabs[0].options_field->setText("07");  // secure with the slot KEY
  w.valve_list->setCurrentItem(2);
  sendAcknowledged(Kelvaro::ID_VALVE_CTRL);
  EXPECT_TRUE(traced("Encrypted:\n"));
  EXPECT_TRUE(sim->waitForLog("valve := 2")) << sim->log();
  EXPECT_EQ(sim->log().find("ignored"), std::string::npos) << sim->log();
}

TEST_F(ServiceCommandsOnSimulator, DongleNumbersAreWrittenAndReadBack) {
  Kelvaro& w = window();
  w.dongle_hw_no_field->setText("HW000001");
  w.dongle_serial_no_field->setText("SN000002");
  sendAcknowledged(Kelvaro::ID_SET_DONGLE_SERIAL_NO);
  ASSERT_TRUE(sim->waitForLog("dongle numbers := HW000001 SN000002")) << sim->log();
  command(Kelvaro::ID_GET_DONGLE_SERIAL_NO);
  EXPECT_TRUE(pumpUntil([&] { return w.dongle_tab.version_text_field->getText() == "KDG-1.05-2-HW000001-SN000002"; }))
      << w.dongle_tab.version_text_field->getText().text() << "\n" << traceText();
}

TEST_F(ServiceCommandsOnSimulator, RadioNumbersOfMeter1AndTheCarrier) {
  Kelvaro& w = window();
  readMeter1();
  w.radio_hw_no_field->setText("12345678");
  w.radio_serial_no_field->setText("87654321");
  sendAcknowledged(Kelvaro::ID_SET_RADIO_SERIAL_NO);
  ASSERT_TRUE(sim->waitForLog("radio numbers of meter slot 1 := 12345678 87654321")) << sim->log();
  command(Kelvaro::ID_GET_RADIO_SERIAL_NO);
  EXPECT_TRUE(pumpUntil([this] { return traced("Barc:12345678-87654321, "); })) << traceText();

  sendAcknowledged(Kelvaro::ID_SET_CARRIER);
  EXPECT_TRUE(sim->waitForLog("carrier ON")) << sim->log();
  command(Kelvaro::ID_CLR_CARRIER);
  EXPECT_TRUE(sim->waitForLog("carrier OFF")) << sim->log();
  EXPECT_TRUE(messages.empty());
}

}  // namespace
