// A whole configuration session over the wired link against kelvaro-sim: read the dongle
// and its four meter slots, switch encryption on with a new key, change and write back every
// slot encrypted, and read it all back from a restarted simulator. Outside service mode no
// key may appear in the trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "gui_harness.h"
#include "sim_process.h"

namespace {

constexpr const char* kStartKey = "000102030405060708090A0B0C0D0E0F";
constexpr const char* kNewKey = "5A17C3E09B4D6F2813A7E5C90D3B6F41";
constexpr const char* kMeterIek = "C1C2C3C4C5C6C7C8C9CACBCCCDCECFD0";
constexpr const char* kMeterKey = "7E6D5C4B3A29180F7E6D5C4B3A291801";
constexpr const char* kSimMeterKey = "00112233445566778899AABBCCDDEEFF";

class ProtocolSession : public GuiTest {
 protected:
  void TearDown() override {
    sim.reset();
    GuiTest::TearDown();
  }

  void startAndConnect(std::vector<std::string> extra_args = {}) {
    SimProcess::Config config;
    config.stick = false;
    config.state_file = true;
    extra_args.insert(extra_args.end(), {"--meter", "1", "2", "3", "4"});
    sim = std::make_unique<SimProcess>(config, extra_args);
    ASSERT_TRUE(sim->ready()) << sim->log();
    ASSERT_TRUE(connectTo(sim->portsDir())) << traceText();
  }

  // Outside service mode a key read back is hidden: every encrypted command needs it typed.
  void typeDongleKey(const char* key) { window().dongle_tab.key_field->setText(key); }

  std::string text(FXTextField* field) { return field->getText().text(); }

