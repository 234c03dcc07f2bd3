// The firmware download in the window: timer, acknowledgements and frames go to the download
// machine; what it answers is sent, traced and shown in the update dialog while it is open.
#include "app/Kelvaro.h"
#include "platform/steady_clock.h"
#include "mbus/mbus_frame.h"

namespace {

// The download's one timer carries what it was armed for as its data.
char step_tag, ack_watchdog_tag, countdown_tag;
// The receive poll's next tick comes this soon after a download frame went out, so the
// acknowledgement is seen at once instead of at the poll's next regular tick.
constexpr FXuint kFirstAckPollMs = 10;

void* tag_of(FirmwareTimer timer) {
  switch (timer) {
    case FirmwareTimer::AckWatchdog: return &ack_watchdog_tag;
    case FirmwareTimer::Countdown: return &countdown_tag;
    default: return &step_tag;
  }
}

// Any other data (a timer armed from outside) asks for the next step.
FirmwareTimer timer_of(const void* tag) {
  if (tag == &ack_watchdog_tag) return FirmwareTimer::AckWatchdog;
  if (tag == &countdown_tag) return FirmwareTimer::Countdown;
  return FirmwareTimer::Step;
}

}  // namespace

void Kelvaro::applyFirmwareActions(const FirmwareActions& actions) {
  for (const std::string& entry : actions.trace) writeToRS232IN(entry.c_str());
  if (!actions.frame.empty()) {
    // Each download frame opens a new exchange: the parser starts afresh for its answer.
    MBUS_reset_parser();
    COMwrite(reinterpret_cast<const char*>(actions.frame.data()), static_cast<int>(actions.frame.size()));
  }
  if (actions.status && update_status) update_status->setText(actions.status->c_str());
  if (actions.progress && update_progress) update_progress->setProgress(static_cast<FXuint>(*actions.progress));
  if (actions.upgrade_enabled && upgrade_button) {
    if (*actions.upgrade_enabled)
      upgrade_button->enable();
    else
      upgrade_button->disable();
  }
  if (actions.timer)
    getApp()->addTimeout(this, ID_SW_UPDATE_TIMER, actions.timer->delay_ms, tag_of(actions.timer->kind));
  if (actions.poll_receiver_soon) getApp()->addTimeout(this, ID_TIMER, kFirstAckPollMs);
}

long Kelvaro::onSwUpdateTimer(FXObject*, FXSelector, void* data) {
  applyFirmwareActions(firmware_download.timerFired(timer_of(data), steady_now_ms()));
  return 1;
}

void Kelvaro::onUpdateAck() { applyFirmwareActions(firmware_download.acknowledged(steady_now_ms())); }

void Kelvaro::onUpdateFrame() { applyFirmwareActions(firmware_download.frameReceived()); }

void Kelvaro::startFirmwareDownload(std::vector<uint8_t> image) {
  applyFirmwareActions(firmware_download.load(std::move(image)));
}
