/*
 * Writes the site document through open_written_file with ExistingFile::Empty, then syncs it. On a
 * failure the file is closed, and it is removed only when this call created it.
 */
#include "cli/document_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/written_file.h"

bool write_document_file(const std::string& path, const std::string& text, bool private_file, std::string& error) {
  bool made = false;
  std::string why;
  const int fd = open_written_file(path, ExistingFile::Empty, private_file, made, why);
  if (fd >= 0) {
    // A device such as /dev/null has nothing to sync.
    const bool written = write_all(fd, text) && (sync_to_disk(fd) == 0 || errno == EINVAL);
    // errno from the failing write or sync becomes the reason.
    why = written ? "" : std::strerror(errno);
    close(fd);
    if (written) return true;
    if (made && std::remove(path.c_str()) == 0) why += " (the file is removed again)";
  }
  error = path + ": the site document cannot be written: " + why;
  return false;
}
