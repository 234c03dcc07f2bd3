/*
 * Runs a radio survey on its own page: a FOX frame that polls the dongle's statistics at a chosen
 * interval and collects every heard meter into a SurveyTable. Start calls poll, which sends
 * through the window's statistics request and rearms a one-shot timer. Kelvaro::handleStats then
 * passes each reply to statisticsReceived, and the window passes single logged telegrams to
 * telegramLogged. Both feeds add RSSI samples per meter to history_ and redraw the sorted table,
 * and the plot shows the meters selected in it. An imported key list checks which keys decrypt
 * telegrams. A row can be copied into a Meter tab, and the shown rows can be exported as CSV.
 */
#include "protocol/survey_tab.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "app/Kelvaro.h"
#include "app/survey_plot.h"
#include "codec/key_text.h"
#include "codec/radio_telegram.h"
#include "platform/private_file.h"
#include "platform/written_file.h"

// Selecting and deselecting a table row both go to onTableSelection, which rebuilds the whole
// selection. The header's commands and changes come here because the constructor makes this tab
// the header's target.
FXDEFMAP(SurveyTab) SurveyTabMap[] = {
    FXMAPFUNC(SEL_COMMAND, SurveyTab::ID_START, SurveyTab::onCmdStart),
    FXMAPFUNC(SEL_UPDATE, SurveyTab::ID_START, SurveyTab::onUpdStart),
    FXMAPFUNC(SEL_COMMAND, SurveyTab::ID_STOP, SurveyTab::onCmdStop),
    FXMAPFUNC(SEL_UPDATE, SurveyTab::ID_STOP, SurveyTab::onUpdStop),
    FXMAPFUNC(SEL_COMMAND, SurveyTab::ID_CLEAR, SurveyTab::onCmdClear),
    FXMAPFUNC(SEL_TIMEOUT, SurveyTab::ID_POLL_TIMER, SurveyTab::onPollTimer),
    FXMAPFUNC(SEL_SELECTED, SurveyTab::ID_TABLE, SurveyTab::onTableSelection),
    FXMAPFUNC(SEL_DESELECTED, SurveyTab::ID_TABLE, SurveyTab::onTableSelection),
    FXMAPFUNC(SEL_COMMAND, SurveyTab::ID_HEADER, SurveyTab::onHeaderClicked),
    FXMAPFUNC(SEL_CHANGED, SurveyTab::ID_HEADER, SurveyTab::onHeaderResized),
    FXMAPFUNC(SEL_COMMAND, SurveyTab::ID_TRANSFER, SurveyTab::onCmdTransfer),
    FXMAPFUNC(SEL_COMMAND, SurveyTab::ID_EXPORT_CSV, SurveyTab::onCmdExportCsv),
    FXMAPFUNC(SEL_COMMAND, SurveyTab::ID_IMPORT_KEYS, SurveyTab::onCmdImportKeys),
};

FXIMPLEMENT(SurveyTab, FXVerticalFrame, SurveyTabMap, ARRAYNUMBER(SurveyTabMap))

