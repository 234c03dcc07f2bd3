// COMwrite: the one path on which every frame leaves the program.
#include "app/Kelvaro.h"
#include "app/status_lines.h"
#include "platform/serial_port.h"
#include "platform/stick_connection.h"
#include "codec/reply_dispatch.h"
#include "platform/steady_clock.h"

void Kelvaro::COMwrite(const char* data, int len, const std::vector<int>& key_positions) {
  if (len < 0) len = 0;
  show_comm(*this, COMM_BAR_WAIT_TEXT);
  const auto* bytes = reinterpret_cast<const uint8_t*>(data);
  writeMaskedDump(false, bytes, len, key_positions);

  // The link is chosen by what is open; at most one of the two is.
  link_session.bytesWritten(static_cast<size_t>(len), steady_now_ms(), is_command_frame(bytes, len),
                            command_is_encrypted(bytes, len));
  if (com_connected == 1) {
    serial_write(com_handle, bytes, static_cast<size_t>(len));
  } else if (dongleStatus == DONGLE_OPEN) {
    DWORD written = 0;
    FT_Write(config_handle, bytes, static_cast<DWORD>(len), &written);
  }
}
