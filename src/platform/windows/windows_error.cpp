/*
 * Turns a Windows error code into the system's own text, without its trailing line ends and
 * spaces, and into an errno value; any code the switch does not name maps to EIO.
 */
#include "platform/windows/windows_error.h"

#include <cerrno>

std::string windows_error_text(DWORD code) {
  char text[512];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                           sizeof text, nullptr);
  while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' ')) --n;
  // Also reached when the text was nothing but line ends and spaces.
  if (n == 0) return "Windows error " + std::to_string(code);
  return std::string(text, n);
}

int errno_of_windows_error(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_FILE_TOO_LARGE: return EFBIG;
    case ERROR_WRITE_PROTECT: return EROFS;
    default: return EIO;
  }
}
