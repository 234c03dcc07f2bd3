/*
 * Takes an exclusive lock over the whole lock file beside the configuration file, so that only one
 * holder at a time changes the configuration. The constructor opens the file, retries LockFileEx
 * every kRetryEvery until `wait` runs out, then hands the handle to the C runtime as the
 * descriptor fd_. The destructor closes that descriptor, which drops the lock. On failure the
 * handle is closed and error_ holds a message saying nothing was changed.
 */
#include "platform/config_lock.h"

#include <io.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <thread>

#include "platform/settings.h"
#include "platform/windows/windows_error.h"

namespace {

constexpr std::chrono::milliseconds kRetryEvery{10};

// Opens the lock file, making it when it is missing. A link in its place is refused, never
// followed (nor made into a file where it points). A file made by another user may be
// read-only to us: a read handle locks as well.
HANDLE open_lock_file(const std::string& path, std::string& error) {
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  const DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_ALWAYS, flags, nullptr);
  // A read-only handle cannot create the file, so this second try only opens one that already
  // exists.
  if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED)
    file = CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, flags, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = path + ": " + windows_error_text(GetLastError());
    return INVALID_HANDLE_VALUE;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  // FILE_FLAG_OPEN_REPARSE_POINT opened a link itself rather than its target, so its attributes
  // show the reparse point here and it is refused.
  if (!GetFileInformationByHandle(file, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) ||
      GetFileType(file) != FILE_TYPE_DISK) {
    error = path + " is not a regular file; remove it";
    CloseHandle(file);
    return INVALID_HANDLE_VALUE;
  }
  return file;
}

bool try_lock(HANDLE file) {
  // A zero offset with a length of MAXDWORD:MAXDWORD covers every possible byte, whatever the
  // file's size.
  OVERLAPPED whole_file{};
  return LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole_file);
}

}  // namespace

std::string config_lock_path() { return settings::config_file_path() + ".lock"; }

ConfigFileLock::ConfigFileLock(std::chrono::milliseconds wait) {
  const std::string path = config_lock_path();
  std::string cause;
  HANDLE file = open_lock_file(path, cause);
  if (file == INVALID_HANDLE_VALUE) {
    error_ = "File error\nThe lock of the configuration file cannot be taken.\n" + cause + "\nNothing was changed.";
    return;
  }
  const auto give_up = std::chrono::steady_clock::now() + wait;
  while (!try_lock(file)) {
    const DWORD error = GetLastError();
    // Only ERROR_LOCK_VIOLATION, the lock held elsewhere, is retried; any other error fails at
    // once. With a zero wait exactly one attempt is made.
    if (error != ERROR_LOCK_VIOLATION || std::chrono::steady_clock::now() >= give_up) {
      CloseHandle(file);
      char waited[32];
      // The wait shown in seconds with one decimal: 2500 ms prints "2.5 s".
      std::snprintf(waited, sizeof waited, "%.1f s", static_cast<double>(wait.count()) / 1000.0);
      error_ = error == ERROR_LOCK_VIOLATION
                   ? "File error\nThe configuration file is being changed by another Kelvaro: its lock " + path +
                         " stayed taken for " + waited +
                         ".\nNothing was changed. Try again; if this stays, close the other Kelvaro."
                   : "File error\nThe lock of the configuration file cannot be taken.\n" + path + ": " +
                         windows_error_text(error) + "\nNothing was changed.";
      return;
    }
    std::this_thread::sleep_for(kRetryEvery);
  }
  // On success the descriptor owns the handle, so _close in the destructor closes the handle too;
  // on failure the handle is still ours and is closed here.
  fd_ = _open_osfhandle(reinterpret_cast<intptr_t>(file), 0);
  if (fd_ < 0) {
    CloseHandle(file);
    error_ = "File error\nThe lock of the configuration file cannot be taken.\n" + path + "\nNothing was changed.";
  }
}

ConfigFileLock::~ConfigFileLock() {
  if (fd_ >= 0) _close(fd_);  // closing the handle releases the lock
}
