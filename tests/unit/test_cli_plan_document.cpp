// kelvaro-cli's input files: the site document (JSON) and the batch plan (CSV), and the
// field values both carry.
#include <gtest/gtest.h>

#include <string>

#include "cli/plan_csv.h"
#include "cli/site_document.h"
#include "session/site_fields.h"

namespace {

// Tests how kelvaro-cli checks its two inputs: single field values through find_field and
// normalize_field_value, whole site documents through site_document_text and parse_site_document,
// and CSV batch plans through read_plan, plus the csv_line and parse_csv pair used for result
// lines. The same must-be texts appear in field, document and plan errors, the document adding an
// "at path:" prefix and the plan a row and column. read_plan lays each row over the template
// values, so a plan cell wins and an empty cell leaves the template's value. DocumentCase tables
// pair an input text with the exact error expected.
struct ValueCase {
  const char* field;
  const char* value;
  const char* normal;  // nullptr: refused
  // Expected refusal text; an accepted value must leave it empty.
  const char* why;
};

TEST(SiteFields, ValuesAreCheckedAndNormalized) {
  // Accepted values come back in one form: hex options lowercased (8F to 8f), the label after a
  // colon dropped from manufacturer and device type, a leading zero dropped from a number (0900 to
  // 900), an iek uppercased, and the crc16 form and a run of asterisks kept exactly as written.
  const ValueCase cases[] = {
      {"dongle.options", "8F", "8f", ""},
      {"dongle.options", "8", nullptr, "must be 2 hex digits, has 1"},
      {"dongle.id", "1234567G", nullptr, "must be 8 hex digits"},
      {"dongle.manufacturer", "0x2ED2:KVR", "0x2ed2", ""},
      {"dongle.manufacturer", "2ed2", nullptr, "must be 0x and 4 hex digits, e.g. 0x2ed2"},
      {"meter1.device_type", "0x07:Water", "0x07", ""},
      {"meter2.install_state", "256", nullptr, "must be a number from 0 to 255"},
      {"meter2.t1", "0900", "900", ""},
      {"meter2.t1", "65536", nullptr, "must be a number from 0 to 65535"},
      {"meter3.key", "00112233445566778899aabbccddeef", nullptr, "must be 32 hex digits, has 31"},
      {"meter3.iek", "00112233445566778899aabbccddeeff", "00112233445566778899AABBCCDDEEFF", ""},
      {"dongle.key", "crc16:0x1a2b", "crc16:0x1a2b", ""},
      {"dongle.key", "********************************", "********************************", ""},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " = " + c.value);
    const FieldSpec* spec = find_field(c.field);
    // ASSERT ends the whole test here, since the rest of the case would dereference a null spec.
    ASSERT_NE(spec, nullptr);
    std::string normal, why;
    // The return value must be true exactly when the case expects a normal form.
    EXPECT_EQ(normalize_field_value(*spec, c.value, normal, why), c.normal != nullptr);
    if (c.normal) {
      EXPECT_EQ(normal, c.normal);
    }
    EXPECT_EQ(why, c.why);
  }
  // Refused names: a meter slot above 4, a field meters do not have, a bare section, a meter field
  // under dongle, and a name without its dot.
  for (const char* unknown : {"meter5.t1", "meter1.serial", "dongle", "dongle.t1", "meter1t1"})
    EXPECT_EQ(find_field(unknown), nullptr) << unknown;
}

TEST(SiteDocument, RoundTripsTheValuesRead) {
  // The values mix dongle and meter fields, a crc16 key and an asterisk key, so the round trip
  // covers each kind of value the writer turns into JSON.
  const SiteValues values = {{"dongle.options", "07"},     {"dongle.id", "40000001"}, {"dongle.key", "crc16:0x1a2b"},
                             {"meter2.t1", "600"},         {"meter2.key", std::string(32, '*')},
                             {"meter4.mbus_address", "250"}};
  const std::string text = site_document_text(values);
  // The searched text includes the newline and two-space indent, so it pins the layout of the
  // header lines, not only their content.
  EXPECT_NE(text.find("\"format\": \"kelvaro-site\",\n  \"version\": 1"), std::string::npos) << text;
  EXPECT_NE(text.find("\"t1\": 600"), std::string::npos) << "numbers stay numbers";
  SiteValues back;
  std::string error;
  ASSERT_TRUE(parse_site_document(text, back, error)) << error;
  // The map read back must equal the one written, entry for entry: nothing added, dropped or
  // normalized differently.
  EXPECT_EQ(back, values);
}

