// The dialog form of the stick's error messages: the window's icon on the left; headline,
// rule, explanation and OK on the right.
#pragma once

#include <fx.h>

class Kelvaro;

void show_stick_dialog(Kelvaro& w, const FXString& title, const FXString& headline, const FXString& explanation);
