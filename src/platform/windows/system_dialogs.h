// What the Windows dialogs are given, built apart from the calls so that a test can read it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "platform/system_dialogs.h"

// MessageBoxW's style: buttons, icon, default button, modal to its owner.
UINT message_box_style(MessageKind kind);

// The filters of the open and save dialogs: "name\0pattern\0" for each, and a closing "\0".
std::wstring file_filter_text(const std::vector<FileFilter>& filters);

// The flags of the open dialog (Explorer style, existing files only, no read-only box) and of
// the save dialog (Explorer style, an existing folder, no read-only box).
DWORD open_file_flags();
DWORD save_file_flags();
