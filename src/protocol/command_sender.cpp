// Sending dongle and stick commands: the encryption rule, the echo before encryption and
// the masked trace dumps with their decoded lines.
#include "app/Kelvaro.h"
#include "mbus/mbus_frame.h"
#include "codec/frame_text.h"
#include "codec/trace_mask.h"
#include "codec/login_store.h"

uint8_t Kelvaro::dongleOptionsByte() {
  return options_byte_of_text(dongle_tab.options_field->getText().text());
}

// Whether dongle commands are encrypted: the tab's options byte together with wired_mode, decided
// by encryption_rule.
bool Kelvaro::dongleEncryptionOn() { return encryption_rule(dongleOptionsByte(), wired_mode); }

// Builds a framed dongle command; an empty frame means it was refused, which sendFrame skips and
// sendDongleCommand reports as false.
OutgoingFrame Kelvaro::buildDongleCommand(uint8_t code, const uint8_t* data, int length, uint8_t encrypted_size,
                                          const std::vector<int>& key_offsets) {
  // A command is encrypted only when the caller gives an encrypted size and the dongle's
  // encryption is on.
  bool encrypted = encrypted_size != 0 && dongleEncryptionOn();
  if (encrypted && shows_no_stored_key(dongle_tab.key_field->getText().text())) {
    showError(app_title, kNoStoredKeyRefusal);
    return {};  // sent as nothing
  }
  CommandPayload payload = build_command_payload(code, data, length, encrypted ? encrypted_size : 0, key_offsets);
  OutgoingFrame frame;
  // Encrypted, the plain payload is echoed to the trace before encryption and the frame carries no
  // key positions; plain, the key bytes' frame positions go with the frame to COMwrite.
  if (encrypted) {
    WriteEncryptDataToDisp(payload.bytes.data(), static_cast<int>(payload.bytes.size()), DONGLE_ADDRESS,
                           payload_to_frame_positions(payload.key_indexes));
    encrypt_command_payload(payload, keyText(dongle_tab.key_field).c_str());
  } else {
    frame.key_positions = payload_to_frame_positions(payload.key_indexes);
  }
  MBUS_create_long_frame(DONGLE_ADDRESS, CONTROL_SND_UD, payload.bytes.data(), static_cast<uint8_t>(payload.bytes.size()));
  uint16_t frame_length = 0;
  uint8_t* raw = MBUS_get_raw_frame(&frame_length);
  // The raw bytes are copied into the frame before MBUS_reset_parser runs.
  frame.bytes.assign(raw, raw + frame_length);
  MBUS_reset_parser();
  return frame;
}

void Kelvaro::sendFrame(const OutgoingFrame& frame) {
  if (frame.bytes.empty()) return;
  COMwrite(reinterpret_cast<const char*>(frame.bytes.data()), static_cast<int>(frame.bytes.size()), frame.key_positions);
}

bool Kelvaro::sendDongleCommand(uint8_t code, const uint8_t* data, int length, uint8_t encrypted_size,
                                const std::vector<int>& key_offsets) {
  const OutgoingFrame frame = buildDongleCommand(code, data, length, encrypted_size, key_offsets);
  sendFrame(frame);
  return !frame.bytes.empty();
}

// The echo goes out as a Tx dump of the plain bytes, followed by the "Encrypted:" label.
void Kelvaro::WriteEncryptDataToDisp(const uint8_t* payload, int length, uint8_t address,
                                     const std::vector<int>& key_positions) {
  std::vector<uint8_t> echo = encryption_echo_bytes(payload, length, address);
  writeMaskedDump(false, echo.data(), static_cast<int>(echo.size()), key_positions);
  writeToRS232IN("Encrypted:\n");
}

void Kelvaro::writeMaskedDump(bool incoming, const uint8_t* data, int length, const std::vector<int>& key_positions) {
  static const std::vector<int> nothing_masked;
  // Service mode shows every byte; otherwise the bytes at key_positions are masked.
  const std::vector<int>& masked = service_mode ? nothing_masked : key_positions;
  // Received rows use upper-case hex and sent rows lower-case, so the direction shows in the dump
  // itself.
  for (const std::string& row : hex_dump_rows(incoming ? "Rx: " : "Tx: ", incoming ? "%02X " : "%02x ", data, length, masked))
    writeToRS232IN(row.c_str());
  const std::string decoded = incoming ? describe_received_frame(data, length) : describe_sent_frame(data, length);
  // A decoded line is added only when the decoder gives text for the frame.
  if (!decoded.empty()) writeToRS232IN((decoded + "\n").c_str());
}
