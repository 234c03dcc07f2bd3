// The stick that has gone or cannot be used: telling the user and going back to WIRED.
#pragma once

class Kelvaro;

// When the open stick has been pulled out or no longer answers, closes it, tells the user
// and returns to the WIRED application; true when it had gone.
bool handle_stick_loss(Kelvaro& w);

// Tells the user why the stick cannot be used (stick_report: its cause and the remedy) in the
// status bar, the trace and a dialog, and returns to the WIRED application.
void leave_wireless_for_stick_problem(Kelvaro& w);
