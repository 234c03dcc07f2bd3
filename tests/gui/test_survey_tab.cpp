// The Survey tab driven against kelvaro-sim: polls of Get Statistics at the interval, the table
// and its sorting, the plot of the selected meters, Transfer to with a listed key, importing
// keys, exporting CSV, and the survey beside the window's other commands.
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/outcome_line.h"
#include "app/survey_plot.h"
#include "gui_harness.h"
#include "protocol_frames.h"
#include "platform/settings.h"
#include "protocol/survey_tab.h"
#include "sim_process.h"

namespace {

// Drives the Survey tab against a simulator process. The fixture connects the window, replaces the
// tab's clock with the fixture's now so the test sets poll times, and fires the poll timer by hand
// instead of waiting for it. pollOnce and pollAfter advance until the table counts one more poll
// or more telegrams. The checks then read the shown rows, plot series, sort arrows, and files
// written by import or export. Other fixtures check how a due poll yields to another command's
// pending reply, to a closed port and to a firmware download, and how an imported key reaches a
// Meter tab in normal and service mode.
constexpr const char* kHydKey = "00112233445566778899AABBCCDDEEFF";

class SurveyTabTest : public GuiTest {
 protected:
  // A window connected to the simulator on COM 7, the survey on a clock of its own.
  void connect(const std::string& config = "COM  7;\n") {
    sim = std::make_unique<SimProcess>(SimProcess::wiredOnly(), std::vector<std::string>{});
    ASSERT_TRUE(sim->ready()) << sim->log();
    ASSERT_TRUE(connectTo(sim->portsDir(), config)) << traceText();
    // Every later poll reads its time from now, which the tests advance themselves.
    tab().clock = [this] { return now; };
  }
  SurveyTab& tab() { return *window().survey_tab; }
  // What the poll timer does when its interval has passed; waits for the reply to count.
  void pollOnce() {
    const int polls = tab().table().polls();
    tab().handle(app(), FXSEL(SEL_TIMEOUT, SurveyTab::ID_POLL_TIMER), nullptr);
    // Waits until the table's poll count rises by exactly one, and reports the trace if it never
    // does.
    ASSERT_TRUE(pumpUntil([&] { return tab().table().polls() == polls + 1; })) << traceText();
  }
  // Polls until the dongle's list holds telegrams not counted yet (the simulated meters send
  // on the simulator's clock, which may not have moved since the last poll).
  void pollAfter(int seconds) {
    now += seconds;
    const int telegrams = tab().table().telegrams();
    // Tries at most 200 polls, and returns at once if a poll's own wait failed.
    for (int tries = 0; tries < 200 && tab().table().telegrams() == telegrams; ++tries) ASSERT_NO_FATAL_FAILURE(pollOnce());
    ASSERT_GT(tab().table().telegrams(), telegrams);
  }
  void start() {
    tab().handle(nullptr, FXSEL(SEL_COMMAND, SurveyTab::ID_START), nullptr);
    // Start polls at once, so the first poll is counted before the interval timer first fires.
    ASSERT_TRUE(pumpUntil([&] { return tab().table().polls() == 1; })) << traceText();
  }
  int rowOf(const std::string& id) {
    for (size_t n = 0; n < tab().shownRows().size(); ++n)
      if (tab().table_list->getItemText(static_cast<FXint>(n)).section('\t', 1) == id.c_str()) return static_cast<int>(n);
    return -1;
  }
  std::string writeFile(const std::string& name, const std::string& text) {
    const std::string path = data_dir + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    // The file is made readable by its owner only, so an import meets a private list unless a test
    // widens the permissions.
    chmod(path.c_str(), 0600);
    return path;
  }
  size_t statisticsRequests() {
    size_t n = 0;
    const std::string log = sim->log();
    // Counts every occurrence of the word in the simulator's log. The tests compare counts before
    // and after, so only the change matters.
    for (size_t at = log.find("statistics"); at != std::string::npos; at = log.find("statistics", at + 1)) ++n;
    return n;
  }

