/*
 * Builds what the Windows message box and the open and save dialogs are given, and runs them,
 * passing every text to the W calls as UTF-16 and returning the chosen path as UTF-8. The style
 * and flag functions fix each dialog's look, and file_filter_text packs the filter list into the
 * double-null form the dialogs read. Every dialog is owned by the owner window's last active
 * popup, so it opens above any dialog already in front of that window.
 */
#include "platform/windows/system_dialogs.h"

#include <commdlg.h>
#include <shlobj.h>

#include "platform/windows/wide_text.h"

// Every kind is modal to its owner's application; only OkCancel offers Cancel, and it makes Cancel
// the default button so that Enter does not confirm.
UINT message_box_style(MessageKind kind) {
  switch (kind) {
    case MessageKind::Error: return MB_OK | MB_ICONERROR | MB_APPLMODAL;
    case MessageKind::Information: return MB_OK | MB_ICONINFORMATION | MB_APPLMODAL;
    case MessageKind::Warning: return MB_OK | MB_ICONWARNING | MB_APPLMODAL;
    case MessageKind::Question: return MB_OK | MB_ICONQUESTION | MB_APPLMODAL;
    case MessageKind::OkCancel: return MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2 | MB_APPLMODAL;
  }
  return MB_OK | MB_APPLMODAL;
}

// Filters {"Traces", "*.txt"} give L"Traces\0*.txt\0\0"; an empty list gives one null, which
// c_str's own terminator turns into the double null of an empty list.
std::wstring file_filter_text(const std::vector<FileFilter>& filters) {
  std::wstring text;
  for (const FileFilter& f : filters) {
    text += wide_text(f.name) + L'\0';
    text += wide_text(f.pattern) + L'\0';
  }
  return text + L'\0';
}

DWORD open_file_flags() { return OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY; }

DWORD save_file_flags() { return OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOREADONLYRETURN; }

bool set_window_input(void* window, bool enabled) {
  return !EnableWindow(static_cast<HWND>(window), enabled ? TRUE : FALSE);  // true: it was disabled
}

namespace {

// The window a new dialog belongs to: the dialog that `window` has open in front of it (the
// firmware dialog, whose file chooser then stays above it), else `window` itself.
HWND dialog_owner(void* window) {
  HWND owner = static_cast<HWND>(window);
  return owner ? GetLastActivePopup(owner) : nullptr;
}

}  // namespace

// Only OK or Yes count as true: Cancel, closing the box or a failed call all give false.
std::optional<bool> system_message_box(void* owner, const std::string& caption, const std::string& text,
                                       MessageKind kind) {
  const int answer = MessageBoxW(dialog_owner(owner), wide_text(text).c_str(), wide_text(caption).c_str(),
                                 message_box_style(kind));
  return answer == IDOK || answer == IDYES;
}

namespace {

// Runs the open or the save dialog; the chosen path, or empty.
std::string run_file_dialog(void* owner, const FileDialogRequest& request, bool save) {
  const std::wstring filters = file_filter_text(request.filters);
  const std::wstring title = wide_text(request.title);
  const std::wstring extension = wide_text(request.default_extension);
  std::wstring path = wide_text(request.file_name);
  path.resize(32768, L'\0');  // the longest path Windows has
  wchar_t documents[MAX_PATH] = L"";
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = dialog_owner(owner);
  dialog.lpstrFilter = filters.c_str();
  dialog.nFilterIndex = 1;
  // The dialog writes the chosen path into this buffer, over the default name it starts with;
  // nMaxFile is the buffer's size in wide characters.
  dialog.lpstrFile = path.data();
  dialog.nMaxFile = static_cast<DWORD>(path.size());
  dialog.lpstrTitle = title.empty() ? nullptr : title.c_str();
  dialog.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
  dialog.Flags = save ? save_file_flags() : open_file_flags();
  // Only the save dialog starts in the user's Documents folder; when that folder is not found,
  // Windows picks the starting folder.
  if (save && SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, documents) == S_OK)
    dialog.lpstrInitialDir = documents;
  if (!(save ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog))) return {};
  // Drops the null padding that follows the path in the buffer.
  path.resize(wcslen(path.c_str()));
  return utf8_text(path);
}

}  // namespace

std::optional<std::string> system_open_file(void* owner, const FileDialogRequest& request) {
  return run_file_dialog(owner, request, false);
}

std::optional<std::string> system_save_file(void* owner, const FileDialogRequest& request) {
  return run_file_dialog(owner, request, true);
}
