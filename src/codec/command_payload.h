// The common layout of every dongle and stick command, and the encryption rule.
//
// Payload (CI first): 7A 00 00 <cfg low> <cfg high> 0F <code> <data>.
// Plain: configuration word 00 00, no filler. Encrypted: configuration word E 04, the data
// filled with 0x2F up to index E + 4 (cut there if longer) and indexes 5 .. E + 4 encrypted
// with AES-128-CBC, zero IV, under the dongle key.
#pragma once

#include <cstdint>
#include <vector>

constexpr int COMMAND_HEADER_SIZE = 7;  // CI, access number, status, configuration word, 0F, code
constexpr int FRAME_HEAD_SIZE = 6;      // 68 L L 68 C A: payload index i is frame position i + 6

struct CommandPayload {
  std::vector<uint8_t> bytes;    // CI first
  bool encrypted = false;
  std::vector<int> key_indexes;  // payload indexes that hold key bytes (masked in trace echoes)
};

// A frame ready for COMwrite, with the frame positions of key bytes that stand in it in clear.
struct OutgoingFrame {
  std::vector<uint8_t> bytes;
  std::vector<int> key_positions;
};

// First byte of an options text ("84" -> 0x84); an empty text counts as 0.
uint8_t options_byte_of_text(const char* text);

// A command with an encrypted size is sent encrypted when the dongle options have bit 2 set
// and the WIRED application runs.
bool encryption_rule(uint8_t dongle_options, int wired_mode);

// Builds the payload; encrypted_size 0 gives the plain form. key_offsets are indexes into
// data; those cut off by the encrypted size are dropped. Nothing is encrypted yet.
CommandPayload build_command_payload(uint8_t code, const uint8_t* data, int length,
                                     uint8_t encrypted_size, const std::vector<int>& key_offsets = {});

// Encrypts payload indexes 5 .. E + 4 in place with the key text (32 hex digits).
void encrypt_command_payload(CommandPayload& payload, const char* key_text);

// The bytes that the echo before encryption shows: 68 n+2 n+2 68 53 address, then the payload.
std::vector<uint8_t> encryption_echo_bytes(const uint8_t* payload, int length, uint8_t address);

// Payload indexes shifted to frame positions (and back): 6 head bytes precede the payload.
std::vector<int> payload_to_frame_positions(const std::vector<int>& payload_indexes);