struct DocumentCase {
  const char* text;
  // Exact error text expected; the batch plan tests reuse this struct for CSV input.
  const char* error;
};

TEST(SiteDocument, RefusesWhatIsNotASiteDocument) {
  // Checks run in order: JSON at all, the format entry, the version, then each section. 4294967297
  // is 2^32 + 1, which would read as version 1 if cut to 32 bits, so the error must show it whole;
  // slot 4294967298 likewise would read as slot 2 and pass. Wrong values are echoed as written, an
  // array as [...], and a key with a newline is shown escaped.
  const DocumentCase cases[] = {
      {"dongle,meter1.t1\n", "is not a JSON document"},
      {"{\"dongle\": {}}", "is JSON but not a site document (\"format\": \"kelvaro-site\" missing)"},
      {"{\"format\": \"kelvaro-site\"}", "has no version number"},
      {"{\"format\": \"kelvaro-site\", \"version\": 2}", "is of version 2, newer than this kelvaro-cli reads (1)"},
      {"{\"format\": 7, \"version\": 1}", "is JSON but not a site document (\"format\": \"kelvaro-site\" missing)"},
      {"[\"kelvaro-site\"]", "is JSON but not a site document (\"format\": \"kelvaro-site\" missing)"},
      {"{\"format\": \"kelvaro-site\", \"version\": 4294967297}",
       "is of version 4294967297, newer than this kelvaro-cli reads (1)"},
      {"{\"format\": \"kelvaro-site\", \"version\": 1.5}", "at version: 1.5 is not a version number (1, 2, ...)"},
      {"{\"format\": \"kelvaro-site\", \"version\": \"1\"}", "at version: \"1\" is not a version number (1, 2, ...)"},
      {"{\"format\": \"kelvaro-site\", \"version\": null}", "at version: null is not a version number (1, 2, ...)"},
      {"{\"format\": \"kelvaro-site\", \"version\": 0}", "at version: 0 is not a version number (1, 2, ...)"},
      {"{\"format\": \"kelvaro-site\", \"version\": 1, \"dongle\": {\"colour\": \"red\"}}", "at dongle.colour: unknown field"},
      {"{\"format\": \"kelvaro-site\", \"version\": 1, \"do\\nngle\": {}}", "has an unknown entry \"do\\nngle\""},
      {"{\"format\": \"kelvaro-site\", \"version\": 1, \"dongle\": []}", "at dongle: [] must be an object"},
      {"{\"format\": \"kelvaro-site\", \"version\": 1, \"dongle\": {\"options\": {}}}",
       "at dongle.options: {} must be a text in quotes"},
      {"{\"format\": \"kelvaro-site\", \"version\": 1, \"dongle\": {\"key\": 12}}", "at dongle.key: a key must be a text in quotes"},
      {"{\"format\": \"kelvaro-site\", \"version\": 1, \"dongle\": {\"key\": \"00112233445566778899AABBCCDDEEF\"}}",
       "at dongle.key: must be 32 hex digits, has 31"},
      {"{\"format\": \"kelvaro-site\", \"version\": 1, \"meters\": {}}", "at meters: {} must be a list"},
      {"{\"format\": \"kelvaro-site\", \"version\": 1, \"meters\": [null]}",
       "at meters[0]: null must be an object with a slot (1-4)"},
      {"{\"format\": \"kelvaro-site\", \"version\": 1, \"meters\": [{\"t1\": 5}]}", "at meters[0]: the slot (1-4) is missing"},
      {"{\"format\": \"kelvaro-site\", \"version\": 1, \"meters\": [{\"slot\": 1}, {\"slot\": 4294967298}]}",
       "at meters[1].slot: 4294967298 is not a slot (1-4)"},
      {"{\"format\": \"kelvaro-site\", \"version\": 1, \"meters\": [{\"slot\": 1.5}]}", "at meters[0].slot: 1.5 is not a slot (1-4)"},
      {"{\"format\": \"kelvaro-site\", \"version\": 1, \"meters\": [{\"slot\": true}]}", "at meters[0].slot: true is not a slot (1-4)"},
      {"{\"format\": \"kelvaro-site\", \"version\": 1, \"meters\": [{\"slot\": 0}]}", "at meters[0].slot: 0 is not a slot (1-4)"},
      {"{\"format\": \"kelvaro-site\", \"version\": 1, \"meters\": [{\"slot\": 2}, {\"slot\": 2}]}",
       "at meters[1].slot: meter slot 2 is given twice"},
      {"{\"format\": \"kelvaro-site\", \"version\": 1, \"meters\": [{\"slot\": 1, \"t1\": \"x\"}]}",
       "at meters[0].t1: \"x\" must be a number from 0 to 65535"},
      {"{\"format\": \"kelvaro-site\", \"version\": 1, \"meters\": [{\"slot\": 1, \"t1\": true}]}",
       "at meters[0].t1: true must be a number from 0 to 65535"},
      {"{\"format\": \"kelvaro-site\", \"version\": 1, \"meters\": [{\"slot\": 1, \"t1\": 1.5}]}",
       "at meters[0].t1: 1.5 must be a number from 0 to 65535"},
      {"{\"format\": \"kelvaro-site\", \"version\": 1, \"meters\": [{\"slot\": 3, \"mbus_address\": -1}]}",
       "at meters[0].mbus_address: -1 must be a number from 0 to 255"},
      {"{\"format\": \"kelvaro-site\", \"version\": 1, \"meters\": [{\"slot\": 3, \"mbus_address\": 4294967297}]}",
       "at meters[0].mbus_address: 4294967297 must be a number from 0 to 255"},
      {"{\"format\": \"kelvaro-site\", \"version\": 1, \"meters\": [{\"slot\": 1, \"t2\": [[5]]}]}",
       "at meters[0].t2: [...] must be a number from 0 to 65535"},
      {"{\"format\": \"kelvaro-site\", \"version\": 1, \"meters\": [{\"slot\": 1, \"options\": 7}]}",
       "at meters[0].options: 7 must be a text in quotes"},
  };
  for (const DocumentCase& c : cases) {
    SiteValues values;
    std::string error;
    EXPECT_FALSE(parse_site_document(c.text, values, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  // Nested deeper than any stack would take to write it out again.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  SiteValues values;
  std::string error;
  // The error shortens the 200000-character value to [...] instead of echoing it.
  EXPECT_FALSE(parse_site_document("{\"format\": \"kelvaro-site\", \"version\": 1, \"dongle\": " + deep + "}", values, error));
  EXPECT_EQ(error, "at dongle: [...] must be an object");
}

TEST(BatchPlan, RowsOverTheTemplate) {
  // As a spreadsheet program saves it: a byte-order mark first.
  const std::string plan =
      "\xEF\xBB\xBF"
      "dongle,meter1.t1,meter1.key\r\n"
      "40000001,600,\r\n"
      "\r\n"
      "\"4000000A\",\"7\",00112233445566778899AABBCCDDEEFF\r\n";
  // Row 2's 600 and row 4's 7 override the template's 900 for meter1.t1, meter2.options 0f reaches
  // every row, and the template's dongle.id appears in no row's wanted values.
  const SiteValues template_values = {{"meter1.t1", "900"}, {"meter2.options", "0f"}, {"dongle.id", "12345678"}};
  std::vector<PlanRow> rows;
  std::string error;
  ASSERT_TRUE(read_plan(plan, template_values, rows, error)) << error;
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].row, 2);
  EXPECT_EQ(rows[0].dongle_id, "40000001");
  // The empty meter1.key cell adds nothing to the row.
  EXPECT_EQ(rows[0].wanted, (SiteValues{{"meter1.t1", "600"}, {"meter2.options", "0f"}}));
  EXPECT_EQ(rows[1].row, 4);
  // The id is lowercased for matching; dongle() below keeps the plan's spelling.
  EXPECT_EQ(rows[1].dongle_id, "4000000a");
  EXPECT_EQ(rows[1].wanted.at("meter1.key"), "00112233445566778899AABBCCDDEEFF");
  EXPECT_EQ(rows[1].wanted.at("meter1.t1"), "7");
  EXPECT_EQ(rows[1].dongle(), "4000000A") << "shown as the plan wrote it";
}

// The separator is chosen from the first line: without a comma in it, semicolons split every line,
// and an empty cell, as in row 2, sets no value.
TEST(BatchPlan, SemicolonsSeparateTheCellsWhenTheFirstLineHasNoComma) {
  const struct {
    const char* plan;
    std::vector<std::string> ids;
    SiteValues second;
  } cases[] = {
      {"dongle;meter1.t1;meter1.t2\n40000001;60;\n40000002;;\"7\"\n", {"40000001", "40000002"}, {{"meter1.t2", "7"}}},
      // A comma in the first line: commas separate, and a semicolon is part of a cell.
      {"dongle,meter1.t1\n40000001,60\n40000002,61\n", {"40000001", "40000002"}, {{"meter1.t1", "61"}}},
  };
  for (const auto& c : cases) {
    std::vector<PlanRow> rows;
    std::string error;
    ASSERT_TRUE(read_plan(c.plan, {}, rows, error)) << c.plan << error;
    ASSERT_EQ(rows.size(), c.ids.size());
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].dongle_id, c.ids[i]);
    EXPECT_EQ(rows[1].wanted, c.second) << c.plan;
  }
  std::vector<PlanRow> rows;
  std::string error;
  // The first line has a comma, so 40000001;60 stays one cell and the row has 1 of the 2 columns
  // named.
  EXPECT_FALSE(read_plan("dongle,meter1.t1\n40000001;60\n", {}, rows, error));
  EXPECT_EQ(error, "row 2: 1 columns, the first line names 2");
}