namespace {

constexpr int kRetryMs = 1000;          // a poll that found a reply awaited tries again after this
// The table has a fixed height in pixels; the plot below it takes the rest of the page.
constexpr int kTableHeight = 215;
// Room in pixels added to each column beyond its widest text.
constexpr FXint kColumnPadding = 12;
constexpr FXint kSortArrowWidth = 14;  // the header's arrow beside the sorted column's name
// A key list with more errors than this lists only the first ones, plus a count of the rest.
constexpr size_t kErrorsShown = 8;

// The table's columns, left to right: what decides a meter's choice first, the times and the
// kinds of telegram last.
struct Column {
  // Text of the column's header.
  const char* header;
  // The field shown in this column, and the one a click on its header sorts by.
  SurveyColumn sorts_by;
};
// This order decides the headers, the cells of row_text and the width measured for each column, so
// all three stay aligned from this one array.
const Column kColumns[] = {
    {"Maker", SurveyColumn::Manufacturer}, {"Id No", SurveyColumn::Id},         {"Ver", SurveyColumn::Version},
    {"Media", SurveyColumn::Media},        {"Heard", SurveyColumn::Telegrams},  {"RSSI", SurveyColumn::RssiLast},
    {"Min", SurveyColumn::RssiMin},        {"Median", SurveyColumn::RssiMedian}, {"Max", SurveyColumn::RssiMax},
    {"Verdict", SurveyColumn::Verdict},    {"Key", SurveyColumn::Key},          {"Slot", SurveyColumn::Slot},
    {"First", SurveyColumn::FirstSeen},    {"Last", SurveyColumn::LastSeen},    {"C fields", SurveyColumn::CFields},
};
constexpr int kColumnCount = sizeof kColumns / sizeof kColumns[0];

// Packs the manufacturer into the upper 32 bits and the id into the lower 32, as one key for the
// tab's maps and sets. For example, manufacturer 0x1234 with id 0x00000001 gives
// 0x0000123400000001.
uint64_t meter_of(const AddressBlock& address) { return uint64_t{address.manufacturer} << 32 | address.id; }

// Splits the numbers into bytes, lowest byte first, as address_texts takes them. For example, id
// 0x12345678 becomes {0x78, 0x56, 0x34, 0x12}.
AddressTexts texts_of(const AddressBlock& address) {
  const uint8_t manufacturer[2] = {static_cast<uint8_t>(address.manufacturer),
                                   static_cast<uint8_t>(address.manufacturer >> 8)};
  uint8_t id[4];
  for (int i = 0; i < 4; ++i) id[i] = static_cast<uint8_t>(address.id >> (8 * i));
  return address_texts(manufacturer, id, address.version, address.media);
}

// Keeps characters 11 to 18 of the ISO text. For example, "2000-01-02T13:45:07" gives "13:45:07".
std::string clock_text(std::time_t time) { return iso_time_text(time).substr(11, 8); }

// Joins the cells with tabs in kColumns order, as the detailed icon list splits an item into
// columns. showRows splits the same text again to measure the widths.
std::string row_text(const SurveyRow& row, const SurveyTable& table) {
  const AddressTexts address = texts_of(row.address);
  auto cell = [&](SurveyColumn column) -> std::string {
    switch (column) {
      case SurveyColumn::Manufacturer: return manufacturer_letters(row.address.manufacturer);
      case SurveyColumn::Id: return address.id;
      case SurveyColumn::Version: return address.version;
      case SurveyColumn::Media: return address.media;
      case SurveyColumn::Telegrams: return std::to_string(row.telegrams);
      case SurveyColumn::FirstSeen: return clock_text(row.first_seen);
      case SurveyColumn::LastSeen: return clock_text(row.last_seen);
      case SurveyColumn::RssiLast: return std::to_string(row.rssi_last);
      case SurveyColumn::RssiMin: return std::to_string(row.rssi_min);
      case SurveyColumn::RssiMedian: return std::to_string(row.rssi_median);
      case SurveyColumn::RssiMax: return std::to_string(row.rssi_max);
      case SurveyColumn::CFields: return c_fields_survey_text(row);
      // Slot 0 means the meter is in no Meter tab, so the cell stays empty.
      case SurveyColumn::Slot: return row.slot ? std::to_string(row.slot) : std::string();
      case SurveyColumn::Verdict: return verdict_text(table.verdict(row));
      case SurveyColumn::Key: return survey_key_text(row.key);
    }
    return {};
  };
  // Columns after the first are each preceded by a tab, so a row has exactly kColumnCount cells.
  std::string text = cell(kColumns[0].sorts_by);
  for (int n = 1; n < kColumnCount; ++n) text += "\t" + cell(kColumns[n].sorts_by);
  return text;
}

// A line of text that takes the room left in its row, whatever its length (the page never
// grows wider for it); the whole text shows in its tip.
FXTextField* state_line(FXComposite* row, const char* text) {
  // A width of one character, together with LAYOUT_FILL_X, lets the line take only the room its
  // row has left. The row's background makes it read as a label.
  auto* line = new FXTextField(row, 1, nullptr, 0, TEXTFIELD_READONLY | LAYOUT_CENTER_Y | LAYOUT_FILL_X);
  line->setBackColor(row->getBackColor());
  line->setText(text);
  return line;
}

void show_line(FXTextField* line, const std::string& text) {
  line->setText(text.c_str());
  // The cursor and view go back to the start, so a text wider than the line shows its beginning
  // rather than its end.
  line->setCursorPos(0);
  line->makePositionVisible(0);
  line->setTipText(text.c_str());
}

std::string file_error(const std::string& what, const std::string& path) {
  // Reads errno, so it must be called right after the call that failed and before anything else
  // can change it.
  return what + " " + path + ": " + std::strerror(errno);
}

}  // namespace

