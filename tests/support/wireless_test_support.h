// Helpers for the tests of board discovery, selection and the stick services: the board
// list's entries and the frames the window echoed to the trace.
#pragma once

#include <string>
#include <vector>

#include "app/Kelvaro.h"

std::vector<std::string> board_entries(Kelvaro& window);

// The hex text of every "Tx: " row of the trace, in order, upper case ("68 09 09 68 ...";
// masked key bytes stay "**"). Frames of more than 32 bytes are spread over several rows.
std::vector<std::string> tx_rows(const std::string& trace);
