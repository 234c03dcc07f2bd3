// The window's job record and "Site report...": what was read and written against kelvaro-sim
// ends up in the report, and no key typed or read is in the record or the report.
#include <gtest/gtest.h>
#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/outcome_line.h"
#include "protocol/survey_tab.h"
#include "cli_process.h"
#include "gui_harness.h"
#include "sim_process.h"

namespace {

// The first key is named for the simulator's dongle. The other three are typed into the dongle and
// meter-slot fields before the writes. At the end of the first test, all four are searched for
// case-insensitively in the job record and both report files, and none may appear in any of them.
constexpr const char* kSimDongleKey = "000102030405060708090A0B0C0D0E0F";
constexpr const char* kNewDongleKey = "0F1E2D3C4B5A69788796A5B4C3D2E1F0";
constexpr const char* kNewIek = "A1B2C3D4E5F60718293A4B5C6D7E8F90";
constexpr const char* kNewKey = "5566778899AABBCCDDEEFF0011223344";

// Adds a simulator process to the harness's GuiTest. The third test starts none and leaves sim
// null.
class WindowSiteReport : public GuiTest {
 protected:
  // Resetting first ends the simulator before GuiTest's own teardown runs. When sim is null, as in
  // the third test, the reset does nothing.
  void TearDown() override {
    sim.reset();
    GuiTest::TearDown();
  }

  std::unique_ptr<SimProcess> sim;
};

// Lower-cases byte by byte. Each char goes through unsigned char because std::tolower has
// undefined behaviour for negative values other than EOF, such as bytes of non-ASCII text. Both
// the file text and the key pass through here, so a key written in either hex case is still found.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Returns the regular files directly inside dir, each prefixed with dir and a slash.
// Subdirectories are not searched. Entries whose d_type is not DT_REG are skipped, and that
// includes DT_UNKNOWN on file systems that do not fill the field. A folder that cannot be opened
// gives an empty list, which the caller's size check then reports.
std::vector<std::string> files_in(const std::string& dir) {
  std::vector<std::string> files;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_type == DT_REG) files.push_back(dir + "/" + e->d_name);
    closedir(d);
  }
  return files;
}

TEST_F(WindowSiteReport, WhatWasReadAndWrittenIsReportedWithKeysOnlyAsFingerprints) {
  // A wired-only simulator with one meter, given as "--meter 1".
  sim = std::make_unique<SimProcess>(SimProcess::wiredOnly(), std::vector<std::string>{"--meter", "1"});
  ASSERT_TRUE(sim->ready()) << sim->log();
  ASSERT_TRUE(connectTo(sim->portsDir())) << traceText();
  Kelvaro& w = window();
  // The order matters for the report checks below. Slot 1 is written and then read again, and the
  // test expects "written, verified" for it. The dongle settings are written with no read after
  // them, and the test expects "written, not verified".
  ASSERT_TRUE(exchange(Kelvaro::ID_DONGLE_GET)) << sim->log();
  ASSERT_TRUE(exchange(Kelvaro::ID_METER1_GET)) << sim->log();
  w.meter_tabs[0].t1_field->setText("600");
  w.meter_tabs[0].iek_field->setText(kNewIek);
  w.meter_tabs[0].key_field->setText(kNewKey);
  ASSERT_TRUE(exchange(Kelvaro::ID_METER1_SET)) << sim->log();
  ASSERT_TRUE(exchange(Kelvaro::ID_METER1_GET)) << sim->log();
  w.dongle_tab.key_field->setText(kNewDongleKey);
  ASSERT_TRUE(exchange(Kelvaro::ID_DONGLE_SET)) << sim->log();

  const std::string report = data_dir + "/hof.html";
  // Answers the window's site-report question without a dialog. The site name has spaces and an
  // ampersand, and it must come back unchanged in the outcome line and the JSON. Returning true
  // lets the report be written.
  w.ask_site_report = [&](std::string& site, std::string& path) {
    site = "Hof 3 & Garten";
    path = report;
    return true;
  };
  command(Kelvaro::ID_SITE_REPORT);
  // The JSON report sits beside the HTML one with the same base name: hof.html gives hof.json.
  EXPECT_EQ(w.outcome_line->outcome(),
            "Site report for Hof 3 & Garten written: " + report + " (to print) and " + data_dir + "/hof.json");

  const nlohmann::json json = nlohmann::json::parse(file_text(data_dir + "/hof.json"));
  EXPECT_EQ(json["site"], "Hof 3 & Garten");
  EXPECT_EQ(json["program"], "kelvaro 2.13");
  ASSERT_EQ(json["dongles"].size(), 1u) << json.dump(1);
  const nlohmann::json& dongle = json["dongles"][0];
  // The dongle id as the simulator's dongle reports it on the first read.
  EXPECT_EQ(dongle["id"], "12345678");
  ASSERT_EQ(dongle["writes"].size(), 2u) << dongle.dump(1);
  EXPECT_EQ(dongle["writes"][0]["target"], "meter slot 1");
  EXPECT_EQ(dongle["writes"][0]["outcome"], "written, verified");
  EXPECT_EQ(dongle["writes"][1]["target"], "dongle settings");
  EXPECT_EQ(dongle["writes"][1]["outcome"], "written, not verified");
  // Index 0 of "slots" is meter slot 1. T1 is the 600 typed before the write, and the state is
  // "read back" because a read followed that write.
  EXPECT_EQ(dongle["slots"][0]["t1"], "600");
  EXPECT_EQ(dongle["slots"][0]["state"], "read back");

  // The record (in the jobs folder) and both report files.
  std::vector<std::string> files = files_in(data_dir + "/jobs");
  // The run must have left exactly one job record. The two report files are then added to the same
  // list, so all three are searched alike.
  ASSERT_EQ(files.size(), 1u);
  files.push_back(report);
  files.push_back(data_dir + "/hof.json");
  for (const std::string& path : files) {
    const std::string text = lower(file_text(path));
    // A key must not appear in any of the three files, whatever its case.
    for (const char* key : {kSimDongleKey, kNewDongleKey, kNewIek, kNewKey})
      EXPECT_EQ(text.find(lower(key)), std::string::npos) << key << " in " << path;
  }
}