// Builds, top to bottom: the control row, the table, the transfer row and the plot. The header's
// target is changed to this tab. The constructor ends with showRows, so the Slot column and the
// column widths are right before the first poll.
SurveyTab::SurveyTab(Kelvaro& window, FXComposite* page)
    : FXVerticalFrame(page, LAYOUT_FILL_X | LAYOUT_FILL_Y, 0, 0, 0, 0, 0, 0, 0, 0), window_(&window) {
  auto* controls = new FXHorizontalFrame(this, LAYOUT_FILL_X, 0, 0, 0, 0, 0, 0, 0, 0);
  new FXButton(controls, "&Start\tPoll the dongle's list of heard telegrams at every interval", nullptr, this,
               ID_START, BUTTON_NORMAL);
  new FXButton(controls, "St&op", nullptr, this, ID_STOP, BUTTON_NORMAL);
  new FXLabel(controls, "Every", nullptr, LAYOUT_CENTER_Y);
  interval_spinner = new FXSpinner(controls, 4, nullptr, 0, SPIN_NORMAL | FRAME_SUNKEN | FRAME_THICK | LAYOUT_CENTER_Y);
  // The interval is in seconds; poll multiplies it by 1000 for the timer.
  interval_spinner->setRange(kMinIntervalS, kMaxIntervalS);
  interval_spinner->setValue(kDefaultIntervalS);
  new FXLabel(controls, "s", nullptr, LAYOUT_CENTER_Y);
  new FXButton(controls, "C&lear", nullptr, this, ID_CLEAR, BUTTON_NORMAL);
  new FXButton(controls, "&Import keys...\tA key list of the meters (MANUFACTURER;ID;KEY lines)", nullptr, this,
               ID_IMPORT_KEYS, BUTTON_NORMAL);
  new FXButton(controls, "&Export CSV...", nullptr, this, ID_EXPORT_CSV, BUTTON_NORMAL);
  state_label = state_line(controls, "Not running");

  table_list = new FXIconList(this, this, ID_TABLE,
                              ICONLIST_DETAILED | ICONLIST_EXTENDEDSELECT | FRAME_SUNKEN | FRAME_THICK | LAYOUT_FILL_X |
                                  LAYOUT_FIX_HEIGHT,
                              0, 0, 0, kTableHeight);
  for (const Column& column : kColumns) table_list->appendHeader(column.header);
  // With the header's target changed, a click reaches onHeaderClicked. Resizes must then be handed
  // back to the icon list by onHeaderResized.
  table_list->getHeader()->setTarget(this);
  table_list->getHeader()->setSelector(ID_HEADER);

  auto* row_actions = new FXHorizontalFrame(this, LAYOUT_FILL_X, 0, 0, 0, 0, 0, 0, 0, 0);
  new FXButton(row_actions, "T&ransfer to\tCopy the selected meter into a Meter tab", nullptr, this, ID_TRANSFER,
               BUTTON_NORMAL);
  meter_list = new FXListBox(row_actions, nullptr, 0, FRAME_SUNKEN | FRAME_THICK | LAYOUT_CENTER_Y);
  for (int meter = 1; meter <= METER_SLOTS; ++meter) meter_list->appendItem(FXStringFormat("Meter %d", meter));
  meter_list->setNumVisible(METER_SLOTS);
  keys_label = state_line(row_actions, "No key list");

  plot = new SurveyPlot(this, LAYOUT_FILL_X | LAYOUT_FILL_Y);
  const SurveyThresholds& limits = table_.thresholds();
  // The plot gets two threshold lines, labelled with their dBm values and taken from the table's
  // thresholds.
  plot->setThresholds({{"good " + std::to_string(limits.good_dbm), limits.good_dbm},
                       {"weak below " + std::to_string(limits.weak_below_dbm), limits.weak_below_dbm}});
  showRows();
}

void Kelvaro::buildSurveyTab(FXComposite* page) { survey_tab = new SurveyTab(*this, page); }

// Removes a pending poll timer so that no timeout is delivered to a destroyed tab.
SurveyTab::~SurveyTab() { getApp()->removeTimeout(this, ID_POLL_TIMER); }

