// The listening sockets the virtual stick is served on: a Unix socket for the Linux program,
// and a TCP port on the loopback address for programs that have no Unix sockets (Windows
// programs under Wine, through a stand-in D2XX driver).
#pragma once

#include <string>

// Both return the listening, non-blocking socket, or -1 with `error` set.
int listen_on_unix_socket(const std::string& path, std::string& error);
// Port 0 lets the system choose a free port; `bound_port` is the port listened on.
int listen_on_loopback_port(int port, int& bound_port, std::string& error);
