// The tiny protocol between the program's virtual-stick back end and kelvaro-sim.
//
// The simulator listens on a Unix stream socket (and, with --stick-tcp, on a TCP port of
// 127.0.0.1, for the Windows tests) and serves one client at a time. A client
// connects; the simulator first sends one line "KELVARO-STICK <serial number>\n" (the serial
// number as the USB string descriptor would give it, at most 15 characters). After that line
// the socket carries the stick's serial bytes unchanged in both directions, exactly as the
// radio stick's USB-serial chip would: the program writes M-Bus frames, the simulator
// answers with frames. Baud rate and data characteristics have no meaning on the socket.
//
// Listing the attached sticks is a connection that reads the greeting and closes at once;
// the simulator then simply waits for the next client. Closing the socket is the stick
// being closed (or unplugged): the simulator forgets the selected board and the log mode.
#pragma once

inline constexpr char kVirtualStickGreeting[] = "KELVARO-STICK ";
inline constexpr int kVirtualStickSerialMax = 15;
