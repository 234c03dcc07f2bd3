// The system's own dialogs where the system has them: Windows' message boxes and its open and
// save dialogs. Each is owned by the window whose system handle is given (or by the dialog
// that window has open in front of it) and modal in the system's sense (the owner takes no
// input and comes back to the front when it closes).
// Texts are UTF-8; Windows gets them as UTF-16, so they arrive intact on any code page.
// Linux has no dialogs of its own: there each function returns std::nullopt and the window
// shows the toolkit's.
#pragma once

#include <optional>
#include <string>
#include <vector>

enum class MessageKind { Error, Information, Warning, Question, OkCancel };

// Lets `window` take input or not, and returns whether it took input before. A dialog of the
// toolkit that runs modally turns its owner's input off (Windows' modality: the system keeps
// the dialog in front of its owner and hands the activation back to the owner when the dialog
// closes, which the owner must take input again for). Linux: nothing, the toolkit does it.
bool set_window_input(void* window, bool enabled);

// Shows a box with an OK button (OK and Cancel for OkCancel, which starts on Cancel: the
// program asks so before it destroys data). True for OK.
std::optional<bool> system_message_box(void* owner, const std::string& caption, const std::string& text,
                                       MessageKind kind);

struct FileFilter {
  std::string name;     // "Binary Files (*.bin)"
  std::string pattern;  // "*.bin"
};

struct FileDialogRequest {
  std::string title;  // empty: the system's own ("Open", "Save As")
  std::vector<FileFilter> filters;
  std::string default_extension;  // added to a name typed without one, e.g. "txt"
  std::string file_name;          // the name offered at the start
};

// The full path of an existing file the user chose; empty when the user cancelled.
std::optional<std::string> system_open_file(void* owner, const FileDialogRequest& request);

// The full path the user chose to save to, starting in the user's Documents folder; empty
// when the user cancelled. Replacing a file is for the caller to confirm.
std::optional<std::string> system_save_file(void* owner, const FileDialogRequest& request);
