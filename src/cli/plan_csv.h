// The batch plan of kelvaro-cli (CSV, one row per dongle) and its result file.
//
//   dongle,meter1.mbus_address,meter1.key
//   40000001,5,00112233445566778899AABBCCDDEEFF
//
// Spreadsheet programs set to a language that writes decimal commas save CSV with ";" between
// the cells: a plan whose first line has semicolons and no comma is read that way.
// The first line names the columns: "dongle" (the dongle's identification number, 8 hex
// digits) or "serial" (its serial number, 8 characters), and then any fields of the site
// document ("dongle.options", "meter2.t1", ...), and "board": the address of the board that
// relays to the dongle over the air ("2ed2-21000001-01-0e"), for a batch through the USB
// radio stick; the wired link has no use for it.
// An empty cell leaves that field as the template (or the dongle) has it.
#pragma once

#include <string>
#include <vector>

#include "session/dongle_batch.h"

struct CsvRow {
  int line = 0;  // where the row starts in the file, from 1
  std::vector<std::string> cells;
};

// RFC 4180 cells: commas (or `separator`), double quotes with "" inside, CRLF or LF line ends;
// blank lines are skipped. False with `error` when the text is not CSV (a NUL byte, a quote
// left open).
bool parse_csv(const std::string& text, std::vector<CsvRow>& rows, std::string& error, char separator = ',');

// One line of CSV (quoted where needed), with its line end.
std::string csv_line(const std::vector<std::string>& cells);

// The plan's rows over the template's values. Every row is checked before anything is
// sent: false with `error` naming the row and column of the first bad cell.
bool read_plan(const std::string& text, const SiteValues& template_values, std::vector<PlanRow>& rows,
               std::string& error);