// A survey on the Survey tab gives the report the reception of each slot's meter.
TEST_F(WindowSiteReport, TheSurveysReceptionOfTheSlotsMetersIsReported) {
  // Three moving meters sending every 2 s with a fixed seed. Meter 1 is also placed in slot 1, so
  // the survey can hear a meter belonging to that slot.
  sim = std::make_unique<SimProcess>(
      SimProcess::wiredOnly(),
      std::vector<std::string>{"--meter", "1", "--moving-meters", "3", "--moving-interval", "2", "--seed", "3"});
  ASSERT_TRUE(sim->ready()) << sim->log();
  ASSERT_TRUE(connectTo(sim->portsDir())) << traceText();
  Kelvaro& w = window();
  ASSERT_TRUE(exchange(Kelvaro::ID_DONGLE_GET)) << sim->log();
  ASSERT_TRUE(exchange(Kelvaro::ID_METER1_GET)) << sim->log();

  SurveyTab& survey = *w.survey_tab;
  // Surveys every 3 s. The wait below allows up to 60 s for a row with slot 1 to appear before the
  // survey is stopped.
  survey.interval_spinner->setValue(3);
  // Start and stop are sent straight to the tab's handler with no sender, as a button press would.
  survey.handle(nullptr, FXSEL(SEL_COMMAND, SurveyTab::ID_START), nullptr);
  const auto slot_one_heard = [&] {
    const std::vector<SurveyRow>& rows = survey.table().rows();
    return std::any_of(rows.begin(), rows.end(), [](const SurveyRow& row) { return row.slot == 1; });
  };
  ASSERT_TRUE(pumpUntil(slot_one_heard, 60000)) << traceText();
  survey.handle(nullptr, FXSEL(SEL_COMMAND, SurveyTab::ID_STOP), nullptr);

  w.ask_site_report = [&](std::string& site, std::string& path) {
    site = "Cellar";
    path = data_dir + "/cellar.html";
    return true;
  };
  command(Kelvaro::ID_SITE_REPORT);
  // The name comes from the same base name rule as in the first test: cellar.html gives
  // cellar.json.
  const nlohmann::json json = nlohmann::json::parse(file_text(data_dir + "/cellar.json"));
  ASSERT_EQ(json["dongles"].size(), 1u) << json.dump(1);
  const nlohmann::json& slots = json["dongles"][0]["slots"];
  EXPECT_EQ(slots[0]["reception"]["heard"], true) << slots.dump(1);
  // The reception text must carry a median in dBm over the heard telegrams; its exact numbers
  // depend on the run.
  EXPECT_NE(slots[0]["reception"]["text"].get<std::string>().find("dBm median of"), std::string::npos) << slots.dump(1);
}

// No simulator is started, because writing a report needs no exchange. The folder in the path does
// not exist, so the HTML file cannot be created. The outcome line must begin with the path and the
// system's error text; rfind at position 0 tests only that prefix. The site name is left empty.
TEST_F(WindowSiteReport, AReportThatCannotBeWrittenSaysWhyOnTheOutcomeLine) {
  Kelvaro& w = window();
  w.ask_site_report = [&](std::string& site, std::string& path) {
    site.clear();
    path = data_dir + "/no-such-folder/site.html";
    return true;
  };
  command(Kelvaro::ID_SITE_REPORT);
  EXPECT_EQ(w.outcome_line->outcome().rfind("Site report not written: " + data_dir +
                                                "/no-such-folder/site.html: cannot be written: No such file or directory",
                                            0),
            0u)
      << w.outcome_line->outcome();
}

}  // namespace
