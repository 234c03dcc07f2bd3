/*
 * Builds the byte payload that every dongle and stick command shares, optionally encrypts its
 * tail, and derives what a trace echo shows. build_command_payload lays out header, data and
 * filler, and records where key bytes sit. encrypt_command_payload must run on that result,
 * because it reads the encrypted size from payload index 3. The echo and position helpers add the
 * six frame head bytes.
 */
#include "codec/command_payload.h"

#include <algorithm>

#include "crypto/aes_text.h"
#include "crypto/hex_text.h"
#include "codec/command_codes.h"

uint8_t options_byte_of_text(const char* text) {
  uint8_t byte = 0;
  convertStringToHex(text, &byte, 1);
  return byte;
}

bool encryption_rule(uint8_t dongle_options, int wired_mode) {
  // Bit 2 (0x04) must be set and wired_mode must be exactly 1: options 0x84 with mode 1 encrypt,
  // and any other mode stays plain.
  return (dongle_options & 0x04) != 0 && wired_mode == 1;
}

CommandPayload build_command_payload(uint8_t code, const uint8_t* data, int length, uint8_t encrypted_size,
                                     const std::vector<int>& key_offsets) {
  CommandPayload payload;
  payload.encrypted = encrypted_size != 0;
  const uint8_t header[COMMAND_HEADER_SIZE] = {
      CI_SHORT_HEADER, 0x00, 0x00, encrypted_size, payload.encrypted ? ENCRYPTION_MODE_AES_CBC : uint8_t{0},
      MANUFACTURER_SPECIFIC, code};
  // With E = 0x10 the total is 21 bytes, room for 14 data bytes; 3 data bytes get 11 filler bytes.
  int total = payload.encrypted ? encrypted_size + 5 : COMMAND_HEADER_SIZE + length;
  // Longer data is cut to the room after the header. A negative length copies nothing, and a total
  // below the header size leaves no room.
  int copied = std::clamp(length, 0, std::max(total - COMMAND_HEADER_SIZE, 0));
  // Built in place at its full size: header, data, filler.
  payload.bytes.assign(static_cast<size_t>(std::max(total, COMMAND_HEADER_SIZE)), COMMAND_FILLER);
  std::copy(std::begin(header), std::end(header), payload.bytes.begin());
  std::copy_n(data, copied, payload.bytes.begin() + COMMAND_HEADER_SIZE);
  payload.bytes.resize(static_cast<size_t>(total));
  for (int offset : key_offsets)
    if (offset >= 0 && offset < copied) payload.key_indexes.push_back(COMMAND_HEADER_SIZE + offset);
  return payload;
}

void encrypt_command_payload(CommandPayload& payload, const char* key_text) {
  // Index 3 holds the encrypted size written by build_command_payload; a plain payload has 0
  // there.
  int encrypted_size = payload.bytes[3];
  encrypt(key_text, payload.bytes.data() + 5, static_cast<uint8_t>(encrypted_size));
}

std::vector<uint8_t> encryption_echo_bytes(const uint8_t* payload, int length, uint8_t address) {
  // L counts C and A plus the payload; the cast wraps lengths above 253.
  auto l_field = static_cast<uint8_t>(length + 2);
  const uint8_t head[] = {0x68, l_field, l_field, 0x68, CONTROL_SND_UD, address};
  std::vector<uint8_t> echo(sizeof head + static_cast<size_t>(length));
  std::copy(std::begin(head), std::end(head), echo.begin());
  std::copy_n(payload, length, echo.begin() + sizeof head);
  return echo;
}

std::vector<int> payload_to_frame_positions(const std::vector<int>& payload_indexes) {
  std::vector<int> positions;
  for (int index : payload_indexes) positions.push_back(index + FRAME_HEAD_SIZE);
  return positions;
}
