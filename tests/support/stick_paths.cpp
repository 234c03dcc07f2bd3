/*
 * Supplies the socket path, which points KELVARO_STICK at the simulator's stick socket.
 */
#include "stick_paths.h"

#include <cstdlib>

StickPath socket_stick_path() {
  return {"Socket", [](const std::string& stick_socket) {
            setenv("KELVARO_STICK", ("sim:" + stick_socket).c_str(), 1);
            return std::shared_ptr<void>();
          }};
}
