// Sends one of the stick's own commands on the active link, in the order every sender
// keeps: build the frame, take it, reset the parser, write.
#pragma once

#include "codec/command_payload.h"

class Kelvaro;

void send_stick_command(Kelvaro& window, const CommandPayload& payload);
