/*
 * Tests the text form of a user's login record. The record holds four hex length digits counting
 * the whole record, the user name and ';', a 32-digit password block and ';', 66 digits of dongle
 * data, and one line per meter, and it ends in a line feed. The helpers below build these texts
 * from typed fields, with every key encrypted under a login key. find_record, read_record,
 * dongle_record and meter_record read them back and decrypt them. The tests fix the layout byte
 * for byte, then check that records are found only by their own name and that damaged, lower-case
 * or CR LF text is read or refused as expected.
 */
#include <gtest/gtest.h>

#include <string>

#include "crypto/aes_text.h"
#include "crypto/hex_text.h"
#include "hex_bytes.h"
#include "codec/login_store.h"

namespace {

// FIPS-197 C.1: the key field "00112233..eeff" is stored as the published ciphertext.
const std::string kLoginKey = "000102030405060708090a0b0c0d0e0f";
const std::string kPlainKey = "00112233445566778899aabbccddeeff";
const std::string kStoredKey = "69c4e0d86a7b0430d8cdb78070b4c55a";
const std::string kFF16 = std::string(32, 'F');

// Dongle fields as a user types them; the key field is the one the tests vary.
DongleTexts dongle(const std::string& key = kPlainKey) {
  return {{"0x2ed2:KLV", "12345678", "01", "0x0e:Bus / System component"}, "07", key};
}

MeterTexts meter(const std::string& id_no = "12345678") {
  return {{"0x2324:HYD", id_no, "01", "0x07:Water"}, "49", "255", "3", "900", "4", kPlainKey, ""};
}

// A record for the user with password "secret" and `meters` copies of the same meter, numbered by
// slot from 0.
std::string record_of(const std::string& user, int meters = 0) {
  std::vector<std::string> lines;
  for (int slot = 0; slot < meters; ++slot) lines.push_back(meter_line_text(slot, meter(), kLoginKey));
  return build_record(user, password_block_text("secret", kLoginKey), dongle_data_text(dongle(), kLoginKey), lines);
}

TEST(LoginStoreLayout, DongleDataByteForByte) {
  // Options 07, eight FF fillers, manufacturer 0x2ed2 low byte first (d22e), Id No 12345678 with
  // its digit pairs reversed (78563412), version 01, medium 0e, then the encrypted key.
  EXPECT_EQ(dongle_data_text(dongle(), kLoginKey), "07FFFFFFFFFFFFFFFFd22e7856341201" "0e" + kStoredKey);
  // Without a 32-character key the record keeps its length with 32 "F" digits.
  EXPECT_EQ(dongle_data_text(dongle("1234"), kLoginKey), "07FFFFFFFFFFFFFFFFd22e7856341201" "0e" + kFF16);
  // Digits are copied as typed; characters that are not digits are stored as their value 0.
  DongleTexts typed = dongle();
  // The pairs AB CD EF 0g are written last pair first, so 0g leads and, its g not a digit, becomes
  // 00.
  typed.address.id = "ABCDEF0g";
  typed.options = "8";  // one digit: the options count as 0
  EXPECT_EQ(dongle_data_text(typed, kLoginKey).substr(0, 30), "00FFFFFFFFFFFFFFFFd22e00EFCDAB");
  typed.options = "A5";
  EXPECT_EQ(dongle_data_text(typed, kLoginKey).substr(0, 2), "A5");
}

TEST(LoginStoreLayout, AHiddenKeyIsStoredAsTheLeaveUnchangedMarker) {
  const std::string hidden(32, '*');
  // Decrypting the stored record gives 16 bytes of 0x2A, the '*' character, at key offset 17 of
  // the dongle record and at offsets 25 and 41 for a meter's two keys.
  const auto d = dongle_record(dongle_data_text(dongle(hidden), kLoginKey), kLoginKey);
  EXPECT_EQ(hex_of(d.data() + 17, 16), hex_of(std::vector<uint8_t>(16, 0x2A)));
  const MeterTexts m = {{"0x2324:HYD", "12345678", "01", "0x07:Water"}, "49", "255", "3", "900", "4", hidden, hidden};
  const auto r = meter_record(meter_line_text(0, m, kLoginKey), kLoginKey);
  EXPECT_EQ(hex_of(r.data() + 25, 16), hex_of(std::vector<uint8_t>(16, 0x2A)));
  EXPECT_EQ(hex_of(r.data() + 41, 16), hex_of(std::vector<uint8_t>(16, 0x2A)));
}

TEST(LoginStoreLayout, MeterLineByteForByte) {
  const std::string line = meter_line_text(1, meter(), kLoginKey);
  // The fixed 0xFF fillers upper-case, the install state 255 computed: lower-case.
  EXPECT_EQ(line, "0149ff03FF" "78563412" "2423" "01" "07" "FFFFFFFFFFFFFFFF" "8403" "0400" + kStoredKey + kFF16 +
                      std::string("3030303030303030303030303030303030") + "FF" + std::string(64, '0'));
  // Two hex digits per byte of the meter record.
  EXPECT_EQ(line.size(), 2 * kMeterRecordSize);
}

TEST(LoginStoreLayout, RecordLengthAndLines) {
  const std::string record = record_of("bob", 2);
  // 4 + "bob;" + 32 + ";" + 66, two meter lines of 1 + 214, the final line feed: 538 = 0x21a.
  EXPECT_EQ(record.size(), 538u);
  // 0x21a is 538: the length digits count themselves and the final line feed.
  EXPECT_EQ(record.substr(0, 8), "021abob;");
  // Offset 40 is the separator after four length digits, the name with its ';' and 32 password
  // digits.
  EXPECT_EQ(record[4 + 4 + 32], ';');
  EXPECT_EQ(record[record.size() - 1], '\n');
  // Offset 107, after the 66 dongle digits, holds the line feed that starts the first meter line.
  EXPECT_EQ(record.substr(4 + 4 + 33 + 66, 1), "\n");
}

TEST(LoginStoreLayout, AddressCompleteness) {
  const struct {
    AddressTexts address;
    bool complete;
  } cases[] = {
      {{"0x2ed2", "12345678", "01", "0x0e"}, true},
      {{"0x2ed", "12345678", "01", "0x0e"}, false},
      {{"0x2ed2", "1234567", "01", "0x0e"}, false},  // a 7-digit Id No
      {{"0x2ed2", "123456789", "01", "0x0e"}, false},
      {{"0x2ed2", "12345678", "1", "0x0e"}, false},
      {{"0x2ed2", "12345678", "01", "0x0"}, false},
  };
  // address_complete takes only exact widths: four manufacturer and two medium hex digits after
  // 0x, eight Id No digits and two version digits.
  for (const auto& c : cases) EXPECT_EQ(address_complete(c.address), c.complete) << c.address.id;
}

TEST(LoginStorePassword, FirstSixCharactersDecide) {
  const std::string block = password_block_text("secret", kLoginKey);
  uint8_t bytes[16];
  convertStringToHex(block.c_str(), bytes, sizeof bytes);
  decrypt(kLoginKey.c_str(), bytes, sizeof bytes);
  // The block decrypts to the password padded with '/' to 16 characters.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 16), "secret//////////");

  EXPECT_TRUE(password_matches(block, "secret", kLoginKey));
  // Only the first six characters are compared, so a longer input with the right start matches. A
  // case change, a shorter input or another login key does not.
  EXPECT_TRUE(password_matches(block, "secret12", kLoginKey));
  EXPECT_FALSE(password_matches(block, "secreT", kLoginKey));
  EXPECT_FALSE(password_matches(block, "sec", kLoginKey));
  EXPECT_FALSE(password_matches(block, "", kLoginKey));
  EXPECT_FALSE(password_matches(block, "secret", "ffffffffffffffffffffffffffffffff"));
}

TEST(LoginStoreRecords, FoundOnlyByTheirOwnName) {
  const std::string text = "COM  3;\nUsers:\n" + record_of("bob") + record_of("ob", 1) + record_of("12ab");
  // find_record returns the offset of the record's length digits, four characters before the name.
  const std::size_t bob = text.find("bob;") - 4;
  // The first record has no meter lines, so its only line feed ends it and the second record
  // starts right after.
  const std::size_t ob = text.find("\n", bob) + 1;
  EXPECT_EQ(find_record(text, "bob"), bob);
  EXPECT_EQ(find_record(text, "ob"), ob);
  EXPECT_NE(find_record(text, "12ab"), std::string::npos);
  EXPECT_EQ(find_record(text, "ab"), std::string::npos);  // "12ab" begins with hex digits
  EXPECT_EQ(find_record(text, "b"), std::string::npos);
  EXPECT_EQ(find_record(text, ""), std::string::npos);
  // Records count only after the "Users:" line.
  EXPECT_EQ(find_record("COM  3;\n" + record_of("bob"), "bob"), std::string::npos);  // no "Users:"
}

TEST(LoginStoreRecords, ReadBackWithDecryptedKeys) {
  const std::string text = "Users:\n" + record_of("bob", 2);
  StoredRecord record;
  ASSERT_TRUE(read_record(text, find_record(text, "bob"), "bob", record));
  // end is the offset just past the record's final line feed, here the end of the text.
  EXPECT_EQ(record.end, text.size());
  ASSERT_EQ(record.meter_lines.size(), 2u);

  const auto d = dongle_record(record.dongle_data, kLoginKey);
  EXPECT_EQ(hex_of(d.data(), 17), "07 FF FF FF FF FF FF FF FF D2 2E 78 56 34 12 01 0E");
  EXPECT_EQ(hex_of(d.data() + 17, 16), hex_of(bytes_from_hex(kPlainKey)));

  const auto m = meter_record(record.meter_lines[1], kLoginKey);
  EXPECT_EQ(m[0], 1);
  EXPECT_EQ(hex_of(m.data() + 1, 4), "49 FF 03 FF");
  EXPECT_EQ(hex_of(m.data() + 25, 16), hex_of(bytes_from_hex(kPlainKey)));
  // The last of the 107 record bytes, taken from the trailing zero digits of the meter line.
  EXPECT_EQ(m[106], 0);
}

// Stores written before the fillers were upper-case read the same.
TEST(LoginStoreRecords, LowerCaseFillersReadAsUpperCase) {
  std::string record = record_of("bob", 1);
  const std::string upper = record;
  // Every "FF" pair, in fillers and in key digits alike, becomes "ff". Offset 7 below is where the
  // record starts after "Users:\n".
  for (std::size_t at = record.find("FF"); at != std::string::npos; at = record.find("FF", at)) record.replace(at, 2, "ff");
  ASSERT_NE(record, upper);
  StoredRecord lower_read, upper_read;
  ASSERT_TRUE(read_record("Users:\n" + record, 7, "bob", lower_read));
  ASSERT_TRUE(read_record("Users:\n" + upper, 7, "bob", upper_read));
  EXPECT_EQ(dongle_record(lower_read.dongle_data, kLoginKey), dongle_record(upper_read.dongle_data, kLoginKey));
  EXPECT_EQ(meter_record(lower_read.meter_lines[0], kLoginKey), meter_record(upper_read.meter_lines[0], kLoginKey));
}

// Keys stored from a masked field ('*') or from a field without a key are not keys; the
// field that shows one names it so and keeps the CRC marker that Set looks for.
TEST(LoginStoreKeys, MissingKeysAreNamed) {
  const struct {
    std::string field;
    bool missing;
  } cases[] = {{kPlainKey, false}, {std::string(32, '*'), true}, {"", true}, {"Crc16 for AES: 0x1234 ", true}};
  EXPECT_TRUE(stored_key_missing(std::string(32, 'f'), kLoginKey)) << "fillers of older stores";
  for (const auto& c : cases) {
    // A key field that is empty or not 32 characters long is stored as 32 F digits, which read
    // back as missing, like the lower-case fillers checked above.
    const std::string data = dongle_data_text(dongle(c.field), kLoginKey);
    EXPECT_EQ(stored_key_missing(stored_key_digits(data, kDongleRecordKey), kLoginKey), c.missing) << c.field;
  }
  const std::string shown = no_stored_key_text("Crc16 for AES:");
  EXPECT_EQ(shown.rfind("Crc16 for AES:", 0), 0u);
  EXPECT_TRUE(shows_no_stored_key(shown));
  EXPECT_FALSE(shows_no_stored_key("Crc16 for AES: 0x2a2a "));
  EXPECT_FALSE(shows_no_stored_key(kPlainKey));
}

TEST(LoginStoreRecords, DamagedLengthDigitsAreNeverTrusted) {
  const std::string good = record_of("bob", 2);  // 538 = 0x21a characters
  const std::string next = record_of("eve");    // 111 characters
  const struct {
    const char* why;
    std::string digits;
    bool usable;
  } cases[] = {
      {"as built", "021a", true},
      {"upper case", "021A", true},
      {"not hexadecimal", "021x", false},
      {"shorter than the record", "0100", false},
      {"past the end of the text", "ffff", false},
      {"ends inside the next record", "0250", false},
      {"ends at the next record's line feed", "0289", false},
  };
  // 0x289 is 649, the 538 of this record plus the 111 of the next. A length must end exactly at
  // this record's own final line feed, not at a later one.
  for (const auto& c : cases) {
    // Only the four length digits are replaced; the rest of the record stays as built.
    const std::string text = "Users:\n" + c.digits + good.substr(4) + next;
    StoredRecord record;
    EXPECT_EQ(read_record(text, 7, "bob", record), c.usable) << c.why;
    if (c.usable) {
      // 7 for "Users:\n" plus the record's 538 characters.
      EXPECT_EQ(record.end, 7 + good.size()) << c.why;
    }
  }
}

// Kelvaro.ini is shared with Windows tools: a store whose lines an editor ended in CR LF reads
// as it did before, with the same length digits, and ends after its last CR LF.
TEST(LoginStoreRecords, LinesEndedInCarriageReturnLineFeedReadAsBefore) {
  std::string crlf = "COM  3;\r\nUsers:\r\n" + record_of("bob", 2) + record_of("eve");
  // Inserts a CR before every LF from the "Users:" line on. Each search resumes two characters on,
  // past the CR and LF just made.
  for (std::size_t at = crlf.find("\n", crlf.find("Users:")); at != std::string::npos; at = crlf.find("\n", at + 2))
    crlf.insert(at, "\r");
  const std::string lf = "Users:\n" + record_of("bob", 2);
  StoredRecord from_crlf, from_lf;
  ASSERT_TRUE(read_record(lf, find_record(lf, "bob"), "bob", from_lf));
  const std::size_t bob = find_record(crlf, "bob");
  ASSERT_NE(bob, std::string::npos);
  ASSERT_TRUE(read_record(crlf, bob, "bob", from_crlf));
  EXPECT_EQ(from_crlf.meter_lines, from_lf.meter_lines);
  EXPECT_EQ(from_crlf.dongle_data, from_lf.dongle_data);
  // end lies past the record's last CR LF, where the next record's length digits begin.
  EXPECT_EQ(crlf.compare(from_crlf.end, 4, record_of("eve").substr(0, 4)), 0) << "the next record follows";
  StoredRecord eve;
  EXPECT_TRUE(read_record(crlf, find_record(crlf, "eve"), "eve", eve));
  EXPECT_EQ(eve.end, crlf.size());
  // A lone CR is no line end.
  std::string lone_cr = lf;
  // The record's final LF is swapped for a CR, leaving a lone CR at its end.
  lone_cr.insert(lone_cr.rfind('\n'), "\r");
  lone_cr.erase(lone_cr.rfind('\n'), 1);
  EXPECT_FALSE(read_record(lone_cr, find_record(lone_cr, "bob"), "bob", from_lf));
}

TEST(LoginStoreRecords, BrokenLayoutIsNotARecord) {
  const std::string good = "Users:\n" + record_of("bob", 1);
  const struct {
    const char* why;
    std::string text;
  } cases[] = {
      {"cut short", good.substr(0, good.size() - 1)},
      {"cut in the meter line", good.substr(0, good.size() - 20)},
      {"password block damaged", good.substr(0, 15) + "z" + good.substr(16)},
      {"no separator", good.substr(0, 11 + 32) + "x" + good.substr(12 + 32)},
      {"other name", "Users:\n0143bib;" + good.substr(15)},
  };
  // Each case must be refused. In the last, 0x143 is 323, the true length of this one-meter
  // record, so only the name differs.
  for (const auto& c : cases) {
    StoredRecord record;
    EXPECT_FALSE(read_record(c.text, 7, "bob", record)) << c.why;
  }
}

TEST(LoginStoreKey, MustBe32HexDigits) {
  EXPECT_TRUE(login_key_valid(kLoginKey));
  // Upper-case hex digits are accepted as well; 31 or 33 characters or a non-hex digit are not.
  EXPECT_TRUE(login_key_valid("000102030405060708090A0B0C0D0E0F"));
  EXPECT_FALSE(login_key_valid(""));
  EXPECT_FALSE(login_key_valid(kLoginKey.substr(1)));
  EXPECT_FALSE(login_key_valid(kLoginKey + "0"));
  EXPECT_FALSE(login_key_valid("g00102030405060708090a0b0c0d0e0f"));
}

TEST(LoginStoreLimits, LongestUserNameKeepsTheFirstLineWithin255) {
  const std::string user(kMaxUserNameLength, 'u');
  const std::string record = build_record(user, password_block_text("secret", kLoginKey),
                                          dongle_data_text(dongle(), kLoginKey), {});
  // The first line is 104 characters plus the name (4 length digits, ';', 32, ';', 66), so the
  // line feed lands at 255 for a name of 151 characters.
  EXPECT_EQ(record.find('\n'), 255u);
}

}  // namespace
