#include "platform/config_file.h"

#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "platform/settings.h"
#include "platform/windows/windows_error.h"

namespace {

// A file larger than this cannot read back, however its lines are cut.
constexpr int64_t kMaxFileBytes = 1 << 20;
constexpr const char* kTempMarker = ".kelvaro-write.";
constexpr ULONGLONG kStaleTempAge100ns = 60ULL * 10000000ULL;  // a minute

ConfigBytes unable_to_open(const std::string& path, const std::string& cause, bool missing = false) {
  ConfigBytes result;
  result.status = missing ? ConfigBytes::Missing : ConfigBytes::Unreadable;
  result.error = "Unable to open file\n" + path + ": " + cause + "\n";
  return result;
}

std::string in_place_of_the_file(const char* kind) { return std::string(kind) + " is in place of the file; remove it"; }

// Why a file of the configuration folder is not a plain file, or empty when it is one. A link
// (any reparse point) is never followed: its target, maybe some private file, would be read
// and written back here.
std::string not_a_plain_file(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file, &info)) return windows_error_text(GetLastError());
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return in_place_of_the_file("a link");
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return in_place_of_the_file("a folder");
  if (GetFileType(file) != FILE_TYPE_DISK) return in_place_of_the_file("a device");
  return {};
}

bool read_all(HANDLE file, std::string& bytes) {
  char chunk[4096];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, chunk, sizeof chunk, &got, nullptr)) return false;
    if (got == 0) return true;
    bytes.append(chunk, got);
    if (static_cast<int64_t>(bytes.size()) > kMaxFileBytes) return true;
  }
}

bool write_all(HANDLE file, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD written = 0;
    const size_t left = bytes.size() - done;
    const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
    if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0) return false;
    done += written;
  }
  return true;
}

// Removes temporary files that a write killed halfway left behind; young ones may belong to
// a write of another Kelvaro that is under way. Only names of our own form are touched.
void remove_stale_temps(const std::string& folder, const std::string& file_name) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\" + file_name + kTempMarker + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  FILETIME now_time;
  GetSystemTimeAsFileTime(&now_time);
  const ULONGLONG now = (static_cast<ULONGLONG>(now_time.dwHighDateTime) << 32) | now_time.dwLowDateTime;
  do {
    const ULONGLONG written =
        (static_cast<ULONGLONG>(found.ftLastWriteTime.dwHighDateTime) << 32) | found.ftLastWriteTime.dwLowDateTime;
    if (!(found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
        now > written + kStaleTempAge100ns)
      DeleteFileA((folder + "\\" + found.cFileName).c_str());
  } while (FindNextFileA(search, &found));
  FindClose(search);
}

// A new temporary file beside the configuration file, made with CREATE_NEW so that no other
// file is ever written over; its writes go through to the disk.
HANDLE create_temp(const std::string& base, std::string& temp) {
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    char unique[32];
    std::snprintf(unique, sizeof unique, "%06lx", (GetCurrentProcessId() * 7919UL + GetTickCount() + attempt) & 0xFFFFFFUL);
    temp = base + unique;
    HANDLE file = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
  }
  return INVALID_HANDLE_VALUE;
}

}  // namespace

ConfigBytes read_config_bytes() {
  const std::string path = settings::config_file_path();
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return unable_to_open(path, windows_error_text(error),
                          error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND);
  }
  ConfigBytes result;
  LARGE_INTEGER size{};
  const std::string kind = not_a_plain_file(file);
  if (!kind.empty()) {
    result = unable_to_open(path, kind);
  } else if (!GetFileSizeEx(file, &size)) {
    result = unable_to_open(path, windows_error_text(GetLastError()));
  } else if (size.QuadPart > kMaxFileBytes) {
    result = config_too_big(path);
  } else if (!read_all(file, result.bytes)) {
    result = unable_to_open(path, windows_error_text(GetLastError()));
  } else if (!config_text_reads_back(result.bytes)) {
    result = config_too_big(path);
  }
  CloseHandle(file);
  return result;
}

// The new text goes to a temporary file that replaces the old one in one move, so the file
// is never left half written. The new file takes its permissions from the folder (the
// installer lets the Users group change what is in it).
int write_config_bytes(const std::string& bytes) {
  const std::string path = settings::config_file_path();
  const std::string folder = settings::config_dir();
  const std::string file_name = path.substr(path.find_last_of('\\') + 1);
  remove_stale_temps(folder, file_name);
  std::string temp;
  HANDLE file = create_temp(path + kTempMarker, temp);
  if (file == INVALID_HANDLE_VALUE) {
    errno = errno_of_windows_error(GetLastError());
    return 0;
  }
  bool written = write_all(file, bytes) && FlushFileBuffers(file);
  DWORD error = written ? 0 : GetLastError();
  if (!CloseHandle(file) && written) {
    written = false;
    error = GetLastError();
  }
  if (written && !MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    written = false;
    error = GetLastError();
  }
  if (!written) {
    DeleteFileA(temp.c_str());
    errno = errno_of_windows_error(error);
    return 0;
  }
  return 1;
}
