#include "link/stick_loss.h"

#include "app/Kelvaro.h"
#include "platform/stick_connection.h"
#include "app/stick_dialog.h"

bool handle_stick_loss(Kelvaro& w) {
  DWORD queued = 0, tx_queued = 0, events = 0;
  const FT_STATUS status = FT_GetStatus(config_handle, &queued, &tx_queued, &events);
  if (status == FT_OK) return false;
  stick_report.problem = status == FT_DEVICE_NOT_FOUND ? StickProblem::Removed : StickProblem::Failed;
  stick_report.serial = dongleSerialString;
  close_Dongle();     // nothing more goes to a stick that has gone
  w.reply_wait.requestAbandoned();  // the reply awaited went with it
  leave_wireless_for_stick_problem(w);
  return true;
}
