#include "platform/written_file.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

// Windows keeps who may read a file in the access list the file takes from its folder:
// `owner_only` has no mode to set here.
int create_for_writing(const std::string& path, bool) {
  return _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

// Windows opens files without waiting; devices and folders are refused by their type.
int create_regular_for_writing(const std::string& path, bool owner_only, bool* not_regular) {
  struct _stat64 st {};
  *not_regular = _stat64(path.c_str(), &st) == 0 && (st.st_mode & _S_IFMT) != _S_IFREG;
  return *not_regular ? -1 : create_for_writing(path, owner_only);
}

int sync_to_disk(int fd) { return _commit(fd); }
