// The simulator's virtual stick reached over TCP (kelvaro-sim --stick-tcp): after a one-line
// greeting "KELVARO-STICK <serial number>\n" the connection carries the stick's serial bytes.
#pragma once

#include <winsock2.h>

#include <string>

// "HOST:PORT" from KELVARO_D2XX_STICK; empty when the variable is not set.
std::string stick_address();

// A connected socket with its greeting read, or INVALID_SOCKET (the simulator is not there,
// or another program holds the stick and the simulator hung up).
SOCKET connect_stick(const std::string& address, std::string* serial_number);

// Bytes that can be read at once; false when the simulator has closed the connection.
bool queued_bytes(SOCKET stick, unsigned long* count);
