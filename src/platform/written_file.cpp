/*
 * Writes the whole text, retrying after EINTR and after short writes; a write of zero bytes is
 * reported as ENOSPC.
 */
#include "platform/written_file.h"

#include <unistd.h>

#include <cerrno>

bool write_all(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const auto n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}