bool SurveyTab::linkUsable() const {
  // In wired mode the link needs the COM port connected; otherwise it needs a selected board.
  return window_->wired_mode == 1 ? window_->com_connected == 1 : window_->board_selected == 1;
}

long SurveyTab::onCmdStart(FXObject*, FXSelector, void*) {
  // A second Start while running, or a Start without a board, does nothing.
  if (running_ || !window_->chk_board_selected()) return 1;
  running_ = true;
  // The time axis restarts only for an empty table, so Start after Stop continues the same plot.
  if (table_.polls() == 0 && table_.telegrams() == 0) started_ = clock();
  window_->showOutcome("Survey started: Get Statistics every " + std::to_string(interval_spinner->getValue()) + " s");
  // The first poll goes out at once rather than after one interval.
  poll();
  return 1;
}

long SurveyTab::onCmdStop(FXObject*, FXSelector, void*) {
  if (running_) stop("Survey stopped after " + std::to_string(table_.polls()) + " polls");
  return 1;
}

// Any pending timer is removed, so no poll follows a stop.
void SurveyTab::stop(const std::string& why) {
  running_ = false;
  getApp()->removeTimeout(this, ID_POLL_TIMER);
  show_line(state_label, why);
  window_->showOutcome(why);
  // The job's record takes the survey's reception of each meter (and of the slots' meters not
  // heard) for the site report.
  if (table_.polls() > 0) window_->recordSurvey(table_);
}

// Clear keeps running if a survey is under way. It also keeps the imported key list, which is
// handed to the fresh table. Histories, counts and the selection start over, and the time axis
// restarts now.
long SurveyTab::onCmdClear(FXObject*, FXSelector, void*) {
  table_ = SurveyTable();
  table_.set_key_list(keys_);
  history_.clear();
  counted_.clear();
  selected_.clear();
  started_ = clock();
  showRows();
  return 1;
}

long SurveyTab::onUpdStart(FXObject* sender, FXSelector, void*) {
  sender->handle(this, FXSEL(SEL_COMMAND, running_ ? ID_DISABLE : ID_ENABLE), nullptr);
  return 1;
}

long SurveyTab::onUpdStop(FXObject* sender, FXSelector, void*) {
  sender->handle(this, FXSEL(SEL_COMMAND, running_ ? ID_ENABLE : ID_DISABLE), nullptr);
  return 1;
}

// A one-shot timeout; each poll, or each deferred poll, arms the next one.
void SurveyTab::armPoll(int ms) { getApp()->addTimeout(this, ID_POLL_TIMER, ms); }

long SurveyTab::onPollTimer(FXObject*, FXSelector, void*) {
  // A timeout still delivered after Stop sends nothing.
  if (running_) poll();
  return 1;
}

// One poll, unless the link has gone (the survey then stops and says why) or the line is busy:
// another command's reply is still awaited (the poll waits for it, and the user's command keeps
// its reply), or a firmware download or the automatic test is under way.
void SurveyTab::poll() {
  if (!linkUsable()) {
    stop(window_->wired_mode == 1 ? "Survey stopped: the COM port is not connected"
                                  : "Survey stopped: no board is selected");
    return;
  }
  // The order of the checks decides which reason shows: firmware download, then the automatic
  // test, then an awaited reply. A busy line retries after kRetryMs, not after the whole interval;
  // for example, with a 30 s interval and a pending reply, the next try is one second later.
  const char* busy = window_->update_state != 0 ? "Waiting: a firmware download uses the line..."
                     : window_->atst_state != 0   ? "Waiting: the automatic test uses the line..."
                     : window_->pending_reply != 0 ? "Waiting for the reply of the last command..."
                                                   : nullptr;
  if (busy) {
    show_line(state_label, busy);
    armPoll(kRetryMs);
    return;
  }
  window_->sendStatisticsRequest();
  // polls() + 1 names this poll as the one after those the table has counted so far.
  show_line(state_label, "Running: poll " + std::to_string(table_.polls() + 1) + " sent, every " +
                            std::to_string(interval_spinner->getValue()) + " s");
  // The spinner is read at every poll, so a changed interval takes effect from the next poll on.
  armPoll(interval_spinner->getValue() * 1000);
}

