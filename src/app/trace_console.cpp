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

// In service mode the trace holds keys in clear: a saved trace is for its owner's eyes only.
std::FILE* open_private(const char* path) {
  const int fd = create_for_writing(path, true);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, "w");
  if (!file) ::close(fd);
  return file;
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
  trace_text = new FXText(page, nullptr, 0,
                          TEXT_READONLY | TEXT_AUTOSCROLL | TEXT_SHOWACTIVE | LAYOUT_FILL_X | LAYOUT_FILL_Y);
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
  trace_scroll_pending = true;
  if (std::chrono::steady_clock::now() - trace_scrolled_at >= kTraceScrollInterval) scrollTraceToEnd();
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
  if (FXStat::exists(path) &&
      !askOkCancel(app_title, "The file " + path + " exists.\nPress OK to replace it with the trace."))
    return 1;
  if (saveTraceTo(path)) writeToRS232IN(("Trace saved to " + path + "\n").text());
  return 1;
}

bool Kelvaro::saveTraceTo(const FXString& path) {
  char heading[96];
  const std::tm local = local_now();
  std::strftime(heading, sizeof heading, "Kelvaro trace, saved %Y-%m-%d %H:%M:%S (times are local, HH:MM:SS)\n",
                &local);
  const FXString trace = trace_text->getText();
  const std::string text = with_system_line_ends(heading + std::string(trace.text(), trace.length()));
  errno = 0;
  std::FILE* file = open_private(path.text());
  bool failed = !file;
  if (file) {
    failed = std::fwrite(text.data(), 1, text.size(), file) != text.size();
    failed = std::fclose(file) != 0 || failed;  // a full disk may show only at the close
  }
  if (failed) {
    showError(app_title, FXStringFormat("The trace could not be saved to %s:\n%s.\nChoose another folder or free some "
                                        "space and save again.",
                                        path.text(), std::strerror(errno ? errno : EIO)));
    return false;
  }
  return true;
}

long Kelvaro::onCmdrs232INClear(FXObject*, FXSelector, void*) {
  trace_text->setText(FXString::null);
  return 1;
}
