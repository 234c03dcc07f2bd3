// Payloads of the radio stick's own commands for finding and selecting boards, giving it
// the dongle key and running its listening log. The stick takes every command plain.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codec/command_payload.h"
#include "codec/board_address.h"

inline constexpr int kStickKeyBytes = 16;

CommandPayload stick_scan_payload();
CommandPayload stick_select_payload(const uint8_t wire[kBoardAddressBytes]);
// The key bytes are marked as such, so the trace echo can mask them.
CommandPayload stick_set_key_payload(const uint8_t key[kStickKeyBytes]);
CommandPayload stick_log_start_payload();
CommandPayload stick_log_stop_payload();

// True when the stick's version line names a version that has no listening log.
bool stick_lacks_listening_log(const char* usb_version_text);

// The stick's error answer (0xA0 .. 0xA6) to a frame for the board, as a sentence; empty
// when `frame` is not one.
std::string stick_error_text(const std::vector<uint8_t>& frame);
