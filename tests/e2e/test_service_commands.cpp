// Tx cmds against kelvaro-sim on the wired link: meter commands plain and secure, serial
// numbers written and read back, the carrier.
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "gui_harness.h"
#include "sim_process.h"

namespace {

class ServiceCommandsOnSimulator : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    SimProcess::Config config;
    config.stick = false;
    sim = std::make_unique<SimProcess>(config, std::vector<std::string>{"--meter", "1"});
    ASSERT_TRUE(sim->ready()) << sim->log();
    setenv("KELVARO_PORTS_DIR", sim->portsDir().c_str(), 1);
    writeConfig("COM  7;\n@qzr_40293517;\n");
    command(Kelvaro::ID_CONNECT);
    ASSERT_EQ(window().com_connected, 1) << traceText();
  }
  void TearDown() override {
    sim.reset();
    GuiTest::TearDown();
  }

  bool pumpUntil(const std::function<bool()>& done, int timeout_ms = 3000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      pump(10);
    }
    return true;
  }
  bool traced(const std::string& text) { return traceText().find(text) != std::string::npos; }
  size_t acks() {
    std::string trace = traceText();
    size_t n = 0;
    for (size_t at = trace.find("Rx: E5"); at != std::string::npos; at = trace.find("Rx: E5", at + 1)) ++n;
    return n;
  }
  // Sends a command that the other side acknowledges, and waits for the acknowledgement: the
  // next command goes only then, as from a person at the keyboard.
  void sendAcknowledged(FXSelector id) {
    size_t before = acks();
    command(id);
    ASSERT_TRUE(pumpUntil([&] { return acks() > before; })) << traceText() << sim->log();
  }
  // Reads Meter 1 from the simulated dongle; its slot holds the option board at address 1.
  void readMeter1() {
    command(Kelvaro::ID_METER1_GET);
    ASSERT_TRUE(pumpUntil([this] { return window().meter_tabs[0].key_field->getText().length() == 32; }))
        << traceText();
  }

  std::unique_ptr<SimProcess> sim;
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