void SurveyTab::statisticsReceived(const uint8_t* data, bool cnv_hyd) {
  // This also runs for a Get Statistics pressed by hand while no survey runs. In that case only
  // the "Running: " prefix is left out of the state line.
  const std::time_t now = clock();
  if (started_ == 0) started_ = now;
  const SurveyPollResult result = table_.feed_poll(data, cnv_hyd, now);
  recordSamples(now);
  // For example, "Running: 3 polls, 5 meters, 2 new telegrams".
  std::string state = (running_ ? "Running: " : "") + std::to_string(table_.polls()) + " polls, " +
                      std::to_string(table_.rows().size()) + " meters, " + std::to_string(result.new_telegrams) +
                      " new telegrams";
  if (result.missed) {
    // The missed-telegrams warning goes both to the state line and to the trace.
    state += "; " + std::string(SURVEY_MISSED_WARNING);
    window_->writeToRS232IN(("Survey: " + std::string(SURVEY_MISSED_WARNING) + "\n").c_str());
  }
  show_line(state_label, state);
  showRows();
}

void SurveyTab::telegramLogged(const uint8_t* frame, int length) {
  RadioTelegram telegram;
  int rssi = 0;
  // A frame that does not parse as a logged telegram changes nothing.
  if (!parse_logged_telegram(frame, static_cast<size_t>(length), telegram, rssi)) return;
  const std::time_t now = clock();
  if (started_ == 0) started_ = now;
  table_.feed_telegram({telegram.address, telegram.c_field, rssi}, now);
  // A listed key that decrypts the telegram (or does not) shows in the key column.
  if (const KeyListEntry* entry = keys_.find(telegram.address.manufacturer, telegram.address.id)) {
    std::string problem;
    const KeyFit fit = mode5_key_fits(telegram, entry->key, problem);
    // Only a clear fit or misfit is recorded; any other outcome leaves the key column as it was.
    if (fit == KeyFit::Fits || fit == KeyFit::DoesNotFit) table_.record_key_fit(telegram.address, fit == KeyFit::Fits);
  }
  recordSamples(now);
  showRows();
}

// counted_ holds each meter's telegram count from the last sample, and a sample is added only when
// the count has changed. For example, with 4 telegrams against 3 counted, an RSSI point is
// appended and 4 is stored; the next poll, still at 4, adds nothing.
void SurveyTab::recordSamples(std::time_t now) {
  for (const SurveyRow& row : table_.rows()) {
    int& counted = counted_[meter_of(row.address)];
    if (row.telegrams == counted) continue;
    counted = row.telegrams;
    history_[meter_of(row.address)].push_back({now, row.rssi_last});
  }
}

// The Slot column follows the Meter tabs: the addresses a Get of the slots (or a typed or
// transferred address) put there; a tab without a valid address is an empty slot.
void SurveyTab::showRows() {
  // One address per Meter tab, in tab order, so entry n is slot n.
  std::vector<AddressBlock> slots;
  for (const MeterTab& tab : window_->meter_tabs) {
    AddressBlock address;
    if (parse_address_texts(read_address_fields(tab), address) != AddressError::None) address = AddressBlock{};
    slots.push_back(address);
  }
  table_.set_slots(slots);
  // shown_ holds the rows in their displayed order. Item n of the table is shown_[n], and
  // selection, transfer and export rely on this.
  shown_ = table_.sorted_rows(sort_column_, descending_);
  // The current item is remembered by its meter, not its index, because sorting moves rows.
  const FXint current = table_list->getCurrentItem();
  const uint64_t current_meter =
      current >= 0 && current < static_cast<FXint>(shown_.size()) ? meter_of(shown_[current].address) : 0;
  table_list->clearItems();
  const FXFont* font = table_list->getFont();
  std::vector<FXint> widths;
  // Each width starts from the header text plus room for the sort arrow, so an empty table still
  // shows whole headers.
  for (const Column& column : kColumns) widths.push_back(font->getTextWidth(column.header) + kSortArrowWidth);
  for (size_t n = 0; n < shown_.size(); ++n) {
    const std::string text = row_text(shown_[n], table_);
    table_list->appendItem(text.c_str());
    std::istringstream cells(text);
    std::string cell;
    for (size_t column = 0; std::getline(cells, cell, '\t') && column < widths.size(); ++column)
      widths[column] = std::max(widths[column], font->getTextWidth(cell.c_str(), cell.size()));
    const uint64_t meter = meter_of(shown_[n].address);
    // The selection is restored from selected_, since clearItems dropped it.
    if (selected_.count(meter)) table_list->selectItem(static_cast<FXint>(n));
    if (meter == current_meter) table_list->setCurrentItem(static_cast<FXint>(n));
  }
  for (size_t column = 0; column < widths.size(); ++column)
    table_list->setHeaderSize(static_cast<FXint>(column), widths[column] + kColumnPadding);
  FXHeader* header = table_list->getHeader();
  for (FXint column = 0; column < kColumnCount; ++column)
    header->setArrowDir(column, kColumns[column].sorts_by == sort_column_ ? (descending_ ? FALSE : TRUE) : MAYBE);
  showPlot();
}