  std::unique_ptr<SimProcess> sim;
  // Starting clock value, from which plot seconds are measured, as the first test checks.
  std::time_t now = 1800000000;
};

TEST_F(SurveyTabTest, PollsAtTheIntervalAndPlotsTheSelectedMeters) {
  connect();
  EXPECT_EQ(tab().interval_spinner->getValue(), SurveyTab::kDefaultIntervalS);
  start();
  EXPECT_TRUE(tab().running());
  ASSERT_TRUE(app()->hasTimeout(&tab(), SurveyTab::ID_POLL_TIMER));
  // The first timed poll is due within 10 s and no sooner than 8 s after Start.
  EXPECT_LE(app()->remainingTimeout(&tab(), SurveyTab::ID_POLL_TIMER), 10000u);
  EXPECT_GT(app()->remainingTimeout(&tab(), SurveyTab::ID_POLL_TIMER), 8000u);
  pollAfter(10);
  pollAfter(10);

  const std::vector<SurveyRow>& rows = tab().shownRows();
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(tab().table_list->getNumItems(), 10);
  for (size_t n = 1; n < rows.size(); ++n) EXPECT_GE(rows[n - 1].rssi_median, rows[n].rssi_median) << "strongest first";
  // The realtime rows of the Main tab keep showing the last reply.
  EXPECT_EQ(window().realtime_rows[0].id_field->getText(), "12345678");

  tab().table_list->selectItem(0, TRUE);
  tab().table_list->selectItem(2, TRUE);
  const std::vector<PlotSeries>& series = tab().plot->series();
  ASSERT_EQ(series.size(), 2u);
  ASSERT_FALSE(series[0].samples.empty());
  for (size_t n = 1; n < series[0].samples.size(); ++n)
    EXPECT_LT(series[0].samples[n - 1].seconds, series[0].samples[n].seconds) << "one sample a poll that heard it";
  // Plot seconds count from 1800000000, the fixture's starting now, and the newest sample matches
  // the row's last sighting and last RSSI.
  EXPECT_EQ(series[0].samples.back().seconds, rows[0].last_seen - 1800000000);
  EXPECT_EQ(series[0].samples.back().rssi, rows[0].rssi_last);
  EXPECT_NE(series[0].label.find(tab().table_list->getItemText(0).section('\t', 1).text()), std::string::npos);

  tab().handle(nullptr, FXSEL(SEL_COMMAND, SurveyTab::ID_STOP), nullptr);
  EXPECT_FALSE(tab().running());
  // Stopping also removes the pending poll timer.
  EXPECT_FALSE(app()->hasTimeout(&tab(), SurveyTab::ID_POLL_TIMER));
}

TEST_F(SurveyTabTest, AHeaderClickSortsByItsColumnAndASecondTurnsTheOrder) {
  connect();
  start();
  auto ids = [&] {
    std::vector<std::string> shown;
    for (FXint n = 0; n < tab().table_list->getNumItems(); ++n)
      shown.push_back(tab().table_list->getItemText(n).section('\t', 1).text());
    return shown;
  };
  FXHeader* header = tab().table_list->getHeader();
  header->handle(header, FXSEL(SEL_COMMAND, 0), nullptr);  // nothing: the header's own message
  // Sorting is driven by ID_HEADER sent to the tab with the column index as data. Column 1 is the
  // id column.
  tab().handle(header, FXSEL(SEL_COMMAND, SurveyTab::ID_HEADER), reinterpret_cast<void*>(FXival{1}));  // "Id No"
  std::vector<std::string> ascending = ids();
  EXPECT_TRUE(std::is_sorted(ascending.begin(), ascending.end())) << ascending.front();
  // Column 1's arrow is TRUE after the first click and FALSE after the second, matching ascending
  // and then descending order.
  EXPECT_EQ(header->getArrowDir(1), TRUE);
  tab().handle(header, FXSEL(SEL_COMMAND, SurveyTab::ID_HEADER), reinterpret_cast<void*>(FXival{1}));
  std::vector<std::string> descending = ids();
  EXPECT_TRUE(std::is_sorted(descending.rbegin(), descending.rend()));
  EXPECT_EQ(header->getArrowDir(1), FALSE);
}

// A poll that falls due while another command awaits its reply waits, so that reply comes
// to its command; the survey goes on after it.
TEST_F(SurveyTabTest, OtherCommandsStayUsableWhileASurveyRuns) {
  connect();
  start();
  command(Kelvaro::ID_DONGLE_GET);
  // A reply for Get Dongle is now awaited, so the survey must hold back its own request.
  ASSERT_NE(window().pending_reply, 0);
  const size_t requests = statisticsRequests();
  now += 10;
  tab().handle(app(), FXSEL(SEL_TIMEOUT, SurveyTab::ID_POLL_TIMER), nullptr);
  // The due poll is put off and retried within a second instead of waiting a full interval.
  EXPECT_LE(app()->remainingTimeout(&tab(), SurveyTab::ID_POLL_TIMER), 1000u);
  ASSERT_TRUE(pumpUntil([&] { return !window().dongle_tab.id_field->getText().empty(); })) << traceText();
  // No statistics request reached the simulator while Get Dongle awaited its reply.
  EXPECT_EQ(statisticsRequests(), requests);
  pollOnce();
  EXPECT_TRUE(tab().running());
}

TEST_F(SurveyTabTest, StopsAndSaysWhyWhenThePortIsClosed) {
  connect();
  start();
  command(Kelvaro::ID_DISCONNECT);
  // The timer finds the port closed and stops the survey, giving the reason in the state label and
  // the trace.
  tab().handle(app(), FXSEL(SEL_TIMEOUT, SurveyTab::ID_POLL_TIMER), nullptr);
  EXPECT_FALSE(tab().running());
  EXPECT_EQ(tab().state_label->getText(), "Survey stopped: the COM port is not connected");
  EXPECT_NE(traceText().find("Survey stopped: the COM port is not connected"), std::string::npos);
}

TEST_F(SurveyTabTest, StartWithoutAnOpenPortSaysSoAndDoesNotRun) {
  // No connect() here, so the port is closed and Start shows a message while the tab stays
  // stopped.
  tab().handle(nullptr, FXSEL(SEL_COMMAND, SurveyTab::ID_START), nullptr);
  EXPECT_FALSE(tab().running());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].text.find("Serial NOT connected"), std::string::npos);
}

