// The result file of a batch: one CSV row per dongle, on disk (written and synced) as soon as
// that dongle ends, so that a crash or a power loss later leaves every finished row.
#pragma once

#include <string>
#include <vector>

#include "platform/synced_lines.h"
#include "session/dongle_batch.h"

class ResultRecord {
 public:
  // Creates (or empties) the file.
  bool open(const std::string& path, std::string& error);
  bool writeHeader(std::string& error);
  bool add(const RowResult& row, const std::string& time, std::string& error);

 private:
  bool writeLine(const std::vector<std::string>& cells, std::string& error);

  SyncedLines file_;
};
