// The stick's own services: the dongle key for its radio exchange (Dongle tab) and its
// listening log of overheard telegrams (Trace tab, service mode).
#include "app/Kelvaro.h"
#include "crypto/hex_text.h"
#include "codec/key_text.h"
#include "codec/stick_commands.h"
#include "app/stick_send.h"

namespace {

// Sticks before version 1.3 know no listening log; both log commands then only say so.
bool refused_by_old_stick(Kelvaro& window) {
  if (!stick_lacks_listening_log(window.usb_version_text)) return false;
  window.writeToRS232IN("USB stick must be upgraded to v 1.3 or higher\n");
  return true;
}

}  // namespace

long Kelvaro::onCmdSendAEStoUSB(FXObject*, FXSelector, void*) {
  if (wired_mode == 1) return 1;
  const std::string key_text = keyText(dongle_tab.key_field);
  // A key shown as '*' or as its CRC is not known here: sending it would give the stick a wrong key.
  if (classify_key_text(key_text, DONGLE_KEY_CRC_MARKER) != KeyTextKind::Typed) {
    showError(app_title, "The dongle key is hidden.\nType the dongle's AES key (32 hexadecimal digits) on the "
                         "Dongle tab before sending it to the USB stick.");
    return 1;
  }
  if (!is_whole_key_text(key_text)) {
    showError(app_title, FXStringFormat("Dongle AES key: type 32 hexadecimal digits (0-9, A-F), e.g. "
                                        "00112233445566778899AABBCCDDEEFF; the field holds %u characters.\n"
                                        "Nothing was sent.",
                                        static_cast<unsigned>(key_text.size())));
    return 1;
  }
  writeToRS232IN("Sending AES to USB-stick\n");
  uint8_t key[kStickKeyBytes] = {0};
  convertStringToHex(key_text.c_str(), key, sizeof key);
  send_stick_command(*this, stick_set_key_payload(key));
  return 1;
}

long Kelvaro::onCmdLogStart(FXObject*, FXSelector, void*) {
  if (refused_by_old_stick(*this)) return 1;
  writeToRS232IN("Start logging meter to other messages\n");
  log_mode = 1;
  send_stick_command(*this, stick_log_start_payload());
  return 1;
}

long Kelvaro::onCmdLogStop(FXObject*, FXSelector, void*) {
  if (refused_by_old_stick(*this)) return 1;
  writeToRS232IN("Stop logging\n");
  log_mode = 0;
  send_stick_command(*this, stick_log_stop_payload());
  return 1;
}
