// The toolkit's watch on the open COM port: it calls onPortReadable when the port has bytes.
// The one place that registers the port with the event loop.
#include "app/Kelvaro.h"
#include "platform/serial_port.h"

void Kelvaro::watchPortInput() {
  if (watched_port || com_connected != 1) return;
  const std::optional<SerialWaitHandle> handle = serial_wait_handle(com_handle);
  if (!handle) return;
  getApp()->addInput(*handle, INPUT_READ, this, ID_PORT_INPUT);
  watched_port = *handle;
}

void Kelvaro::unwatchPortInput() {
  if (!watched_port) return;
  getApp()->removeInput(*watched_port, INPUT_READ);
  watched_port.reset();
}
