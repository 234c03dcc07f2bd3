// The firmware download: one frame per call of the update timer, paced by the dongle's
// acknowledgements (the receive poll re-arms the timer when one arrives).
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/Kelvaro.h"
#include "mbus/mbus_frame.h"
#include "update/firmware_frames.h"

namespace {

// A frame that waits longer than this for its acknowledgement stops the download. The wait
// is the update timer itself armed with `ack_watchdog` as its data: an acknowledgement
// re-arms the timer and so replaces it.
constexpr FXuint kAckTimeoutMs = 10000;
constexpr FXuint kRestartPollMs = 3000;
// The receive poll's next tick comes this soon after a download frame went out. The 200 ms
// pause before each frame is armed from a tick, so without this the ticks would keep step
// with the frames and every acknowledgement (about 340 of them) would wait most of a poll
// period to be seen. When the acknowledgement takes longer (a real 2400-baud line) the ticks
// go on every 100 ms from here, out of step with the frames.
constexpr FXuint kFirstAckPollMs = 10;
char ack_watchdog;
char awaited[48];  // what the running download waits for, for the stop message

uint32_t bdone = 0;  // offset of the next chunk
uint16_t crc = 0;    // CRC of the whole image

void trace(Kelvaro& w, const char* format, unsigned a, unsigned b = 0, unsigned c = 0) {
  char line[96];
  std::snprintf(line, sizeof line, format, a, b, c);
  w.writeToRS232IN(line);
}

void show_status(Kelvaro& w, const char* text, int progress_step) {
  if (w.update_status) w.update_status->setText(text);
  if (w.update_progress) w.update_progress->increment(progress_step);
}

void send_raw_frame(Kelvaro& w) {
  uint16_t length = 0;
  const uint8_t* frame = MBUS_get_raw_frame(&length);
  MBUS_reset_parser();
  w.COMwrite(reinterpret_cast<const char*>(frame), length);
}

// Sends one download frame and starts waiting for its acknowledgement.
void send_awaiting_ack(Kelvaro& w, const std::vector<uint8_t>& data, const char* what) {
  MBUS_create_long_frame_header(kFirmwareAddress, kFirmwareControl);
  MBUS_long_frame_add_data(data.data(), static_cast<uint8_t>(data.size()));
  MBUS_long_frame_finish();
  send_raw_frame(w);
  std::snprintf(awaited, sizeof awaited, "%s", what);
  w.getApp()->addTimeout(&w, Kelvaro::ID_SW_UPDATE_TIMER, kAckTimeoutMs, &ack_watchdog);
  w.getApp()->addTimeout(&w, Kelvaro::ID_TIMER, kFirstAckPollMs);
}

void release_image(Kelvaro& w) {
  w.update_image.clear();
  w.update_image.shrink_to_fit();
}

void stop_unacknowledged(Kelvaro& w) {
  char line[128];
  std::snprintf(line, sizeof line, "Update stopped: no acknowledgement of the %s within %u s.\n", awaited,
                kAckTimeoutMs / 1000);
  w.writeToRS232IN(line);
  show_status(w, "Update stopped: the dongle did not answer.", 0);
  if (w.upgrade_button) w.upgrade_button->enable();
  release_image(w);
  w.update_left = 0;
  w.update_state = 0;
}

void start(Kelvaro& w) {
  bdone = 0;
  trace(w, "Read %d [0x%04x] bytes.\n", w.update_left, w.update_left);
  if (w.upgrade_button) w.upgrade_button->disable();
  crc = firmware_image_crc(w.update_image);
  trace(w, "Found CRC: 0x%04x\n", crc);
  w.writeToRS232IN("Sending start message.\n");
  send_awaiting_ack(w, firmware_start_data(static_cast<uint16_t>(w.update_left)), "start message");
  w.update_state = 2;
}

void send_chunk(Kelvaro& w) {
  const uint32_t count = std::min(w.update_left, kFirmwareChunkSize);
  const std::vector<uint8_t> data =
      firmware_chunk_data(static_cast<uint16_t>(bdone), w.update_image.data() + bdone, count);
  if (count == kFirmwareChunkSize) {
    trace(w, "Sending %d bytes from 0x%04x left 0x%04x\n", count, bdone, w.update_left);
    if (bdone % (2 * kFirmwareChunkSize) != 0) show_status(w, "Loading code....", 1);
  } else {
    trace(w, "Sending 0x%02x bytes from 0x%04x left 0x%04X\n", count, bdone, count);
  }
  char what[32];
  std::snprintf(what, sizeof what, "code at 0x%04x", static_cast<unsigned>(bdone));
  bdone += count;
  w.update_left -= count;
  send_awaiting_ack(w, data, what);
}

void finalize(Kelvaro& w) {
  show_status(w, "Flashing....", 5);
  w.writeToRS232IN("Sending finalize.\n");
  send_awaiting_ack(w, firmware_finalize_data(crc), "finalize message");
  release_image(w);
  w.update_state = 3;
}

void poll_restart(Kelvaro& w) {
  show_status(w, "Dongle restart...", 1);
  MBUS_create_short_frame(kFirmwareAddress, kRestartPollControl);
  send_raw_frame(w);
  w.getApp()->addTimeout(&w, Kelvaro::ID_SW_UPDATE_TIMER, kRestartPollMs);
}

}  // namespace

long Kelvaro::onSwUpdateTimer(FXObject*, FXSelector, void* data) {
  trace(*this, "SW Update Timeout state=%d\n", update_state);
  if (data == &ack_watchdog && update_state != 0) {
    stop_unacknowledged(*this);
    return 1;
  }
  switch (update_state) {
    case 1:
      start(*this);
      break;
    case 2:
      if (update_left != 0)
        send_chunk(*this);
      else
        finalize(*this);
      break;
    case 3:
      poll_restart(*this);
      break;
    default:
      break;
  }
  return 1;
}