// A serial column may stand in place of dongle: dongle_id stays empty and dongle() names the row
// by serial, also for an all-digit serial.
TEST(BatchPlan, RowsMayNameTheirDongleBySerialNumber) {
  std::vector<PlanRow> rows;
  std::string error;
  ASSERT_TRUE(read_plan("serial,meter1.t1\nS0000002,61\n00000001,62\n", {}, rows, error)) << error;
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].serial, "S0000002");
  EXPECT_EQ(rows[0].dongle_id, "");
  EXPECT_EQ(rows[0].dongle(), "serial S0000002");
  EXPECT_EQ(rows[1].dongle(), "serial 00000001");
  EXPECT_EQ(rows[1].wanted.at("meter1.t1"), "62");
}

TEST(BatchPlan, RowsMayNameTheBoardThatReachesTheirDongle) {
  std::vector<PlanRow> rows;
  std::string error;
  // Spaces around the board cell are trimmed and its letters lowercased before it is stored.
  ASSERT_TRUE(read_plan("dongle,board,meter1.t1\n21000001, 2ED2-21000001-01-0E ,61\n21000002,,62\n", {}, rows, error)) << error;
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].board, "2ed2-21000001-01-0e");
  EXPECT_EQ(rows[1].board, "") << "left to --board";
  EXPECT_EQ(rows[0].wanted, (SiteValues{{"meter1.t1", "61"}})) << "the board is not a field to write";
}

