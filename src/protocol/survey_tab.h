// The "Survey" tab: which meters the dongle hears, and how well, over a while. It asks the
// dongle for its list of the last ten telegrams (Get Statistics) at every interval, counts
// each meter's telegrams and signal strength (codec/survey_table.h), and shows them as a
// sortable table and as a plot of the selected meters' signal over time. Every statistics
// reply counts, also one asked for on the Main tab, and so does every telegram of the stick's
// listening log (service mode).
#pragma once

#include <fx.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "codec/key_list.h"
#include "codec/survey_table.h"

class Kelvaro;
class SurveyPlot;

class SurveyTab : public FXVerticalFrame {
  FXDECLARE(SurveyTab)

 public:
  enum {
    ID_START = FXVerticalFrame::ID_LAST,
    ID_STOP,
    ID_CLEAR,
    ID_POLL_TIMER,
    ID_TABLE,
    ID_HEADER,
    ID_TRANSFER,
    ID_EXPORT_CSV,
    ID_IMPORT_KEYS,
    ID_LAST
  };
  static constexpr int kDefaultIntervalS = 10;
  // A poll never starts while a reply is awaited, so the line's pace holds at any interval;
  // below three seconds a wired poll (2.1 s reply wait) would always find the previous one
  // still waiting.
  static constexpr int kMinIntervalS = 3;
  static constexpr int kMaxIntervalS = 3600;

  SurveyTab(Kelvaro& window, FXComposite* page);
  ~SurveyTab() override;

  long onCmdStart(FXObject*, FXSelector, void*);
  long onCmdStop(FXObject*, FXSelector, void*);
  long onCmdClear(FXObject*, FXSelector, void*);
  long onUpdStart(FXObject*, FXSelector, void*);
  long onUpdStop(FXObject*, FXSelector, void*);
  long onPollTimer(FXObject*, FXSelector, void*);
  long onTableSelection(FXObject*, FXSelector, void*);
  long onHeaderClicked(FXObject*, FXSelector, void*);
  long onHeaderResized(FXObject*, FXSelector, void*);
  long onCmdTransfer(FXObject*, FXSelector, void*);
  long onCmdExportCsv(FXObject*, FXSelector, void*);
  long onCmdImportKeys(FXObject*, FXSelector, void*);

  // A whole statistics reply (ten entries) came, or the stick's log overheard a telegram.
  void statisticsReceived(const uint8_t* data, bool cnv_hyd);
  void telegramLogged(const uint8_t* frame, int length);

  // What the file dialogs lead to; false after a message that names the file and the cause.
  bool exportCsvTo(const std::string& path);
  bool importKeysFrom(const std::string& path);
  // Copies the meter of the table's row into a Meter tab (0-3), with its key when listed.
  void transferRow(int row, int slot);

  bool running() const { return running_; }
  const SurveyTable& table() const { return table_; }
  // The meters in the table's order, as shown.
  const std::vector<SurveyRow>& shownRows() const { return shown_; }

  // The computer's clock (tests put their own).
  std::function<std::time_t()> clock = [] { return std::time(nullptr); };

  FXSpinner* interval_spinner = nullptr;
  FXIconList* table_list = nullptr;
  FXListBox* meter_list = nullptr;  // "Meter 1" .. "Meter 4", the target of "Transfer to"
  FXTextField* state_label = nullptr;  // what the survey is doing
  FXTextField* keys_label = nullptr;   // the key list imported
  SurveyPlot* plot = nullptr;

 protected:
  SurveyTab() {}

 private:
  void poll();
  void stop(const std::string& why);
  void armPoll(int ms);
  bool linkUsable() const;
  void showRows();
  void showPlot();
  void recordSamples(std::time_t now);

  Kelvaro* window_ = nullptr;
  SurveyTable table_;
  KeyList keys_;
  bool running_ = false;
  std::time_t started_ = 0;  // the time axis' zero: Start, or the first reply that counted
  SurveyColumn sort_column_ = SurveyColumn::RssiMedian;
  bool descending_ = true;
  std::vector<SurveyRow> shown_;
  std::set<uint64_t> selected_;                                  // meters selected in the table
  std::map<uint64_t, int> counted_;                               // telegrams of each meter at the last sample
  std::map<uint64_t, std::vector<std::pair<std::time_t, int>>> history_;  // each meter's rssi over time
};
