// Noticing, on each poll tick, that the open USB radio stick has gone.
#pragma once

class Kelvaro;

// When the open stick has been pulled out or no longer answers, closes it, tells the user
// and returns to the WIRED application; true when it had gone.
bool handle_stick_loss(Kelvaro& w);
