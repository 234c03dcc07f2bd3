// The trace console on the "Trace" tab: time-stamped entries, hex dumps, and saving it as text.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "app/Kelvaro.h"
#include "codec/frame_text.h"
#include "platform/system_dialogs.h"
#include "platform/text_lines.h"
#include "platform/written_file.h"

namespace {

// Dump lines are built in a fixed buffer: "Tx: " + 3 characters a byte + "\n".
constexpr int kDumpBufferSize = 1280;
constexpr int kDumpMaxBytes = (kDumpBufferSize - 4 - 2) / 3;

void format_dump(char* line, const char* prefix, const char* byte_format, const char* data, int len) {
  if (len > kDumpMaxBytes) len = kDumpMaxBytes;
  int pos = std::snprintf(line, kDumpBufferSize, "%s", prefix);
  for (int i = 0; i < len; ++i)
    pos += std::snprintf(line + pos, kDumpBufferSize - pos, byte_format, static_cast<unsigned char>(data[i]));
  std::snprintf(line + pos, kDumpBufferSize - pos, "\n");
}

// Scrolling the text costs a round trip to the X server that grows with the events waiting
// in its queue, so a burst of entries (a frame dump, a download) scrolls once: at its first
// entry, then at most every interval, and the receive poll shows the end of the burst.
constexpr std::chrono::milliseconds kTraceScrollInterval(100);

// The trace keeps its latest entries: a line that never falls silent (a noisy cable) adds some
// 34 MB an hour. Beyond the limit the oldest 64 KB go at once: a drop costs in proportion to
// the text it removes, so that appending to a full trace stays cheap and no drop holds the
// window up for long (bench/: the slowest entry of a full trace).
constexpr FXint kTraceKeptChars = 4 << 20;
constexpr FXint kTraceTrimmedChars = kTraceKeptChars - (64 << 10);

// The dialog opens with the file name field focused, its text selected: Enter saves at once and
// typing replaces the proposed name.
bool focus_name_field(FXWindow* window) {
  for (FXWindow* child = window->getFirst(); child; child = child->getNext()) {
    if (auto* field = dynamic_cast<FXTextField*>(child)) {
      field->setFocus();
      field->selectAll();
      return true;
    }
    if (focus_name_field(child)) return true;
  }
  return false;
}

// The system's save dialog where it has one (Windows), else FOX's; empty when cancelled.
FXString choose_trace_file(FXWindow* owner, const char* name) {
  const FileDialogRequest request{"Save trace", {{"Text files (*.txt)", "*.txt"}, {"All files (*.*)", "*.*"}}, "txt",
                                  name};
  if (const auto chosen = system_save_file(reinterpret_cast<void*>(owner->id()), request)) return chosen->c_str();
  FXFileDialog dialog(owner, "Save trace");
  dialog.setSelectMode(SELECTFILE_ANY);
  dialog.setPatternList("Text files (*.txt)\nAll files (*)");
  dialog.setFilename(name);
  dialog.create();
  focus_name_field(&dialog);
  return dialog.execute(PLACEMENT_OWNER) ? dialog.getFilename() : FXString::null;
}

std::tm local_now() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

}  // namespace

void Kelvaro::buildTraceTab(FXComposite* page) {
  trace_font = new FXFont(getApp(), "Terminal,90,normal");
  // Lines wrap at the trace's width rather than run past the window's edge.
  trace_text = new FXText(page, nullptr, 0,
                          TEXT_READONLY | TEXT_AUTOSCROLL | TEXT_SHOWACTIVE | TEXT_WORDWRAP | LAYOUT_FILL_X |
                              LAYOUT_FILL_Y);
  trace_text->setFont(trace_font);
  trace_buttons = new FXHorizontalFrame(page, LAYOUT_FILL_X);
  new FXButton(trace_buttons, "&Clear display", nullptr, this, ID_TRACE_CLEAR, BUTTON_NORMAL);
  new FXButton(trace_buttons, "&Save trace...\tSave the trace as a text file (Ctrl+S)", nullptr, this, ID_SAVE_TRACE,
               BUTTON_NORMAL);
}

void Kelvaro::writeToRS232IN(const char* msg) {
  char stamp[32];
  const std::tm local = local_now();
  std::strftime(stamp, sizeof stamp, "%H:%M:%S:   ", &local);
  // One append per entry: the text's gap buffer and row count are updated once.
  FXString entry(stamp);
  entry.append(msg);
  trace_text->appendText(entry.text(), entry.length());
  if (trace_text->getLength() > kTraceKeptChars) dropOldestTrace();
  trace_scroll_pending = true;
  if (std::chrono::steady_clock::now() - trace_scrolled_at >= kTraceScrollInterval) scrollTraceToEnd();
}

