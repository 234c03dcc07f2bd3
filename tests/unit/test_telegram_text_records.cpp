/*
 * Checks how the codec turns the data records of a telegram into a line of "label:value, " items.
 * The helper passes a byte vector and a start position to data_records_to_text, which writes the
 * text into a RECORDS_TEXT_SIZE buffer. Cases cover each record pattern and the valve states. They
 * also cover skipping of unknown or short bytes, the start position, and the cut when the text
 * would overflow the buffer.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "hex_bytes.h"
#include "codec/telegram_text.h"

namespace {

std::string records_text(const std::vector<uint8_t>& frame, uint16_t start = 0) {
  char text[RECORDS_TEXT_SIZE];
  return data_records_to_text(frame.data(), static_cast<uint16_t>(frame.size()), start, text);
}

std::string barcode_record(std::string barcode) {
  // The barcode characters go onto the wire last-first, so they are reversed before hex_of.
  std::reverse(barcode.begin(), barcode.end());
  return "0D 78 11 " + hex_of(reinterpret_cast<const uint8_t*>(barcode.data()), barcode.size());
}

struct RecordCase {
  std::string records;
  const char* text;
};

TEST(DataRecordsText, Patterns) {
  // Setting 0x40 in the first byte adds a Log or S1 prefix to the label. 0C 13 and 0C 14 are BCD
  // with three and two decimals. 04 15 is a binary count with one decimal: 0x3039 = 12345 gives
  // 1234.5. Date fields are taken unchecked, hence month 15.
  const RecordCase cases[] = {
      {"06 6D 2D 1E 0A 6F 1B 00", "Date:15/11 2011 10:30:45, "},
      {"46 6D 2D 1E 0A 6F 1B 00", "LogDate:15/11 2011 10:30:45, "},
      {"04 6D 1E 0A 6F 1B", "Date:15/11 2011 10:30, "},
      {"44 6D 1E 0A 6F 1B", "LogDate:15/11 2011 10:30, "},
      {"42 6C 6F 1B", "S1Date:15/11 2011, "},
      {"04 6D 00 00 E1 FF", "Date:01/15 2127 00:00, "},
      {barcode_record("78563412ABCDEFGHI"), "Barc:78563412ABCDEFGHI, "},
      {"8C 30 16 42 00 00 00", "BattLeft:0042, "},
      {"0C 03 42 00 00 00", "Wh:0042, "},
      {"0C 03 78 56 34 12", "Wh:12345678, "},
      {"4C 13 56 34 12 00", "S1Vol:123.456, "},
      {"4C 14 56 34 12 00", "S1Vol:1234.56, "},
      {"0C 93 3A 56 34 12 00", "Vol:123.456, "},
      {"4C 93 3A 01 00 00 00", "S1UVol:0.001, "},
      {"4C 94 3A 01 00 00 00", "S1UVol:0.01, "},
      {"0C 13 56 34 12 00", "Vol:123.456, "},
      {"0C 14 56 34 12 00", "Vol:1234.56, "},
      {"0C 13 FF FF FF FF", "Vol:166665.1665, "},  // nibbles are taken unchecked
      {"04 15 39 30 00 00", "HYDVol:1234.5, "},
      {"44 15 FF FF FF FF", "S1HYDVol:429496729.5, "},
      {"01 FD 67 1F", "CfgMask:0x1f, "},
  };
  for (const RecordCase& c : cases) EXPECT_EQ(records_text(bytes_from_hex(c.records)), c.text) << c.records;
}

TEST(DataRecordsText, ValveStates) {
  // The text for state 2 depends on what came before: Wait f KeyPress right after a 0C 13 volume,
  // Busy otherwise.
  const RecordCase cases[] = {
      {"89 40 FD 1A 00", "Valve:0=Closed, "},
      {"89 40 FD 1A 01", "Valve:1=Open, "},
      {"89 40 FD 1A 02", "Valve:2=Busy, "},
      {"0C 13 56 34 12 00 89 40 FD 1A 02", "Vol:123.456, Valve:2=Wait f KeyPress, "},
      {"0C 14 56 34 12 00 89 40 FD 1A 02", "Vol:1234.56, Valve:2=Busy, "},
      {"89 40 FD 1A 02 0C 13 56 34 12 00", "Valve:2=Busy, Vol:123.456, "},
      {"89 40 FD 1A 04", "Valve:4=Wait f KeyPress, "},
      {"89 40 FD 1A 03 0C 14 56 34 12 00", "Valve:3=Vol:1234.56, "},
      {"89 40 FD 1A 1F", "Valve:1f="},
  };
  for (const RecordCase& c : cases) EXPECT_EQ(records_text(bytes_from_hex(c.records)), c.text) << c.records;
}

TEST(DataRecordsText, ScanningAndBounds) {
  // Bytes that start no known record are passed over one at a time, and a record cut off by the
  // frame's end yields nothing.
  const RecordCase cases[] = {
      {"7A 00 00 0F 01", ""},
      {"", ""},
      {"FF 0C 13 56 34 12 00 EE 04 6D 1E 0A 6F 1B", "Vol:123.456, Date:15/11 2011 10:30, "},
      {"0C 13 56 34 12", ""},              // record runs past the frame's end
      {"04 6D 1E 0A 6F", ""},
      {"89 40 FD 1A", ""},
      {"06 6D 42 6C 6F 1B", "S1Date:15/11 2011, "},  // 06 6D needs 8 bytes
  };
  // In the last case the 06 6D bytes are passed over, and scanning finds the 42 6C record two
  // bytes on.
  for (const RecordCase& c : cases) EXPECT_EQ(records_text(bytes_from_hex(c.records)), c.text) << c.records;
}

TEST(DataRecordsText, StartsAtTheGivenPosition) {
  const std::vector<uint8_t> frame = bytes_from_hex("0C 13 56 34 12 00 0C 14 56 34 12 00");
  // Start 6 skips the first record, and a start past the end gives empty text.
  EXPECT_EQ(records_text(frame, 6), "Vol:1234.56, ");
  EXPECT_EQ(records_text(frame, 100), "");
}

// More items than the buffer holds: the text ends after the last whole item.
TEST(DataRecordsText, LongTelegramIsCutAfterTheLastWholeItem) {
  const std::string item = "Date:15/11 2011 10:30:45, ";  // 26 characters
  std::vector<uint8_t> frame;
  for (int i = 0; i < 30; ++i) {
    const std::vector<uint8_t> record = bytes_from_hex("06 6D 2D 1E 0A 6F 1B 00");
    frame.insert(frame.end(), record.begin(), record.end());
  }
  char guarded[RECORDS_TEXT_SIZE + 16];
  std::memset(guarded, 'X', sizeof guarded);
  // Nine items are 234 characters; a tenth would reach 260, beyond the 256 the next test counts
  // with.
  const std::string text = data_records_to_text(frame.data(), static_cast<uint16_t>(frame.size()), 0, guarded);
  std::string nine_items;
  for (int i = 0; i < 9; ++i) nine_items += item;
  EXPECT_EQ(text, nine_items);
  // The 16 X bytes past RECORDS_TEXT_SIZE must stay as they were, so nothing is written beyond the
  // buffer.
  for (std::size_t i = RECORDS_TEXT_SIZE; i < sizeof guarded; ++i) EXPECT_EQ(guarded[i], 'X');
}

TEST(DataRecordsText, TextFillingTheBufferExactlyIsKept) {
  // 17 x "Vol:123.456, " (13) = 221, then "Barc:...(17), " (24) = 245 < 256 and one more
  // "Vol:1234.56, " (13) would need 258: cut.
  std::string records;
  for (int i = 0; i < 17; ++i) records += "0C 13 56 34 12 00 ";
  records += barcode_record("ABCDEFGHIJKLMNOPQ") + " 0C 14 56 34 12 00";
  const std::string text = records_text(bytes_from_hex(records));
  EXPECT_EQ(text.size(), 245u);
  EXPECT_EQ(text.substr(text.size() - 24), "Barc:ABCDEFGHIJKLMNOPQ, ");
}

}  // namespace
