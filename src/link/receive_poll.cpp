// The receive poll: every 100 ms it takes what the active link received, feeds it to the
// frame parser, answers the dongle's meter polls on the wired bus, hands replies to the
// dispatch, and ends or times out the reply wait.
#include <cstdio>

#include "app/Kelvaro.h"
#include "link/link_status.h"
#include "link/poll_rules.h"
#include "link/serial_port.h"
#include "link/stick_connection.h"
#include "mbus/mbus_frame.h"
#include "protocol/command_codes.h"
#include "protocol/trace_mask.h"

namespace {

constexpr int kPollPeriodMs = 100;

// Dumps the frame the parser holds in rows of 32 bytes, key bytes masked outside service mode.
void dump_frame(Kelvaro& w) {
  uint16_t length = 0;
  const uint8_t* frame = MBUS_get_raw_frame(&length);
  w.writeMaskedDump(true, frame, length, reply_key_positions(frame, length));
}

// One silent tick of a reply wait.
void count_down(Kelvaro& w, uint8_t reload, int extra_dots) {
  if (w.wait_countdown == 0) {
    show_comm(w, COMM_BAR_TIMEOUT_TEXT);
    w.pending_reply = 0;
    w.awaited_settings.forgetAll();
    w.wait_countdown = reload;
    return;
  }
  --w.wait_countdown;
  std::string text = wait_text(w.wait_countdown, extra_dots);
  if (!text.empty()) show_comm(w, text.c_str());
}

void answer_short_frame(Kelvaro& w) {
  uint16_t length = 0;
  const uint8_t control = MBUS_get_raw_frame(&length)[1];
  MBUS_reset_parser();
  int answer_length = 0;
  const uint8_t* answer = short_frame_answer(control, &answer_length);
  if (answer) w.COMwrite(reinterpret_cast<const char*>(answer), answer_length);
}

// Returns false for a settings reply that came after its wait: it does not end the wait of
// the command sent since.
bool handle_wired_long_frame(Kelvaro& w) {
  w.onUpdateFrame();
  uint16_t length = 0;
  const uint8_t* frame = MBUS_get_raw_frame(&length);
  bool ends_wait = true;
  if (is_acknowledged_long_frame(frame, length)) {
    const char ack = static_cast<char>(MBUS_ACK);
    w.COMwrite(&ack, 1);
  } else {
    w.handleReceivedMBUSmessage();
    ends_wait = !w.late_reply_ignored;
  }
  MBUS_reset_parser();
  return ends_wait;
}

void handle_wired_ack(Kelvaro& w) {
  if (w.atst_state != 0) {
    w.atst_ack_0xe5();
  } else {
    w.onUpdateAck();
  }
  MBUS_reset_parser();
}

void warn_bad_checksum(Kelvaro& w) {
  uint16_t length = 0;
  const uint8_t* frame = MBUS_get_raw_frame(&length);
  const uint8_t l_field = frame[1];
  const uint8_t expected = MBUS_calc_checksum(frame + 4, l_field);
  if (expected != frame[l_field + 4]) {
    char line[64];
    std::snprintf(line, sizeof line, "WARNING: CHECKSUM FALSE Should be: 0x%x\n", expected);
    w.writeToRS232IN(line);
  }
  MBUS_reset_parser();
}

// Handles one frame, acknowledgement or stray block of what the wired link delivered;
// returns the number of bytes taken.
int take_wired(Kelvaro& w, const uint8_t* bytes, int n, bool first) {
  int consumed = 0;
  const uint8_t r = feed_block(bytes, n, first, &consumed);
  if (r == MBUS_PARSE_SHORT_FRAME || r == MBUS_PARSE_LONG_FRAME || r == MBUS_PARSE_LONG_FRAME_BAD_CHECKSUM)
    dump_frame(w);
  else if (r == MBUS_PARSE_ZERO)
    w.writeDataToRS232IN(reinterpret_cast<const char*>(bytes), n);
  else if (r == MBUS_PARSE_ACK)
    w.writeDataToRS232IN(reinterpret_cast<const char*>(bytes), consumed < n ? consumed : n);

  bool ends_wait = r == MBUS_PARSE_SHORT_FRAME || r == MBUS_PARSE_ACK;
  switch (r) {
    case MBUS_PARSE_SHORT_FRAME: answer_short_frame(w); break;
    case MBUS_PARSE_LONG_FRAME: ends_wait = handle_wired_long_frame(w); break;
    case MBUS_PARSE_ACK: handle_wired_ack(w); break;
    case MBUS_PARSE_LONG_FRAME_BAD_CHECKSUM: warn_bad_checksum(w); break;
    default: break;
  }
  if (ends_wait) {
    w.pending_reply = 0;
    show_comm(w, COMM_BAR_DONE_TEXT);
    w.wait_countdown = kWiredWaitTicks;
  }
  return ends_frame(r) ? consumed : n;
}

// Returns true when bytes arrived.
bool poll_wired(Kelvaro& w) {
  uint8_t block[kPollReadMax];
  const int n = serial_read(w.com_handle, block, sizeof block);
  // A failed read (port unplugged or hung up) counts as a silent tick, so a pending wait
  // still ends in a timeout instead of showing "Waiting." for ever.
  if (n <= 0) {
    w.awaited_settings.silentTick();
    if (w.pending_reply != 0) count_down(w, kWiredWaitTicks, kWiredExtraDots);
    return false;
  }
  for (int taken = 0; taken < n;) taken += take_wired(w, block + taken, n - taken, taken == 0);
  return true;
}

// A telegram of the listening log becomes one trace line and touches nothing else.
void handle_stick_frame(Kelvaro& w, uint8_t r) {
  uint16_t length = 0;
  const uint8_t* frame = MBUS_get_raw_frame(&length);
  if (w.log_mode == 1 && is_listening_log_frame(frame, length)) {
    w.writeToRS232IN(listening_log_line(frame, length).c_str());
    MBUS_reset_parser();
    return;
  }
  dump_frame(w);
  const bool handled = r != MBUS_PARSE_LONG_FRAME || w.handleReceivedMBUSmessage();
  if (r == MBUS_PARSE_LONG_FRAME && w.late_reply_ignored) {
    MBUS_reset_parser();  // a late settings reply leaves the current wait running
    return;
  }
  if (w.pending_reply != PENDING_STICK_SCAN) w.pending_reply = 0;
  w.wait_countdown = kStickWaitTicks;

  if (r == MBUS_PARSE_LONG_FRAME) {
    if (!handled)
      show_comm(w, COMM_BAR_TIMEOUT_TEXT);
    else if (w.pending_reply != PENDING_STICK_SCAN)
      show_comm(w, COMM_BAR_DONE_TEXT);
  } else if (r == MBUS_PARSE_SHORT_FRAME || r == MBUS_PARSE_ACK) {
    show_comm(w, COMM_BAR_DONE_TEXT);
  }
  MBUS_reset_parser();
}

// Returns true when bytes arrived.
bool poll_stick(Kelvaro& w) {
  DWORD queued = 0, tx_queued = 0, events = 0;
  DWORD n = 0;
  uint8_t block[kPollReadMax];
  if (FT_GetStatus(config_handle, &queued, &tx_queued, &events) == FT_OK && queued > 0)
    FT_Read(config_handle, block, queued < sizeof block ? queued : sizeof block, &n);
  if (n == 0) {
    w.awaited_settings.silentTick();
    if (w.pending_reply != 0 && w.pending_reply != PENDING_STICK_SCAN)
      count_down(w, kStickWaitTicks, kStickExtraDots);
    return false;
  }
  for (int taken = 0; taken < static_cast<int>(n);) {
    int consumed = 0;
    const uint8_t r = feed_block(block + taken, static_cast<int>(n) - taken, false, &consumed);
    if (r == MBUS_PARSE_ZERO)
      w.writeDataToRS232IN(reinterpret_cast<const char*>(block + taken), static_cast<int>(n) - taken);
    if (r >= MBUS_PARSE_SHORT_FRAME) handle_stick_frame(w, r);
    taken = ends_frame(r) ? taken + consumed : static_cast<int>(n);
  }
  return true;
}

}  // namespace

// Returns 0 for a tick in which nothing arrived: FOX then skips the update pass over every
// widget that a handled timer costs, which ten times a second was most of the idle load.
long Kelvaro::onTimer(FXObject*, FXSelector, void*) {
  bool received = false;
  if (com_connected == 1) {
    received = poll_wired(*this);
  } else if (pending_reply != 0 && wired_mode == 1) {
    showError(app_title, "Serial NOT connected.");
    pending_reply = 0;
    awaited_settings.forgetAll();
    wait_countdown = kWiredWaitTicks;
  } else if (dongleStatus == DONGLE_OPEN) {
    received = poll_stick(*this);
  }
  scrollTraceToEnd();
  getApp()->addTimeout(this, ID_TIMER, kPollPeriodMs);
  return received ? 1 : 0;
}