  std::unique_ptr<SimProcess> sim;
};

// The key's hex text in every form a dump could show it: upper or lower case, with blanks.
std::vector<std::string> forms_of(const std::string& key) {
  std::string spaced, lower;
  for (size_t i = 0; i < key.size(); i += 2) spaced += (i ? " " : "") + key.substr(i, 2);
  std::vector<std::string> forms = {key, spaced};
  for (std::string form : {key, spaced}) {
    std::transform(form.begin(), form.end(), form.begin(), [](unsigned char c) { return std::tolower(c); });
    forms.push_back(form);
  }
  return forms;
}

TEST_F(ProtocolSession, ConfigureEverythingEncryptedAndReadItBackAfterARestart) {
  startAndConnect();
  Kelvaro& w = window();
  DongleTab& dongle = w.dongle_tab;

  // Read the dongle as it starts: plain, encryption off.
  ASSERT_TRUE(exchange(Kelvaro::ID_DONGLE_GET)) << sim->log();
  EXPECT_EQ(text(dongle.manufacturer_field), "0x2ed2:KVR");
  EXPECT_EQ(text(dongle.id_field), "12345678");
  EXPECT_EQ(text(dongle.options_field), "03");
  EXPECT_EQ(text(dongle.key_field), std::string(32, '*'));

  // A new identity and key, written plain; then encryption on, written under the new key.
  dongle.id_field->setText("87654321");
  typeDongleKey(kNewKey);
  ASSERT_TRUE(exchange(Kelvaro::ID_DONGLE_SET)) << sim->log();
  dongle.option_boxes[2]->setCheck(TRUE);
  command(Kelvaro::ID_CHK_DONGLE_OPTION0 + 2);
  ASSERT_EQ(text(dongle.options_field), "07");
  ASSERT_TRUE(exchange(Kelvaro::ID_DONGLE_SET)) << sim->log();

  ASSERT_TRUE(exchange(Kelvaro::ID_DONGLE_GET)) << sim->log();
  EXPECT_NE(traceText().find("Encrypted:\n"), std::string::npos);
  EXPECT_NE(traceText().find("Decrypted:\n"), std::string::npos);
  EXPECT_EQ(text(dongle.options_field), "07");
  EXPECT_EQ(text(dongle.id_field), "87654321");
  EXPECT_EQ(text(dongle.key_field), std::string(32, '*'));

  // Every slot: read, change, write back encrypted.
  for (int slot = 0; slot < 4; ++slot) {
    MeterTab& tab = w.meter_tabs[slot];
    typeDongleKey(kNewKey);
    ASSERT_TRUE(exchange(Kelvaro::ID_METER1_GET + slot)) << "slot " << slot << "\n" << sim->log();
    EXPECT_EQ(text(tab.address_field), std::to_string(slot + 1));
    EXPECT_EQ(text(tab.options_field), "0f");
    EXPECT_EQ(text(tab.key_field), std::string(32, '*'));
    tab.t1_field->setText(std::to_string(600 + slot).c_str());
    tab.id_field->setText(("2200000" + std::to_string(slot)).c_str());
    tab.iek_field->setText(kMeterIek);
    tab.key_field->setText(kMeterKey);
    typeDongleKey(kNewKey);
    ASSERT_TRUE(exchange(Kelvaro::ID_METER1_SET + slot)) << "slot " << slot << "\n" << sim->log();
  }
  EXPECT_TRUE(messages.empty()) << messages.front().text;

  // A restarted simulator keeps what was written.
  command(Kelvaro::ID_DISCONNECT);
  ASSERT_TRUE(sim->restart()) << sim->log();
  command(Kelvaro::ID_CONNECT);
  ASSERT_EQ(w.com_connected, 1);
  for (FXTextField* field : {dongle.id_field, dongle.manufacturer_field}) field->setText("");
  typeDongleKey(kNewKey);
  ASSERT_TRUE(exchange(Kelvaro::ID_DONGLE_GET)) << sim->log();
  EXPECT_EQ(text(dongle.id_field), "87654321");
  EXPECT_EQ(text(dongle.options_field), "07");
  EXPECT_TRUE(dongle.option_boxes[2]->getCheck());
  for (int slot = 0; slot < 4; ++slot) {
    MeterTab& tab = w.meter_tabs[slot];
    typeDongleKey(kNewKey);
    ASSERT_TRUE(exchange(Kelvaro::ID_METER1_GET + slot)) << "slot " << slot << "\n" << sim->log();
    EXPECT_EQ(text(tab.t1_field), std::to_string(600 + slot));
    EXPECT_EQ(text(tab.id_field), "2200000" + std::to_string(slot));
    EXPECT_EQ(text(tab.key_field), std::string(32, '*'));
  }
  EXPECT_TRUE(messages.empty()) << messages.front().text;

  // No key went to the trace in any form.
  const std::string trace = traceText();
  for (const char* key : {kStartKey, kNewKey, kMeterIek, kMeterKey, kSimMeterKey})
    for (const std::string& form : forms_of(key)) EXPECT_EQ(trace.find(form), std::string::npos) << form;
}

// Outside service mode a key read back shows as '*'; the program keeps it in memory, so
// encrypted commands and their replies after it work without retyping, and the trace still
// holds no key.
TEST_F(ProtocolSession, KeysShownAsStarsServeTheCommandsAfterThem) {
  startAndConnect();
  Kelvaro& w = window();
  DongleTab& dongle = w.dongle_tab;
  ASSERT_TRUE(exchange(Kelvaro::ID_DONGLE_GET)) << sim->log();
  ASSERT_EQ(text(dongle.key_field), std::string(32, '*'));

  dongle.option_boxes[2]->setCheck(TRUE);  // encryption on, under the key the dongle has
  command(Kelvaro::ID_CHK_DONGLE_OPTION0 + 2);
  ASSERT_TRUE(exchange(Kelvaro::ID_DONGLE_SET)) << sim->log();
  ASSERT_TRUE(exchange(Kelvaro::ID_DONGLE_GET)) << sim->log();
  EXPECT_NE(traceText().find("Decrypted:\n"), std::string::npos);
  EXPECT_EQ(text(dongle.options_field), "07");
  EXPECT_EQ(text(dongle.key_field), std::string(32, '*'));

  MeterTab& meter = w.meter_tabs[0];
  ASSERT_TRUE(exchange(Kelvaro::ID_METER1_GET)) << sim->log();
  ASSERT_EQ(text(meter.key_field), std::string(32, '*'));
  meter.t1_field->setText("720");
  ASSERT_TRUE(exchange(Kelvaro::ID_METER1_SET)) << sim->log();
  meter.t1_field->setText("");
  ASSERT_TRUE(exchange(Kelvaro::ID_METER1_GET)) << sim->log();
  EXPECT_EQ(text(meter.t1_field), "720");
  EXPECT_TRUE(messages.empty()) << messages.front().text;

  // Typing over the stars replaces the key kept in memory: a wrong key gets no answer.
  dongle.key_field->setText(kNewKey);
  EXPECT_FALSE(exchange(Kelvaro::ID_DONGLE_GET));

  const std::string trace = traceText();
  for (const char* key : {kStartKey, kSimMeterKey})
    for (const std::string& form : forms_of(key)) EXPECT_EQ(trace.find(form), std::string::npos) << form;
}

TEST_F(ProtocolSession, MaskedKeysAreWrittenBackUnchanged) {
  startAndConnect({"--mask-keys"});
  Kelvaro& w = window();
  ASSERT_TRUE(exchange(Kelvaro::ID_DONGLE_GET)) << sim->log();
  const std::string crc_text = text(w.dongle_tab.key_field);
  ASSERT_EQ(crc_text.substr(0, 17), "Crc16 for AES: 0x");
  ASSERT_TRUE(exchange(Kelvaro::ID_METER1_GET)) << sim->log();
  const std::string key_crc = text(w.meter_tabs[0].key_field);
  ASSERT_EQ(key_crc.substr(0, 17), "Crc16 for key: 0x");

  // Plain Sets carry sixteen 0x2A for each key: the dongle keeps its keys.
  w.dongle_tab.id_field->setText("11223344");
  ASSERT_TRUE(exchange(Kelvaro::ID_DONGLE_SET)) << sim->log();
  w.meter_tabs[0].t1_field->setText("450");
  ASSERT_TRUE(exchange(Kelvaro::ID_METER1_SET)) << sim->log();
  EXPECT_TRUE(messages.empty());

  ASSERT_TRUE(exchange(Kelvaro::ID_DONGLE_GET)) << sim->log();
  EXPECT_EQ(text(w.dongle_tab.id_field), "11223344");
  EXPECT_EQ(text(w.dongle_tab.key_field), crc_text);
  ASSERT_TRUE(exchange(Kelvaro::ID_METER1_GET)) << sim->log();
  EXPECT_EQ(text(w.meter_tabs[0].t1_field), "450");
  EXPECT_EQ(text(w.meter_tabs[0].key_field), key_crc);
  for (const char* key : {kStartKey, kSimMeterKey})
    for (const std::string& form : forms_of(key)) EXPECT_EQ(traceText().find(form), std::string::npos) << form;
}

}  // namespace