TEST(BatchPlan, BadRowsAreRefusedWithRowAndColumn) {
  // Header errors are reported as row 1; later errors name the file line and the column by
  // position and name. The first line must begin with dongle or serial, with or without a
  // byte-order mark; control characters in a cell are escaped in the message; duplicate ids,
  // serials and boards cite the row that had them first, boards regardless of letter case; JSON is
  // told apart from CSV; an open quote is reported at the line where it opened.
  const DocumentCase cases[] = {
      {"dongle,meter1.colour\n40000001,red\n", "row 1, column 2: unknown field \"meter1.colour\""},
      {"\xEF\xBB\xBFid,meter1.t1\n40000001,600\n", "is not a CSV plan: its first line must name the columns, beginning with \"dongle\" (or \"serial\")"},
      {"dongle,meter1.t1\n40000001,\"6\n\x1b[2J\"\n",
       "row 2, column 2 (meter1.t1): \"6\\n\\x1B[2J\" must be a number from 0 to 65535"},
      {"dongle,meter1.t1\n40000001,600\n400001,600\n", "row 3, column 1 (dongle): dongle \"400001\" must be 8 hex digits, has 6"},
      {"dongle,meter1.key\n40000001,00112233445566778899AABBCCDDEEF\n",
       "row 2, column 2 (meter1.key): must be 32 hex digits, has 31"},
      {"dongle,meter1.t1\n40000001,600\n40000002,600\n40000001,700\n",
       "row 4, column 1 (dongle): dongle 40000001 is also in row 2"},
      {"dongle,meter1.t1\n40000001\n", "row 2: 1 columns, the first line names 2"},
      {"serial,meter1.t1\nS001,5\n", "row 2, column 1 (serial): serial \"S001\" must be 8 characters (letters, digits, signs)"},
      {"serial\nS0000001\nS0000001\n", "row 3, column 1 (serial): serial S0000001 is also in row 2"},
      {"dongle,meter1.t1,meter1.t1\n", "row 1, column 3: the column meter1.t1 is given twice"},
      {"dongle,board\n21000001,2ed2_21000001-01-0e\n",
       "row 2, column 2 (board): \"2ed2_21000001-01-0e\" is not a board address (mmmm-iiiiiiii-vv-tt, e.g. 2ed2-21000001-01-0e)"},
      {"dongle,board\n21000001,2ed2-21000001-01-0e\n21000002,2ED2-21000001-01-0E\n",
       "row 3, column 2 (board): board 2ed2-21000001-01-0e is also in row 2"},
      {"dongle,meter1.t1\n", "holds no dongle (only the line of column names)"},
      {"{\"format\": \"kelvaro-site\"}", "is a JSON document, not a CSV plan (a site document goes with --template)"},
      {"id;t1\n1;2\n", "is not a CSV plan: its first line must name the columns, beginning with \"dongle\" (or \"serial\")"},
      {"dongle,meter1.t1\n\"40000001,600\n", "is not a CSV file (a quote opened on line 2 is never closed)"},
  };
  for (const DocumentCase& c : cases) {
    std::vector<PlanRow> rows;
    std::string error;
    EXPECT_FALSE(read_plan(c.text, {}, rows, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  std::vector<PlanRow> rows;
  std::string error;
  // The length 10 is given because the literal holds a NUL byte, where building from a plain C
  // string would stop; the NUL and control bytes make the input binary.
  EXPECT_FALSE(read_plan(std::string("dongle\n\0\x01\x02", 10), {}, rows, error));
  EXPECT_EQ(error, "is not a CSV file (it holds binary data)");
}

TEST(BatchPlan, ResultLinesAreQuotedWhereNeeded) {
  // Spaces and dots alone need no quotes.
  EXPECT_EQ(csv_line({"2", "40000001", "verified", "meter1.t1 dongle.options", "t"}),
            "2,40000001,verified,meter1.t1 dongle.options,t\n");
  // A comma or a quote makes a cell quoted, and inner quotes are doubled.
  EXPECT_EQ(csv_line({"failed: read back differs: a, b", "say \"x\""}), "\"failed: read back differs: a, b\",\"say \"\"x\"\"\"\n");
  std::vector<CsvRow> rows;
  std::string error;
  // parse_csv must read back what csv_line wrote, including a comma, a quote and a newline inside
  // cells.
  ASSERT_TRUE(parse_csv(csv_line({"a,b", "c\"d", "e\nf"}), rows, error));
  EXPECT_EQ(rows.at(0).cells, (std::vector<std::string>{"a,b", "c\"d", "e\nf"}));
}

}  // namespace
