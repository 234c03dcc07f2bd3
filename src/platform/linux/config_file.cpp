#include "platform/config_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/linux/config_folder.h"
#include "platform/settings.h"

namespace {

// A file larger than this cannot read back, however its lines are cut.
constexpr off_t kMaxFileBytes = 1 << 20;
constexpr mode_t kFileMode = 0660;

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

// A write beyond the file-size limit raises SIGXFSZ, which ends the program by default:
// while this lives the write fails with EFBIG instead, as it fails with ENOSPC on a full disk.
class FileSizeSignalIgnored {
 public:
  FileSizeSignalIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, &saved_);
  }
  ~FileSizeSignalIgnored() { ::sigaction(SIGXFSZ, &saved_, nullptr); }
  FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
  FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

 private:
  struct sigaction saved_ {};
};

const char* file_kind(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

ConfigBytes failed(ConfigBytes::Status status, const std::string& error) {
  ConfigBytes result;
  result.status = status;
  result.error = error;
  return result;
}

ConfigBytes unable_to_open(const std::string& path, const std::string& cause, bool missing = false) {
  return failed(missing ? ConfigBytes::Missing : ConfigBytes::Unreadable,
                "Unable to open file\n" + path + ": " + cause + "\n");
}

std::string in_place_of_the_file(const char* kind) { return std::string(kind) + " is in place of the file; remove it"; }

bool read_all(int fd, std::string& bytes) {
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    bytes.append(chunk, static_cast<size_t>(n));
    if (bytes.size() > static_cast<size_t>(kMaxFileBytes)) return true;
  }
}

void sync_folder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// A write's new text goes to "Kelvaro.ini.kelvaro-write.XXXXXX", created exclusively
// (mkstemp), and is renamed over the file. Only names of exactly that form are ours: backups
// and copies that people keep beside the file ("Kelvaro.ini.backup", ".orig01") are never
// touched.
constexpr const char* kTempMarker = ".kelvaro-write.";
constexpr const char* kTempUnique = "XXXXXX";
constexpr time_t kStaleTempSeconds = 60;

std::string temp_prefix(const std::string& file_name) { return file_name + kTempMarker; }

bool is_our_temp_name(const std::string& name, const std::string& prefix) {
  const size_t unique_length = std::strlen(kTempUnique);
  if (name.size() != prefix.size() + unique_length || name.compare(0, prefix.size(), prefix) != 0) return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// Removes temporary files that a write killed halfway left behind. Young ones may belong to
// a write of another Kelvaro that is under way and are left alone.
void remove_stale_temps(const std::string& folder, const std::string& file_name) {
  const std::string prefix = temp_prefix(file_name);
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  const time_t now = std::time(nullptr);
  while (const dirent* entry = ::readdir(dir)) {
    if (!is_our_temp_name(entry->d_name, prefix)) continue;
    const std::string temp = folder + "/" + entry->d_name;
    struct stat st {};
    if (::lstat(temp.c_str(), &st) == 0 && S_ISREG(st.st_mode) && now - st.st_mtime > kStaleTempSeconds)
      ::unlink(temp.c_str());
  }
  ::closedir(dir);
}

}  // namespace

// The group is set in case the folder does not pass its own on (no set-group-ID bit).
bool set_shared_mode(int fd, const std::string& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0 && ::fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
    // A user outside the folder's group cannot give the file to it: it keeps their own.
  }
  return ::fchmod(fd, kFileMode) == 0;
}

std::string config_open_cause(const std::string& path, int error) {
  struct stat st {};
  if (error == ELOOP && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
    return in_place_of_the_file("a symbolic link");
  return std::strerror(error);
}

ConfigBytes read_config_bytes() {
  const std::string path = settings::config_file_path();
  // Without O_NONBLOCK the open of a FIFO waits for a writer that may never come. A link is
  // not followed: its target, maybe some private file, would be read and written back here.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    return unable_to_open(path, config_open_cause(path, error), error == ENOENT);
  }
  struct stat st {};
  ConfigBytes result;
  if (::fstat(fd, &st) != 0) {
    result = unable_to_open(path, std::strerror(errno));
  } else if (!S_ISREG(st.st_mode)) {
    result = unable_to_open(path, in_place_of_the_file(file_kind(st.st_mode)));
  } else if (st.st_size > kMaxFileBytes) {
    result = config_too_big(path);
  } else if (!read_all(fd, result.bytes)) {
    result = unable_to_open(path, std::strerror(errno));
  } else if (!config_text_reads_back(result.bytes)) {
    result = config_too_big(path);
  }
  ::close(fd);
  return result;
}

int write_config_bytes(const std::string& bytes) {
  const std::string path = settings::config_file_path();
  const std::string folder = settings::config_dir();
  const std::string file_name = path.substr(path.find_last_of('/') + 1);
  remove_stale_temps(folder, file_name);
  std::string temp = folder + "/" + temp_prefix(file_name) + kTempUnique;
  const FileSizeSignalIgnored size_limit_reported;
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return 0;
  bool written = set_shared_mode(fd, folder) && write_all(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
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


