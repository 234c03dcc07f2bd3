#include "platform/system_dialogs.h"

// The toolkit draws every dialog on Linux, and keeps its modal dialogs in front itself.
bool set_window_input(void*, bool) { return true; }

std::optional<bool> system_message_box(void*, const std::string&, const std::string&, MessageKind) {
  return std::nullopt;
}

std::optional<std::string> system_open_file(void*, const FileDialogRequest&) { return std::nullopt; }

std::optional<std::string> system_save_file(void*, const FileDialogRequest&) { return std::nullopt; }
