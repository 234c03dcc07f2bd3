#include "platform/written_file.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

// Windows keeps who may read a file in the access list the file takes from its folder:
// `owner_only` has no mode to set here.
int create_for_writing(const std::string& path, bool) {
  return _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

int sync_to_disk(int fd) { return _commit(fd); }
