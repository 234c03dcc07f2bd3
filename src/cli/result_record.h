// The result file of a batch: one CSV row per dongle, on disk (written and synced) as soon as
// that dongle ends, so that a crash or a power loss later leaves every finished row.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "session/dongle_batch.h"

class ResultRecord {
 public:
  ResultRecord() = default;
  ~ResultRecord();
  ResultRecord(const ResultRecord&) = delete;
  ResultRecord& operator=(const ResultRecord&) = delete;

  // Creates (or empties) the file.
  bool open(const std::string& path, std::string& error);
  bool writeHeader(std::string& error);
  bool add(const RowResult& row, const std::string& time, std::string& error);

 private:
  bool writeLine(const std::vector<std::string>& cells, std::string& error);

  int fd_ = -1;
  std::string path_;
  int64_t complete_ = 0;  // bytes of the rows written whole
};