// Only meters selected in the table get a series. Each sample's x value is in seconds since
// started_, clamped at 0; for example, a sample taken 90 s after started_ is plotted at 90.
void SurveyTab::showPlot() {
  std::vector<PlotSeries> series;
  for (const SurveyRow& row : shown_) {
    const uint64_t meter = meter_of(row.address);
    if (!selected_.count(meter)) continue;
    PlotSeries one;
    one.label = manufacturer_letters(row.address.manufacturer) + " " + texts_of(row.address).id;
    // A selected meter with no samples still adds an empty series under its label.
    for (const auto& [time, rssi] : history_[meter])
      one.samples.push_back({static_cast<double>(std::max<std::time_t>(0, time - started_)), rssi});
    series.push_back(std::move(one));
  }
  plot->setSeries(std::move(series));
}

long SurveyTab::onTableSelection(FXObject*, FXSelector, void*) {
  // The set is rebuilt from every shown item, so rows that are deselected drop out of it.
  selected_.clear();
  for (size_t n = 0; n < shown_.size(); ++n)
    if (table_list->isItemSelected(static_cast<FXint>(n))) selected_.insert(meter_of(shown_[n].address));
  showPlot();
  return 1;
}

// A click on a column's header sorts by it; a second click on the same column turns the order.
long SurveyTab::onHeaderClicked(FXObject*, FXSelector, void* data) {
  // The header passes the clicked column's index as the message data.
  const auto index = static_cast<FXint>(reinterpret_cast<FXival>(data));
  if (index < 0 || index >= kColumnCount) return 1;
  const SurveyColumn column = kColumns[index].sorts_by;
  if (column == sort_column_) {
    // For example, Heard is sorted largest first; a second click on it sorts it smallest first.
    descending_ = !descending_;
  } else {
    sort_column_ = column;
    // Numbers read best largest first, names from A.
    descending_ = column >= SurveyColumn::Telegrams && column <= SurveyColumn::RssiMax;
  }
  showRows();
  return 1;
}

// The header stays the icon list's own for resizing its columns.
long SurveyTab::onHeaderResized(FXObject* sender, FXSelector, void* data) {
  // The icon list's own header-change handler keeps its column widths in step with the header.
  return table_list->handle(sender, FXSEL(SEL_CHANGED, FXIconList::ID_HEADER_CHANGE), data);
}

long SurveyTab::onCmdTransfer(FXObject*, FXSelector, void*) {
  // The current item, not the whole selection, decides which single row is copied.
  const FXint row = table_list->getCurrentItem();
  if (row < 0 || row >= static_cast<FXint>(shown_.size())) {
    window_->showInfo(app_title, "Select a meter in the survey's table first, then press Transfer to.");
    return 1;
  }
  transferRow(row, meter_list->getCurrentItem());
  return 1;
}

void SurveyTab::transferRow(int row, int slot) {
  // An out-of-range row, or a slot of -1 from an empty list box, returns without a message.
  if (row < 0 || row >= static_cast<int>(shown_.size()) || slot < 0 || slot >= METER_SLOTS) return;
  const AddressBlock& address = shown_[row].address;
  MeterTab& tab = window_->meter_tabs[slot];
  show_address_fields(tab, texts_of(address));
  std::string outcome = "Meter " + texts_of(address).id + " copied to the Meter " + std::to_string(slot + 1) + " tab";
  if (const KeyListEntry* entry = keys_.find(address.manufacturer, address.id)) {
    const std::string key = key_hex_text(entry->key.data());
    // Outside service mode the key stays behind '*', as a key read from the dongle does.
    window_->showKey(tab.key_field, window_->service_mode ? key : std::string(2 * KEY_SIZE, '*'), key);
    outcome += ", with its key from the key list";
  }
  window_->showOutcome(outcome);
  showRows();  // the meter is in that slot now
}

