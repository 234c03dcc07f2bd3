// The tiny protocol between the program's virtual-stick back end and kelvaro-sim.
//
// The simulator listens on a Unix stream socket. A client connects; the simulator first
// sends one line "KELVARO-STICK <serial number>\n" (the serial number as the USB string
// descriptor would give it, at most 16 characters). After that line the socket carries
// the stick's serial bytes unchanged in both directions, exactly as the radio stick's
// USB-serial chip would: the program writes M-Bus frames, the simulator answers with
// frames. Baud rate and data characteristics have no meaning on the socket.
#pragma once

inline constexpr char kVirtualStickGreeting[] = "KELVARO-STICK ";
inline constexpr int kVirtualStickSerialMax = 16;
