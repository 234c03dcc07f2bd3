// Hex dump rows for the trace console, with the bytes of AES keys masked as "**".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int TRACE_ROW_BYTES = 32;

// Rows of at most 32 bytes: prefix, each byte as byte_format ("%02x " or "%02X ") or "** "
// when its index is in masked, then "\n".
std::vector<std::string> hex_dump_rows(const char* prefix, const char* byte_format, const uint8_t* data,
                                       int length, const std::vector<int>& masked);

// Frame positions of the key bytes that a received frame carries in clear: the dongle key of
// RSP_DONGLE_SETTINGS (38..53) and IEK and KEY of RSP_METER_SETTINGS (46..77). Empty for
// every other frame, for frames too short to hold them, and for frames still encrypted
// (configuration word high byte 0x04) unless decrypted is true.
std::vector<int> reply_key_positions(const uint8_t* frame, int length, bool decrypted = false);