TEST_F(SurveyTabTest, GetStatisticsOnTheMainTabFeedsTheSurvey) {
  connect();
  command(Kelvaro::ID_STATS);
  // A Get Statistics from the Main tab counts as a survey poll and fills the table even though the
  // survey was never started.
  ASSERT_TRUE(pumpUntil([&] { return tab().table().polls() == 1; })) << traceText();
  EXPECT_EQ(tab().table_list->getNumItems(), 10);
  EXPECT_FALSE(tab().running());
}

// The key goes into the Meter tab as the window shows keys read from a dongle: behind '*'
// outside service mode, in clear in service mode; the key column only says it is listed.
class SurveyTransferTest : public SurveyTabTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SurveyTransferTest, FillsTheMeterTabWithTheListedKey) {
  const bool service = GetParam();
  // Service mode is entered by adding the access code line to the config.
  connect(service ? "COM  7;\n" + settings::service_access_code() + "\n" : "COM  7;\n");
  ASSERT_EQ(window().service_mode, service ? 1 : 0);
  ASSERT_TRUE(tab().importKeysFrom(writeFile("keys.csv", std::string("HYD;12345678;") + kHydKey + "\n")));
  start();
  const int row = rowOf("12345678");
  ASSERT_GE(row, 0);
  // Column 10 only marks the key as listed. The unlisted meter 00112233 shows nothing there, and
  // the key text appears nowhere in the row.
  EXPECT_EQ(tab().table_list->getItemText(row).section('\t', 10), "in list");
  EXPECT_EQ(tab().table_list->getItemText(rowOf("00112233")).section('\t', 10), "");
  EXPECT_EQ(tab().table_list->getItemText(row).find(kHydKey), -1);

