/*
 * Reads a batch plan into PlanRow values. The text, minus a leading byte-order mark, is cut into
 * rows by parse_csv, with a separator guessed from the first line. The first row must name the
 * columns. Each later row becomes a PlanRow that starts from the template's values and takes the
 * row's non-empty cells over them. Dongles and boards are checked for repeats through maps from
 * the normal form to the row that first held it. The first bad cell ends the reading: rows read
 * before it stay in `plan`. csv_line writes CSV the other way, always with commas.
 */
#include "cli/plan_csv.h"

#include "cli/message_text.h"
#include "codec/board_address.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace {

// The first column names each row's dongle by its identification number or its serial number.
const char* const DONGLE_COLUMN = "dongle";
const char* const SERIAL_COLUMN = "serial";
constexpr size_t SERIAL_SIZE = 8;
// Over the air: the board that relays to the row's dongle.
const char* const BOARD_COLUMN = "board";
// Spreadsheet programs begin a CSV file saved as UTF-8 with a byte-order mark.
const char* const UTF8_BOM = "\xEF\xBB\xBF";

// Only spaces and tabs are cut, and blank text gives "": " ab\t" keeps "ab" (from 1, last 2,
// length 2).
std::string trimmed(const std::string& text) {
  size_t from = text.find_first_not_of(" \t");
  if (from == std::string::npos) return "";
  return text.substr(from, text.find_last_not_of(" \t") - from + 1);
}

std::string where(const CsvRow& row, size_t column, const std::string& name) {
  return "row " + std::to_string(row.line) + ", column " + std::to_string(column + 1) +
         (name.empty() ? "" : " (" + name + ")") + ": ";
}

// The dongle a row names, in normal form; false with `error` (what is wrong with it).
bool dongle_cell(const std::string& column, const std::string& value, std::string& normal, std::string& error) {
  // An identification number goes through the site document's field rules as an Id field. A serial
  // number is only checked and kept as typed.
  if (column == DONGLE_COLUMN) {
    FieldSpec id_spec{DONGLE_COLUMN, FieldKind::Id, 0, 0, -1};
    return normalize_field_value(id_spec, value, normal, error);
  }
  // Each byte must lie above space and below DEL, so spaces, control bytes and non-ASCII bytes are
  // refused.
  if (value.size() != SERIAL_SIZE ||
      !std::all_of(value.begin(), value.end(), [](unsigned char c) { return c > ' ' && c < 0x7F; })) {
    error = "must be 8 characters (letters, digits, signs)";
    return false;
  }
  normal = value;
  return true;
}

// ';' when the line of column names has semicolons and no comma, else ','.
char cell_separator(const std::string& text) {
  // Only the text before the first line break counts: "dongle;meter1.t1" gives ';', and
  // "dongle;a,b" gives ','.
  const std::string first = text.substr(0, text.find('\n'));
  return first.find(',') == std::string::npos && first.find(';') != std::string::npos ? ';' : ',';
}

}  // namespace

// A state machine over the bytes. `quoted` is set inside double quotes. `line` counts every line
// break, those inside quotes too, so each row records where it starts. A row is kept only when
// `row_has_text` was set.
bool parse_csv(const std::string& text, std::vector<CsvRow>& rows, std::string& error, char separator) {
  if (text.find('\0') != std::string::npos) {
    error = "is not a CSV file (it holds binary data)";
    return false;
  }
  CsvRow row;
  std::string cell;
  bool quoted = false, row_has_text = false;
  int line = 1;
  row.line = 1;
  // An empty cell is pushed as well, so "a," gives two cells and every kept row has at least one.
  auto end_cell = [&] {
    row.cells.push_back(cell);
    cell.clear();
  };
  // This runs before `line` is raised at the break, so the next row starts on line + 1.
  auto end_row = [&] {
    end_cell();
    if (row_has_text) rows.push_back(row);
    row = CsvRow{};
    row.line = line + 1;
    row_has_text = false;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // A doubled quote inside quotes stands for one quote; the second one is skipped.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        cell += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        // A line break inside quotes belongs to the cell and does not end the row.
        if (c == '\n') ++line;
        cell += c;
      }
      continue;
    }
    if (c == '"') {
      quoted = true;
      // A quoted cell, even "", makes the row count.
      row_has_text = true;
    } else if (c == separator) {
      end_cell();
      // A separator makes the row count, so ",," is a row of three empty cells.
      row_has_text = true;
    } else if (c == '\n') {
      end_row();
      ++line;
    } else if (c != '\r') {
      cell += c;
      // Spaces alone do not make a row, so a line of blanks is skipped like an empty one.
      if (!std::isspace(static_cast<unsigned char>(c))) row_has_text = true;
    }
  }
  if (quoted) {
    // The line given is the one where the row with the open quote begins.
    error = "is not a CSV file (a quote opened on line " + std::to_string(row.line) + " is never closed)";
    return false;
  }
  // Takes in a last line that has no line end. After a final line break this row is empty and is
  // dropped.
  end_row();
  return true;
}

