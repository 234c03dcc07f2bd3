/*
 * Reads and writes the configuration file as one whole text, and edits its COM-port first line.
 * rdCfgFile copies the file line by line into the caller's buffer. wrCfgFile first removes old
 * temporaries, then writes the text to a new temporary file, syncs it and renames it over the
 * file. The COM helpers work only on text in memory.
 */
#include "users/config_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>

#include "app/settings.h"

namespace {

constexpr size_t kMaxLineKept = 255;

void set_error(char* buffer, int size, const char* text) { std::snprintf(buffer, size, "%s", text); }

// Loops over partial writes and retries after EINTR; an error or a write of zero bytes gives
// false.
bool write_all(int fd, const char* data, size_t len) {
  while (len > 0) {
    ssize_t n = ::write(fd, data, len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    len -= static_cast<size_t>(n);
  }
  return true;
}

// Keeps the permission bits of the file being replaced; a new file gets 0666 less the umask, e.g.
// 0644 for umask 022. The umask can only be read by setting it, so it is put back at once.
mode_t new_file_mode(const std::string& path) {
  struct stat old {};
  if (::stat(path.c_str(), &old) == 0) return old.st_mode & 07777;
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

void sync_folder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

constexpr const char* kTempSuffix = ".XXXXXX";
constexpr time_t kStaleTempSeconds = 60;

// Removes temporary files that a write killed halfway left behind. Young ones may belong to
// a write of another Kelvaro that is under way and are left alone.
void remove_stale_temps(const std::string& folder, const std::string& path) {
  // Matches what mkstemp makes of path + kTempSuffix: "Kelvaro.ini" gives the prefix
  // "Kelvaro.ini." and, since the suffix's dot is already in it, names of 18 characters.
  const std::string prefix = path.substr(path.find_last_of('/') + 1) + ".";
  const size_t name_length = prefix.size() + std::strlen(kTempSuffix) - 1;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  const time_t now = std::time(nullptr);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() != name_length || name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string temp = folder + "/" + name;
    struct stat st {};
    if (::lstat(temp.c_str(), &st) == 0 && S_ISREG(st.st_mode) && now - st.st_mtime > kStaleTempSeconds)
      ::unlink(temp.c_str());
  }
  ::closedir(dir);
}

}  // namespace

int rdCfgFile(char* buffer, int size) {
  std::ifstream file(settings::config_file_path());
  buffer[0] = '\0';
  if (!file.is_open()) {
    set_error(buffer, size, "Unable to open file\n");
    return 0;
  }
  size_t used = 0;
  std::string line;
  // "a\nb" is copied as "a\nb\n" before the last newline is dropped; "a\nb\n" ends with one more,
  // empty read, so it comes back unchanged; an empty file gives the empty text.
  while (!file.eof()) {
    std::getline(file, line);
    if (file.bad() || (file.fail() && !file.eof())) {  // e.g. the path is a folder
      set_error(buffer, size, "Unable to open file\n");
      return 0;
    }
    // The whole line is checked, not its cut length, with room kept for its newline and the
    // terminator.
    if (used + line.size() >= static_cast<size_t>(size) - 1) {
      set_error(buffer, size, "File too big\n");
      return 0;
    }
    size_t kept = std::min(line.size(), kMaxLineKept);
    std::memcpy(buffer + used, line.data(), kept);
    used += kept;
    buffer[used++] = '\n';
    buffer[used] = '\0';
  }
  buffer[--used] = '\0';
  return 1;
}

int wrCfgFile(const char* text) {
  const std::string path = settings::config_file_path();
  const std::string folder = settings::config_dir();
  remove_stale_temps(folder, path);
  std::string temp = path + kTempSuffix;
  // mkstemp fills in the X's of temp and creates the file with mode 0600, hence the fchmod.
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return 0;
  // Synced before the rename, so the file's name never points at text not yet on disk.
  bool written = ::fchmod(fd, new_file_mode(path)) == 0 && write_all(fd, text, std::strlen(text)) && ::fsync(fd) == 0;
  written = (::close(fd) == 0) && written;
  if (!written || ::rename(temp.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    errno = error;
    return 0;
  }
  sync_folder(folder);
  return 1;
}

std::string cfg_com_item(const char* text) {
  if (std::strncmp(text, "COM", 3) != 0 || !std::strchr(text, ';')) return {};
  return std::string(text, strnlen(text, 6));
}

bool cfg_put_com_item(char* text, int size, const char* item) {
  char line[16];
  const int n = std::snprintf(line, sizeof line, "%s;\n", item);
  if (n < 0 || n >= static_cast<int>(sizeof line) || n >= size) return false;
  // The first line counts as a COM line when it is "COM", three more characters and ';', ended by
  // a newline or by the text's end.
  const size_t len = std::strlen(text);
  const bool starts_with_com_line =
      std::strncmp(text, "COM", 3) == 0 && len >= 7 && text[6] == ';' && (text[7] == '\n' || text[7] == '\0');
  if (len < static_cast<size_t>(n)) {
    if (len == 0 || starts_with_com_line) {
      std::memcpy(text, line, n + 1);
      return true;
    }
  } else if (starts_with_com_line) {
    // The new line is written over the text's first n bytes, e.g. "COM 12;\n" over "COM  3;\n".
    std::memcpy(text, line, n);
    return true;
  }
  // The first line is something else (a file made by hand): keep it and put the COM line
  // in front of it.
  if (len + n >= static_cast<size_t>(size)) return false;
  // memmove because the ranges overlap; the terminator moves along, and the check above keeps len
  // + n + 1 within size.
  std::memmove(text + n, text, len + 1);
  std::memcpy(text, line, n);
  return true;
}
