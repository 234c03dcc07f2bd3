#include "platform/private_file.h"

#include <windows.h>

#include "platform/windows/windows_error.h"

bool read_secret_file(const std::string& path, std::string& text, std::string& warning, std::string& error) {
  warning.clear();
  return read_private_file(path, text, error);
}

bool read_private_file(const std::string& path, std::string& text, std::string& error) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = path + ": cannot be read: " + windows_error_text(GetLastError());
    return false;
  }
  if (GetFileType(file) != FILE_TYPE_DISK) {
    error = path + ": is not a file";
    CloseHandle(file);
    return false;
  }
  char buffer[4096];
  DWORD got = 0;
  BOOL ok = TRUE;
  while ((ok = ReadFile(file, buffer, sizeof buffer, &got, nullptr)) && got > 0) text.append(buffer, got);
  const DWORD read_error = GetLastError();
  CloseHandle(file);
  if (!ok) {
    error = path + ": cannot be read: " + windows_error_text(read_error);
    return false;
  }
  return true;
}

// Windows writes a crashed program's memory to disk only where an administrator asked for
// it (Windows Error Reporting's LocalDumps); the fault dialog, which offers to send a report,
// is turned off here.
bool forbid_core_dumps() {
  SetErrorMode(SetErrorMode(0) | SEM_NOGPFAULTERRORBOX);
  return true;
}
