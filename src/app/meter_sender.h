// Sending frames to a meter's option board from the window: the form (plain or secure with the
// key of the meter's slot) is taken from the Meter tabs. Used by the Tx cmds tab and the
// automatic test.
#pragma once

#include <cstdint>
#include <vector>

#include "codec/meter_commands.h"

class Kelvaro;

// The Meter tabs' address, options and key fields.
MeterSlots meter_slots_of(Kelvaro& window);
// The present local time as a type I record.
DateTimeRecord current_date_time();

void send_meter_short_frame(Kelvaro& window, uint8_t address, uint8_t control);
// A SND_UD with the given data, CI first, as it stands.
void send_meter_long_frame(Kelvaro& window, uint8_t address, const std::vector<uint8_t>& data);
// A SND_UD in secure form when the meter's slot asks for it (the plain data are echoed before
// encryption), else in plain form.
void send_meter_command(Kelvaro& window, uint8_t address, const MeterCommand& command);
