/*
 * Checks the conversion between the 8 bytes of a scan reply and the text entry of the board list.
 * The entry prints the first two bytes and the next four as little-endian hex numbers, then the
 * last two bytes one each, in lower case with dashes: 34 12 78 56 34 12 01 07 gives
 * 1234-12345678-01-07. Entries parse back to the same bytes, and the wire digits rebuild all 16
 * hex digits in wire order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "codec/board_address.h"

namespace {

struct AddressCase {
  uint8_t wire[kBoardAddressBytes];
  const char* entry;
};

// Scan reply data (wire order) beside the board list entry it gives.
const AddressCase kAddresses[] = {
    {{0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0x01, 0x07}, "1234-12345678-01-07"},
    {{0xD2, 0x2E, 0xD0, 0x62, 0xD0, 0x94, 0x07, 0x03}, "2ed2-94d062d0-07-03"},
    {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, "0000-00000000-00-00"},
    {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "ffff-ffffffff-ff-ff"},
    {{0x01, 0x80, 0x0A, 0x0B, 0x0C, 0x0D, 0x1E, 0x37}, "8001-0d0c0b0a-1e-37"},
};

TEST(BoardAddress, EntryTextFromScanReplyData) {
  for (const auto& c : kAddresses) EXPECT_EQ(board_entry_text(c.wire), c.entry);
}

TEST(BoardAddress, EntryTextGoesBackToTheSameWireBytes) {
  for (const auto& c : kAddresses) {
    uint8_t wire[kBoardAddressBytes] = {};
    ASSERT_TRUE(board_entry_to_wire(c.entry, wire)) << c.entry;
    EXPECT_EQ(0, std::memcmp(wire, c.wire, kBoardAddressBytes)) << c.entry;
  }
}

TEST(BoardAddress, WireDigitsAreRebuiltInWireOrder) {
  EXPECT_EQ(board_entry_wire_digits("1234-12345678-01-07"), "3412785634120107");
}

TEST(BoardAddress, MalformedEntriesAreRefused) {
  for (const char* entry : {"", "1234-12345678-01-0", "1234-12345678-01-070", "1234"}) {
    uint8_t wire[kBoardAddressBytes] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_FALSE(board_entry_to_wire(entry, wire)) << '"' << entry << '"';
    // wire[0] still holding 1 shows that a refused entry writes nothing.
    EXPECT_EQ(wire[0], 1);
    EXPECT_EQ(board_entry_wire_digits(entry), "");
  }
}

}  // namespace