// The oldest entries, whole lines, give way to one line that says how many went so far.
void Kelvaro::dropOldestTrace() {
  const FXint cut = trace_text->nextLine(trace_text->getLength() - kTraceTrimmedChars);
  const int earlier_note = trace_dropped_lines > 0 ? 1 : 0;
  trace_dropped_lines += trace_text->countLines(0, cut) - earlier_note;
  char stamp[32];
  const std::tm local = local_now();
  std::strftime(stamp, sizeof stamp, "%H:%M:%S:   ", &local);
  const FXString note = FXStringFormat("%s%d older lines dropped: the trace keeps its latest %d MB.\n", stamp,
                                       trace_dropped_lines, kTraceKeptChars >> 20);
  trace_text->replaceText(0, cut, note);
}

void Kelvaro::scrollTraceToEnd() {
  if (!trace_scroll_pending) return;
  FXint end = trace_text->getLength();
  trace_text->setCursorPos(end);
  trace_text->makePositionVisible(trace_text->rowStart(end));
  trace_scroll_pending = false;
  trace_scrolled_at = std::chrono::steady_clock::now();
}

void Kelvaro::writeDataToRS232OUT(const char* data, int len) {
  char line[kDumpBufferSize];
  format_dump(line, "Tx: ", "%02x ", data, len);
  writeToRS232IN(line);
}

void Kelvaro::writeDataToRS232IN(const char* data, int len) {
  char line[kDumpBufferSize];
  format_dump(line, "Rx: ", "%02X ", data, len);
  writeToRS232IN(line);
  const std::string decoded = describe_received_frame(reinterpret_cast<const uint8_t*>(data), len);
  if (!decoded.empty()) writeToRS232IN((decoded + "\n").c_str());
}

long Kelvaro::onCmdSaveTrace(FXObject*, FXSelector, void*) {
  char name[64];
  const std::tm local = local_now();
  std::strftime(name, sizeof name, "kelvaro-trace-%Y%m%d-%H%M%S.txt", &local);
  const FXString path = choose_trace_file(this, name);
  if (path.empty()) return 1;
  // Whatever is not a regular file is refused by its name, never "replaced".
  if (FXStat::isFile(path) &&
      !askOkCancel(app_title, "The file " + path + " exists.\nPress OK to replace it with the trace."))
    return 1;
  if (saveTraceTo(path)) showOutcome(("Trace saved to " + path).text());
  return 1;
}

bool Kelvaro::saveTraceTo(const FXString& path) {
  char heading[96];
  const std::tm local = local_now();
  std::strftime(heading, sizeof heading, "Kelvaro trace, saved %Y-%m-%d %H:%M:%S (times are local, HH:MM:SS)\n",
                &local);
  const FXString trace = trace_text->getText();
  const std::string text = with_system_line_ends(heading + std::string(trace.text(), trace.length()));
  if (FXStat::exists(path) && !FXStat::isFile(path)) {
    showError(app_title, FXStringFormat("The trace was not saved: %s is not a regular file (a folder, a pipe or a "
                                        "device).\nChoose a file name and save again.",
                                        path.text()));
    return false;
  }
  bool made = false;
  std::string why;
  // In service mode the trace holds keys in clear: a saved trace is for its owner's eyes only.
  const int fd = open_written_file(path.text(), ExistingFile::Empty, true, made, why);
  if (fd < 0) {
    showError(app_title, FXStringFormat("The trace could not be saved to %s:\n%s.\nChoose another folder and save "
                                        "again.",
                                        path.text(), why.c_str()));
    return false;
  }
  bool written = write_all(fd, text) && sync_to_disk(fd) == 0;
  int error = errno;
  if (::close(fd) != 0 && written) {  // a full disk may show only at the close
    written = false;
    error = errno;
  }
  if (written) return true;
  std::remove(path.text());  // no unfinished trace is left behind
  showError(app_title, FXStringFormat("The trace could not be saved to %s:\n%s.\nThe unfinished file was removed. "
                                      "Choose another folder or free some space and save again.",
                                      path.text(), std::strerror(error ? error : EIO)));
  return false;
}

long Kelvaro::onCmdrs232INClear(FXObject*, FXSelector, void*) {
  trace_text->setText(FXString::null);
  trace_dropped_lines = 0;
  return 1;
}
