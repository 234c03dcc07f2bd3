#include "cli/result_record.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/plan_csv.h"
#include "platform/text_lines.h"
#include "platform/written_file.h"

namespace {

std::string spaced(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& n : names) text += (text.empty() ? "" : " ") + n;
  return text;
}

}  // namespace

ResultRecord::~ResultRecord() {
  if (fd_ >= 0) close(fd_);
}

bool ResultRecord::open(const std::string& path, std::string& error) {
  path_ = path;
  fd_ = create_for_writing(path, false);
  if (fd_ < 0) {
    error = path + ": cannot be written: " + std::strerror(errno);
    return false;
  }
  return true;
}

bool ResultRecord::writeHeader(std::string& error) {
  return writeLine({"row", "dongle", "result", "differed", "time", "written", "unacknowledged"}, error);
}

bool ResultRecord::add(const RowResult& row, const std::string& time, std::string& error) {
  return writeLine({std::to_string(row.row), row.dongle, row.result, spaced(row.differed), time, spaced(row.written),
                    spaced(row.unacknowledged)},
                   error);
}

bool ResultRecord::writeLine(const std::vector<std::string>& cells, std::string& error) {
  const std::string line = with_system_line_ends(csv_line(cells));
  size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = write(fd_, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = path_ + ": cannot be written: " + std::strerror(n < 0 ? errno : ENOSPC);
      // Leave whole rows only: a reader must not take half a row for a result.
      if (ftruncate(fd_, complete_) != 0) error += " (and its last row is cut off)";
      return false;
    }
    done += static_cast<size_t>(n);
  }
  // Devices and pipes have nothing to sync (EINVAL); a file that cannot be synced is not on disk.
  if (sync_to_disk(fd_) != 0 && errno != EINVAL && errno != EROFS) {
    error = path_ + ": cannot be written: " + std::strerror(errno);
    return false;
  }
  complete_ += static_cast<int64_t>(line.size());
  return true;
}