  tab().table_list->setCurrentItem(row);
  tab().meter_list->setCurrentItem(1);
  tab().handle(nullptr, FXSEL(SEL_COMMAND, SurveyTab::ID_TRANSFER), nullptr);
  // Column 11 shows the slot counted from 1, so meter_list item 1 (meter_tabs[1]) reads 2.
  EXPECT_EQ(tab().table_list->getItemText(rowOf("12345678")).section('\t', 11), "2") << "now in the Slot column";
  const MeterTab& meter2 = window().meter_tabs[1];
  EXPECT_EQ(meter2.manufacturer_field->getText(), "0x2324:HYD");
  EXPECT_EQ(meter2.id_field->getText(), "12345678");
  EXPECT_EQ(meter2.version_field->getText(), "01");
  EXPECT_EQ(meter2.media_field->getText(), "0x07:Water");
  EXPECT_EQ(std::string(meter2.key_field->getText().text()), service ? kHydKey : std::string(32, '*'));
  // keyText returns the stored key in both modes, whatever the field displays.
  EXPECT_EQ(window().keyText(meter2.key_field), kHydKey);
  EXPECT_EQ(window().meter_tabs[0].id_field->getText(), "");
  EXPECT_EQ(traceText().find(kHydKey), std::string::npos) << "the key is never traced";
}

INSTANTIATE_TEST_SUITE_P(Mode, SurveyTransferTest, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Service" : "Normal"); });

TEST_F(SurveyTabTest, TransferWithoutASelectedRowSaysWhatToDo) {
  connect();
  start();
  // Setting the current item to -1 leaves no current row, so Transfer has nothing to copy.
  tab().table_list->setCurrentItem(-1);
  tab().handle(nullptr, FXSEL(SEL_COMMAND, SurveyTab::ID_TRANSFER), nullptr);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].text.find("Select a meter"), std::string::npos);
}

TEST_F(SurveyTabTest, AKeyListWithErrorsIsRefusedAndTheOldOneKept) {
  ASSERT_TRUE(tab().importKeysFrom(writeFile("good.csv", std::string("HYD;12345678;") + kHydKey + "\n")));
  const std::string bad = writeFile("bad.csv", std::string("HYD;12345678;") + kHydKey + "\nHYD;1234;0011\n");
  EXPECT_FALSE(tab().importKeysFrom(bad));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].kind, MessageKind::Error);
  EXPECT_NE(messages[0].text.find("line 2"), std::string::npos) << messages[0].text;
  EXPECT_EQ(messages[0].text.find(kHydKey), std::string::npos) << "an error never repeats a key";
  // The label still names good.csv, because a refused import keeps the previous list.
  EXPECT_NE(std::string(tab().keys_label->getText().text()).find("good.csv"), std::string::npos);

  EXPECT_FALSE(tab().importKeysFrom(data_dir + "/missing.csv"));
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_NE(messages[1].text.find("missing.csv"), std::string::npos);

  const std::string open_to_others = writeFile("shared.csv", std::string("HYD;12345678;") + kHydKey + "\n");
  // Permissions 0644 let other users read the file.
  chmod(open_to_others.c_str(), 0644);
  // A list as it arrives by mail is imported; the outcome says how to make it private.
  EXPECT_TRUE(tab().importKeysFrom(open_to_others));
  // The open permissions add no message box; the advice goes to the outcome line instead.
  EXPECT_EQ(messages.size(), 2u);
  const std::string outcome = window().outcome_line->outcome();
  EXPECT_NE(outcome.find("chmod 600"), std::string::npos) << outcome;
  EXPECT_EQ(outcome.find(kHydKey), std::string::npos) << "never the key";
}

