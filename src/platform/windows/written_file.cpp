#include "platform/written_file.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include "platform/windows/wide_text.h"

// Windows keeps who may read a file in the access list the file takes from its folder:
// `owner_only` has no mode to set here. The path is UTF-8 (as the save dialog gives it).
int create_for_writing(const std::string& path, bool) {
  return _wopen(wide_text(path).c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

int open_written_file(const std::string& path, ExistingFile existing, bool, bool& made, std::string& why) {
  made = false;
  struct _stat64 st {};
  const bool there = _wstat64(wide_text(path).c_str(), &st) == 0;
  if (there && (st.st_mode & _S_IFDIR)) {
    why = "it is a folder";
    return -1;
  }
  if (there && existing == ExistingFile::Refuse) {
    why = std::strerror(EEXIST);
    return -1;
  }
  const int flags = _O_WRONLY | _O_CREAT | _O_BINARY | _O_NOINHERIT | _O_TRUNC;
  const int fd = _wopen(wide_text(path).c_str(), flags, _S_IREAD | _S_IWRITE);
  if (fd < 0) {
    why = std::strerror(errno);
    return -1;
  }
  made = !there;
  return fd;
}

bool others_may_read(int) { return false; }

int sync_to_disk(int fd) { return _commit(fd); }