// A cell holding a comma, a quote, CR or LF is quoted, with inner quotes doubled: a"b,c becomes
// "a""b,c". Leading or trailing spaces alone do not cause quoting.
std::string csv_line(const std::vector<std::string>& cells) {
  std::string line;
  for (size_t i = 0; i < cells.size(); ++i) {
    const std::string& c = cells[i];
    if (i) line += ',';
    if (c.find_first_of(",\"\r\n") == std::string::npos) {
      line += c;
      continue;
    }
    line += '"';
    for (char ch : c) line += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    line += '"';
  }
  return line + "\n";
}

bool read_plan(const std::string& file_text, const SiteValues& template_values, std::vector<PlanRow>& plan,
               std::string& error) {
  // rfind at position 0 tests whether the text begins with the mark; its 3 bytes are then cut off.
  const std::string text = file_text.rfind(UTF8_BOM, 0) == 0 ? file_text.substr(3) : file_text;
  if (trimmed(text).rfind('{', 0) == 0) {
    error = "is a JSON document, not a CSV plan (a site document goes with --template)";
    return false;
  }
  std::vector<CsvRow> rows;
  if (!parse_csv(text, rows, error, cell_separator(text))) return false;
  // A kept row always has a first cell. An empty file gives no rows and so "" here, which fails
  // the test below.
  const std::string first = rows.empty() ? "" : trimmed(rows[0].cells[0]);
  if (first != DONGLE_COLUMN && first != SERIAL_COLUMN) {
    error = "is not a CSV plan: its first line must name the columns, beginning with \"dongle\" (or \"serial\")";
    return false;
  }
  const CsvRow& header = rows[0];
  std::vector<std::string> names;
  for (size_t c = 0; c < header.cells.size(); ++c) {
    const std::string name = trimmed(header.cells[c]);
    // Column 0 is the dongle or serial column and is not a field. "board" is accepted though it is
    // not a field either.
    if (c > 0 && name != BOARD_COLUMN && !find_field(name)) {
      error = where(header, c, "") + "unknown field \"" + printable(name) + "\"";
      return false;
    }
    // Names are compared after trimming, so " meter1.t1" repeats "meter1.t1". Column 0 takes part
    // too.
    if (std::find(names.begin(), names.end(), name) != names.end()) {
      error = where(header, c, "") + "the column " + name + " is given twice";
      return false;
    }
    names.push_back(name);
  }
  if (rows.size() == 1) {
    error = "holds no dongle (only the line of column names)";
    return false;
  }
  std::map<std::string, int> seen, boards_seen;
  for (size_t r = 1; r < rows.size(); ++r) {
    const CsvRow& row = rows[r];
    // The count must match exactly: a row with a trailing separator has one column more.
    if (row.cells.size() != names.size()) {
      error = "row " + std::to_string(row.line) + ": " + std::to_string(row.cells.size()) + " columns, the first line names " +
              std::to_string(names.size());
      return false;
    }
    PlanRow p;
    p.row = row.line;
    p.wanted = template_values;
    // Who a dongle is comes from its row, never from the template.
    p.wanted.erase("dongle.id");
    for (size_t c = 0; c < names.size(); ++c) {
      const std::string value = trimmed(row.cells[c]);
      std::string normal, why;
      if (c == 0) {
        // The kind of check depends on the header's first name, `first`, not on this row.
        if (!dongle_cell(first, value, normal, why)) {
          error = where(row, c, names[c]) + first + " \"" + printable(value) + "\" " + why;
          return false;
        }
        // Repeats are found on the normal form, not on the typed text.
        auto [it, fresh] = seen.emplace(normal, row.line);
        if (!fresh) {
          error = where(row, c, names[c]) + first + " " + normal + " is also in row " + std::to_string(it->second);
          return false;
        }
        (first == DONGLE_COLUMN ? p.dongle_id : p.serial) = normal;
        if (first == DONGLE_COLUMN) p.dongle_text = value;
        continue;
      }
      // An empty cell keeps the template's value. For "board" it leaves p.board unset.
      if (value.empty()) continue;
      if (names[c] == BOARD_COLUMN) {
        if (!normal_board_entry(value, p.board)) {
          error = where(row, c, names[c]) + "\"" + printable(value) +
                  "\" is not a board address (mmmm-iiiiiiii-vv-tt, e.g. 2ed2-21000001-01-0e)";
          return false;
        }
        // Two rows may not relay through the same board.
        auto [it, fresh] = boards_seen.emplace(p.board, row.line);
        if (!fresh) {
          error = where(row, c, names[c]) + "board " + p.board + " is also in row " + std::to_string(it->second);
          return false;
        }
        continue;
      }
      // find_field cannot give null here, since the header loop accepted every other name only
      // through it.
      const FieldSpec& spec = *find_field(names[c]);
      if (!normalize_field_value(spec, value, normal, why)) {
        // A wrong key may be a key all the same: it is not repeated.
        error = where(row, c, names[c]) + (spec.kind == FieldKind::Key ? "" : "\"" + printable(value) + "\" ") + why;
        return false;
      }
      // The row's value replaces the template's value for that field.
      p.wanted[names[c]] = normal;
    }
    plan.push_back(p);
  }
  return true;
}