TEST_F(SurveyTabTest, ExportsTheTableAsShownOrSaysWhyNot) {
  connect();
  start();
  const std::string path = data_dir + "/survey.csv";
  ASSERT_TRUE(tab().exportCsvTo(path));
  std::ifstream file(path);
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(file, line)) lines.push_back(line);
  // One header line plus one line for each of the 10 shown rows.
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[0].substr(0, 16), "manufacturer,id,");
  const std::string maker = tab().table_list->getItemText(0).section('\t', 0).text();
  // Rows are written in the table's shown order, so the first data line begins with the first
  // shown row's manufacturer.
  EXPECT_EQ(lines[1].substr(0, maker.size() + 1), maker + ",");

  const std::string unwritable = data_dir + "/no-such-folder/survey.csv";
  EXPECT_FALSE(tab().exportCsvTo(unwritable));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].text.find(unwritable), std::string::npos);
  // The message names the path and the system's error text.
  EXPECT_NE(messages[0].text.find("No such file or directory"), std::string::npos) << messages[0].text;
}

TEST_F(SurveyTabTest, TelegramsOfTheSticksListeningLogCountToo) {
  // This simulator also provides a stick, whose listening log is set by the --log-interval option.
  sim = std::make_unique<SimProcess>(std::vector<std::string>{"--log-interval", "200"});
  ASSERT_TRUE(sim->ready()) << sim->log();
  // The window finds the stick through the KELVARO_STICK environment variable.
  setenv("KELVARO_STICK", sim->stickLocation().c_str(), 1);
  writeConfig(settings::service_access_code() + "\n");
  ASSERT_EQ(command(Kelvaro::ID_SEL_WIRELESS), 1);
  // The stick is ready once the window has read its USB version text.
  ASSERT_TRUE(pumpUntil([&] { return window().usb_version_text[0] != '\0'; })) << traceText();
  command(Kelvaro::ID_LOG_START);
  ASSERT_TRUE(pumpUntil([&] { return tab().table().telegrams() >= 2; })) << traceText();
  // Telegrams from the listening log reach the table while the poll count stays 0.
  EXPECT_EQ(tab().table().polls(), 0);
  EXPECT_GE(tab().table_list->getNumItems(), 1);
  command(Kelvaro::ID_LOG_STOP);
}

}  // namespace

namespace {

class SurveyBesideADownload : public GuiTest {
 protected:
  SurveyBesideADownload() { open_line = true; }
};

// The dongle takes nothing but the image while a download runs: the survey's polls wait.
TEST_F(SurveyBesideADownload, PollsWaitWhileAFirmwareDownloadUsesTheLine) {
  Kelvaro& w = window();
  // A 64-byte image starts a download, after which update_state is nonzero.
  w.startFirmwareDownload(std::vector<uint8_t>(64, 0xAA));
  ASSERT_NE(w.update_state, 0);
  SurveyTab& tab = *w.survey_tab;
  tab.handle(nullptr, FXSEL(SEL_COMMAND, SurveyTab::ID_START), nullptr);
  tab.handle(app(), FXSEL(SEL_TIMEOUT, SurveyTab::ID_POLL_TIMER), nullptr);
  EXPECT_TRUE(tab.running());
  // The due poll keeps the survey running but sends no Get Statistics frame (10 5B FB 56 16) while
  // the download holds the line.
  EXPECT_EQ(protocol_test::tx_text(traceText()).find("10 5B FB 56 16"), std::string::npos) << traceText();
  EXPECT_EQ(tab.state_label->getText(), "Waiting: a firmware download uses the line...");
  // The held-back poll is retried within a second.
  EXPECT_LE(app()->remainingTimeout(&tab, SurveyTab::ID_POLL_TIMER), 1000u);
  // Removing the update timer keeps the download from firing again after the test's checks.
  app()->removeTimeout(&w, Kelvaro::ID_SW_UPDATE_TIMER);
}

}  // namespace
