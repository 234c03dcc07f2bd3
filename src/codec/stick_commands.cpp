/*
 * Builds the payloads of the stick's commands for finding and selecting boards, setting the key
 * and running the log, all unencrypted. It also reads two facts from the stick's replies: whether
 * its version has a listening log, and what its error answers mean.
 */
#include "codec/stick_commands.h"

#include <cstring>

#include "codec/command_codes.h"

CommandPayload stick_scan_payload() { return build_command_payload(CMD_STICK_SCAN, nullptr, 0, ENCRYPT_NONE); }

CommandPayload stick_select_payload(const uint8_t wire[kBoardAddressBytes]) {
  return build_command_payload(CMD_STICK_SELECT, wire, kBoardAddressBytes, ENCRYPT_NONE);
}

CommandPayload stick_set_key_payload(const uint8_t key[kStickKeyBytes]) {
  // Indices of all 16 key bytes, which marks the whole payload as key.
  static const std::vector<int> kAllKeyBytes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  return build_command_payload(CMD_STICK_SET_KEY, key, kStickKeyBytes, ENCRYPT_NONE, kAllKeyBytes);
}

CommandPayload stick_log_start_payload() { return build_command_payload(CMD_STICK_LOG_START, nullptr, 0, ENCRYPT_NONE); }

CommandPayload stick_log_stop_payload() { return build_command_payload(CMD_STICK_LOG_STOP, nullptr, 0, ENCRYPT_NONE); }

bool stick_lacks_listening_log(const char* usb_version_text) {
  // A plain substring test: "1.1" or "1.2" anywhere in the line counts.
  return std::strstr(usb_version_text, "1.1") != nullptr || std::strstr(usb_version_text, "1.2") != nullptr;
}

std::string stick_error_text(const std::vector<uint8_t>& frame) {
  constexpr size_t CODE_AT = 20;  // frame position of a stick answer's code (0F before it)
  // A frame of 22 bytes or fewer, or one without these two marker bytes, is not a stick answer and
  // gives "".
  if (frame.size() <= CODE_AT + 2 || frame[0] != 0x68 || frame[CODE_AT - 1] != 0x0F) return "";
  const uint8_t code = frame[CODE_AT];
  if (code == CMD_ERROR_WRONG_CRC) return "a radio frame from the board failed its CRC";
  // Every code in the no-answer range gives the same sentence, and other codes give "".
  if (code >= CMD_ERROR_NO_ANSWER && code <= CMD_ERROR_NO_ANSWER_LAST) return "the board did not answer over the air";
  return "";
}
