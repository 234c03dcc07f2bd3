/*
 * Detects a stick that stopped answering and takes the program from the wireless application back
 * to WIRED, telling the user why. handle_stick_loss probes the open stick. On a failure it records
 * the cause and serial number in stick_report, closes the stick and drops the awaited reply. It
 * then calls leave_wireless_for_stick_problem, which picks its messages by stick_report.problem.
 */
#include "link/stick_loss.h"

#include "app/Kelvaro.h"
#include "app/status_lines.h"
#include "platform/settings.h"
#include "platform/stick_connection.h"
#include "app/stick_dialog.h"

bool handle_stick_loss(Kelvaro& w) {
  DWORD queued = 0, tx_queued = 0, events = 0;
  // FT_GetStatus serves only as a probe; the queue and event counts it fills are ignored.
  const FT_STATUS status = FT_GetStatus(config_handle, &queued, &tx_queued, &events);
  if (status == FT_OK) return false;
  // Only FT_DEVICE_NOT_FOUND counts as Removed; any other error counts as Failed.
  stick_report.problem = status == FT_DEVICE_NOT_FOUND ? StickProblem::Removed : StickProblem::Failed;
  stick_report.serial = dongleSerialString;
  close_Dongle();     // nothing more goes to a stick that has gone
  w.link_session.stickLost();  // the reply awaited went with it
  leave_wireless_for_stick_problem(w);
  return true;
}

void leave_wireless_for_stick_problem(Kelvaro& w) {
  const StickProblem problem = stick_report.problem;
  const StickProblemText text = stick_problem_text(problem, stick_report.serial, settings::stick_serial_prefix());
  if (problem == StickProblem::NotFound) {
    show_main_status(w, "USB stick not found.");
    w.writeToRS232IN("USB stick NOT Found\n");
    w.showNotFoundError();
  } else if (problem == StickProblem::Failed) {
    show_main_status(w, "USB stick did not open.");
    w.writeToRS232IN("USB stick did not open\n");
    w.showNotOpenError();
  } else {
    show_main_status(w, text.headline.c_str());
    w.writeToRS232IN((text.headline + "\n").c_str());
    show_stick_dialog(w, "Unable to use config USB stick", text.headline.c_str(), ("\n" + text.remedy).c_str());
  }
  w.onCmdSelWired(nullptr, 0, nullptr);
  // The cause stays in view where the switch to WIRED would say only "Serial not connected."
  if (problem != StickProblem::NotFound && problem != StickProblem::Failed) show_main_status(w, text.headline.c_str());
}
