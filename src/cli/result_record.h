// The result file of a batch: one CSV row per dongle, on disk (written and synced) as soon as
// that dongle ends, so that a crash or a power loss later leaves every finished row. A file
// that holds rows is the record of an earlier run and is never replaced.
#pragma once

#include <string>
#include <vector>

#include "platform/synced_lines.h"
#include "session/dongle_batch.h"

// The columns of the result file. The first seven are those of the first versions, in their
// places; "port" and "program" say where and by what the row was done, "verified_in" names the
// earlier result file of a row that a resumed run carried over (verified there, not done again).
const std::vector<std::string>& result_columns();

class ResultRecord {
 public:
  // `port` and `program` ("kelvaro-cli 1.4.0") go on every row of this run.
  ResultRecord(std::string port, std::string program) : port_(std::move(port)), program_(std::move(program)) {}

  // Opens the file for this run: `path` when it does not exist or holds no row (a character
  // device such as /dev/null as it is); when it holds rows, a new file beside it
  // ("plan-result-run2.csv", the first name free), and `note` says so. A named pipe, a folder
  // or a socket is refused. False with `error` naming the file.
  bool open(const std::string& path, std::string& note, std::string& error);
  const std::string& path() const { return file_.path(); }

  // The line of column names; a file made for it that cannot take it is removed again.
  bool writeHeader(std::string& error);
  bool add(const RowResult& row, const std::string& time, std::string& error);
  // A row of an earlier run, in result_columns() order.
  bool carry(const std::vector<std::string>& cells, std::string& error);

 private:
  bool writeLine(const std::vector<std::string>& cells, std::string& error);

  std::string port_, program_;
  SyncedLines file_;
  bool made_ = false;  // this run created the file
};
