/*
 * Lists the stick paths the end-to-end tests run over, here only the socket path.
 */
#include "stick_paths.h"

std::vector<StickPath> stick_paths() { return {socket_stick_path()}; }
