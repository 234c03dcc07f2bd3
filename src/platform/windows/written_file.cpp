#include "platform/written_file.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include "platform/windows/wide_text.h"

// Windows keeps who may read a file in the access list the file takes from its folder:
// `owner_only` has no mode to set here. The path is UTF-8 (as the save dialog gives it).
int create_for_writing(const std::string& path, bool) {
  return _wopen(wide_text(path).c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

int sync_to_disk(int fd) { return _commit(fd); }