// An existing file is replaced only after the user confirms; Cancel leaves it untouched.
long SurveyTab::onCmdExportCsv(FXObject*, FXSelector, void*) {
  FXFileDialog dialog(this, "Export the survey as CSV");
  dialog.setSelectMode(SELECTFILE_ANY);
  dialog.setPatternList("CSV files (*.csv)\nAll files (*)");
  dialog.setFilename("kelvaro-survey.csv");
  if (!dialog.execute(PLACEMENT_OWNER)) return 1;
  const FXString path = dialog.getFilename();
  if (FXStat::exists(path) &&
      !window_->askOkCancel(app_title, "The file " + path + " exists.\nPress OK to replace it with the survey."))
    return 1;
  exportCsvTo(path.text());
  return 1;
}

bool SurveyTab::exportCsvTo(const std::string& path) {
  // The CSV follows shown_, so it has the table's current sort order.
  const std::string csv = survey_csv(shown_, table_);
  // errno is cleared so that the error text reports the failure of this export only.
  errno = 0;
  const int fd = create_for_writing(path, false);
  bool written = fd >= 0;
  // Partial writes are continued from where they stopped. A write that returns 0 or an error ends
  // the loop as failed.
  for (size_t done = 0; written && done < csv.size();) {
    const ssize_t n = ::write(fd, csv.data() + done, csv.size() - done);
    written = n > 0;
    if (written) done += static_cast<size_t>(n);
  }
  // A failing close makes the export fail as well.
  if (fd >= 0 && ::close(fd) != 0) written = false;
  if (!written) {
    window_->showError(app_title, (file_error("The survey could not be written to", path) +
                                   "\nChoose a folder you may write to, with room on its disk.").c_str());
    return false;
  }
  window_->showOutcome("Survey of " + std::to_string(shown_.size()) + " meters exported to " + path);
  return true;
}

long SurveyTab::onCmdImportKeys(FXObject*, FXSelector, void*) {
  FXFileDialog dialog(this, "Import a key list");
  // Only existing files can be chosen; a cancelled dialog imports nothing.
  dialog.setSelectMode(SELECTFILE_EXISTING);
  dialog.setPatternList("Key lists (*.csv,*.txt)\nAll files (*)");
  if (dialog.execute(PLACEMENT_OWNER)) importKeysFrom(dialog.getFilename().text());
  return 1;
}

// A key list that others may read is imported all the same (it arrives by mail, from the
// meters' supplier); the outcome line says how to make it private.
bool SurveyTab::importKeysFrom(const std::string& path) {
  std::string text, warning, error;
  if (!read_secret_file(path, text, warning, error)) {
    window_->showError(app_title, ("The key list was not imported: " + error).c_str());
    return false;
  }
  KeyList list;
  std::vector<std::string> errors;
  if (!parse_key_list(text, list, errors)) {
    std::string message = "The key list " + path + " was not imported:\n";
    // For example, 11 errors list the first 8, then "and 3 more".
    for (size_t n = 0; n < errors.size() && n < kErrorsShown; ++n) message += errors[n] + "\n";
    if (errors.size() > kErrorsShown) message += "and " + std::to_string(errors.size() - kErrorsShown) + " more\n";
    message += "Correct the file and import it again; the survey keeps its previous list.";
    window_->showError(app_title, message.c_str());
    return false;
  }
  // The new list replaces the previous one whole. The table gets it too, and Clear carries it on.
  keys_ = list;
  table_.set_key_list(keys_);
  // The name is the text after the last slash or backslash. With neither, npos + 1 wraps to 0 and
  // the whole path is kept.
  const std::string name = path.substr(path.find_last_of("/\\") + 1);
  show_line(keys_label, "Keys of " + std::to_string(keys_.entries().size()) + " meters from " + name);
  window_->showOutcome("Key list " + path + " imported: keys of " + std::to_string(keys_.entries().size()) + " meters" +
                       (warning.empty() ? "" : ". Warning: " + warning));
  showRows();
  return true;
}
