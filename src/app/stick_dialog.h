// The dialog form of the stick's error messages: the window's icon on the left; headline,
// rule, explanation and OK on the right.
#pragma once

#include <fx.h>

class Kelvaro;

void show_stick_dialog(Kelvaro& w, const FXString& title, const FXString& headline, const FXString& explanation);

// Tells the user why the stick cannot be used (stick_report: its cause and the remedy) in the
// status bar, the trace and a dialog, and returns to the WIRED application.
void leave_wireless_for_stick_problem(Kelvaro& w);
