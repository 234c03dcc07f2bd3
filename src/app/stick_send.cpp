/*
 * Wraps the payload in a SND_UD long frame to the stick's address and takes the raw bytes before
 * the parser is reset. It then clears the outcome line and writes the frame, with the payload's
 * key positions mapped to frame positions.
 */
#include "app/stick_send.h"

#include "app/Kelvaro.h"
#include "mbus/mbus_frame.h"
#include "codec/command_codes.h"

void send_stick_command(Kelvaro& window, const CommandPayload& payload) {
  MBUS_create_long_frame(DONGLE_ADDRESS, CONTROL_SND_UD, payload.bytes.data(), static_cast<uint8_t>(payload.bytes.size()));
  uint16_t len = 0;
  const uint8_t* frame = MBUS_get_raw_frame(&len);
  MBUS_reset_parser();
  window.clearOutcome();
  window.COMwrite(reinterpret_cast<const char*>(frame), len, payload_to_frame_positions(payload.key_indexes));
}
