/*
 * Checks parsing of a text list of meter keys, where each line gives an optional three-letter
 * manufacturer, an eight-hex-digit identification number and a 32-hex-digit key, separated by
 * semicolons or commas. Headers, comments starting with #, blank lines, CRLF endings, a UTF-8 byte
 * order mark, and blanks or quotes around fields are all accepted. Errors name every bad line by
 * its number and never echo a key, and in each refused case below the list stays empty. A lookup
 * matches a maker and number, or a number that was listed without a maker.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hex_bytes.h"
#include "codec/key_list.h"

namespace {

// kKey mixes upper- and lower-case hex digits, and its leading digits "0123456789" are what the
// error texts are searched for.
const char* const kKey = "0123456789ABCDEF0123456789abcdef";
const char* const kOtherKey = "FFEEDDCCBBAA99887766554433221100";

TEST(KeyList, AcceptedForms) {
  const struct {
    const char* name;
    std::string text;
    size_t entries;
  } cases[] = {
      {"manufacturer;id;key", std::string("KAM;12345678;") + kKey + "\n", 1},
      {"id,key with commas", std::string("12345678,") + kKey, 1},
      {"lower-case manufacturer and id", std::string("kam;abcdef01;") + kKey, 1},
      {"header, comments, blanks, CRLF", std::string("Manufacturer;ID;Key\r\n# site 4\r\n\r\nKAM;12345678;") + kKey +
                                             "\r\n  \r\nHYD;87654321;" + kOtherKey + "\r\n",
       2},
      {"UTF-8 byte order mark before the header", std::string("\xEF\xBB\xBFid,key\n12345678,") + kKey + "\n", 1},
      {"blanks and quotes around fields", std::string("\"KAM\" ; \"12345678\" ; ") + kKey, 1},
      {"the same meter with the same key twice", std::string("KAM;12345678;") + kKey + "\nKAM;12345678;" + kKey, 1},
      {"the same key for two meters", std::string("11111111;") + kKey + "\n22222222;" + kKey, 2},
      {"empty text", "", 0},
  };
  for (const auto& c : cases) {
    KeyList list;
    std::vector<std::string> errors;
    EXPECT_TRUE(parse_key_list(c.text, list, errors)) << c.name << ": " << (errors.empty() ? "" : errors[0]);
    EXPECT_EQ(list.entries().size(), c.entries) << c.name;
  }
}

TEST(KeyList, EntryFieldsAndLookup) {
  KeyList list;
  std::vector<std::string> errors;
  ASSERT_TRUE(parse_key_list(std::string("# keys\nkam;abcdef01;") + kKey + "\n12345678;" + kOtherKey, list, errors));
  // Letters are matched without regard to case: the list says "kam" and the lookup asks for "KAM".
  const KeyListEntry* kam = list.find(manufacturer_code_of_letters("KAM"), 0xABCDEF01);
  ASSERT_NE(kam, nullptr);
  EXPECT_EQ(kam->line, 2);
  // 0x2C2D is KAM packed as in M-Bus, five bits per letter with A as 1: 11*1024 + 1*32 + 13.
  EXPECT_EQ(kam->manufacturer, 0x2C2D);
  EXPECT_EQ(hex_of(kam->key.data(), 16), "01 23 45 67 89 AB CD EF 01 23 45 67 89 AB CD EF");
  EXPECT_EQ(list.find(manufacturer_code_of_letters("HYD"), 0xABCDEF01), nullptr);  // another maker's meter
  // 0x2324 packs HYD the same way; the entry given without a maker matches any maker for its
  // number.
  const KeyListEntry* any_maker = list.find(0x2324, 0x12345678);
  ASSERT_NE(any_maker, nullptr);
  EXPECT_EQ(any_maker->line, 3);
}

TEST(KeyList, RefusedFormsNameTheLineAndNeverTheKey) {
  const std::string key31 = std::string(kKey).substr(0, 31);
  const struct {
    const char* name;
    std::string text;
    std::string error;
  } cases[] = {
      {"a key of 31 digits", "KAM;12345678;" + key31, "line 1: the key must be 32 hex digits (this one has 31)"},
      {"an id of seven digits", std::string("id;key\n1234567;") + kKey,
       "line 2: the identification number must be eight hex digits (this one has 7 characters)"},
      {"a key with a letter that is not hex", std::string("12345678;") + "0123456789ABCDEF0123456789ABCDEG",
       "line 1: the key holds a character that is not a hex digit"},
      {"a manufacturer of four letters", std::string("KAMS;12345678;") + kKey,
       "line 1: the manufacturer must be three letters, such as KAM"},
      {"four fields", std::string("KAM;12345678;") + kKey + ";x",
       "line 1: expected MANUFACTURER;ID;KEY or ID;KEY, found 4 fields"},
      {"a missing key", "\n\nKAM;12345678;", "line 3: the key is missing"},
      {"the same meter with two keys", std::string("KAM;12345678;") + kKey + "\n# x\nKAM;12345678;" + kOtherKey,
       "line 1 and line 3: meter KAM 12345678 has two different keys"},
      {"a meter by number and by maker with two keys",
       std::string("12345678;") + kKey + "\nKAM;12345678;" + kOtherKey,
       "line 1 and line 2: meter KAM 12345678 has two different keys"},
  };
  for (const auto& c : cases) {
    KeyList list;
    std::vector<std::string> errors;
    EXPECT_FALSE(parse_key_list(c.text, list, errors)) << c.name;
    ASSERT_EQ(errors.size(), 1u) << c.name;
    EXPECT_EQ(errors[0], c.error) << c.name;
    // The leading digits of kKey must never appear in an error text.
    EXPECT_EQ(errors[0].find("0123456789"), std::string::npos) << c.name;
    EXPECT_TRUE(list.empty()) << c.name;
  }
}

TEST(KeyList, EveryBadLineIsNamed) {
  KeyList list;
  std::vector<std::string> errors;
  EXPECT_FALSE(parse_key_list(std::string("12345678;") + kKey + "\n1234567;" + kKey + "\nXX;12345678;" + kKey,
                              list, errors));
  ASSERT_EQ(errors.size(), 2u);
  // rfind with position 0 tests for a prefix; each bad line gets its own error, and the good first
  // line gets none.
  EXPECT_EQ(errors[0].rfind("line 2:", 0), 0u);
  EXPECT_EQ(errors[1].rfind("line 3:", 0), 0u);
}

}  // namespace
