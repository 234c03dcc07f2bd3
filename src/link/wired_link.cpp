// The wired serial link: the COM port list and its search, Connect and Disconnect, and
// remembering the chosen port in the configuration file.
#include "app/Kelvaro.h"
#include "platform/settings.h"
#include "platform/com_names.h"
#include "platform/com_search.h"
#include "app/status_lines.h"
#include "platform/port_description.h"
#include "platform/real_path.h"
#include "platform/serial_port.h"
#include "platform/config_edit.h"
#include "platform/config_file.h"
#include "mbus/mbus_frame.h"

namespace {

const char* const kNotConnected = "Serial not connected.";

void close_port(Kelvaro& w) {
  if (!w.connected_port.empty()) w.showOutcome("Disconnected from " + w.connected_port);
  w.connected_port.clear();
  w.unwatchPortInput();
  w.link_session.wiredLineClosed();
  w.com_connected = 0;
  serial_close(w.com_handle);
  w.com_handle = -1;
  show_main_status(w, kNotConnected);
}

FXString open_error_text(SerialOpenResult result, const FXString& item, const std::string& path,
                         const std::string& holder) {
  const char* device = path.c_str();
  switch (result) {
    case SerialOpenResult::PermissionDenied:
      return FXStringFormat("Serial Error\nPermission denied on %s: add your user to the dialout group and log in again",
                            device);
    case SerialOpenResult::Busy:
      return FXStringFormat("Serial Error\nCOM port %s (%s) is in use by %s.\nClose it there and press Connect again.",
                            item.text(), device, holder.empty() ? "another program" : holder.c_str());
    case SerialOpenResult::Unplugged:
      return FXStringFormat("Serial Error\nCOM port %s (%s) is gone: the adapter was unplugged.\n"
                            "Plug it in again and press \"Search COM\".",
                            item.text(), device);
    case SerialOpenResult::NotFound: return FXStringFormat("Serial Error\nCOM port %s not found", item.text());
    case SerialOpenResult::OpenFailed: return FXStringFormat("Serial Error\nError opening COM port %s", item.text());
    case SerialOpenResult::GetParamsFailed: return "Serial Error\nError getting serial parameters.";
    case SerialOpenResult::SetParamsFailed: return "Serial Error\nError setting serial parameters.";
    case SerialOpenResult::SetTimeoutsFailed: return "Serial Error\nError setting timeouts.";
    case SerialOpenResult::Ok: break;
  }
  return FXString::null;
}

// The list entry of the port `item` ("COM  3") when the port is there to be opened, else empty.
std::string com_entry(const PresentPort& port) {
  return com_list_entry(port.item, port.device, port.description, port.busy);
}

std::string com_entry_if_present(const std::string& item, const std::string& ports_dir) {
  PresentPort port;
  return present_com_port(item, ports_dir, port) ? com_entry(port) : std::string();
}

// Puts the item on the file's first line. A file that does not exist yet is created with
// just that line; one that cannot be read is left alone, so that the user store in it is
// never overwritten.
void remember_com_item(Kelvaro& w, const FXString& item) {
  const ConfigEdit edit = edit_config_file(
      [&item](std::string& bytes) {
        cfg_put_com_item(bytes, item.text());
        return std::string();
      },
      WhenConfigMissing::Create);
  if (!edit.message.empty()) w.showError(app_title, edit.message.c_str());
}

}  // namespace

long Kelvaro::onCmdComSearch(FXObject*, FXSelector, void*) {
  getApp()->removeChore(this, ID_COM_SEARCH_CHORE);
  onCmdDisconnect(nullptr, 0, nullptr);  // clears the outcome, or says which port it closed
  listComPorts();
  return 1;
}

void Kelvaro::listComPorts() {
  com_list->clearItems();
  for (const PresentPort& port : present_com_ports(settings::ports_dir())) com_list->appendItem(com_entry(port).c_str());
  com_list->setNumVisible(com_list->getNumItems());
  if (com_list->getNumItems() > 0) com_list->setCurrentItem(0);
}

void Kelvaro::comSearchAndPreselect() {
  std::string item;
  if (rdCfgFile(config_text, sizeof config_text)) item = cfg_com_item(config_text);
  show_comm(*this, "Ready");
  if (!preselectComItem(item) && !item.empty()) showMissingRememberedPort(item);
  getApp()->addChore(this, ID_COM_SEARCH_CHORE);
}

bool Kelvaro::preselectComItem(const std::string& item) {
  com_list->clearItems();
  const std::string entry = item.empty() ? std::string() : com_entry_if_present(item, settings::ports_dir());
  if (!entry.empty()) com_list->appendItem(entry.c_str());
  com_list->setNumVisible(com_list->getNumItems());
  if (com_list->getNumItems() == 0) return false;
  com_list->setCurrentItem(0);
  return true;
}

// The full list keeps the item chosen at start-up (or since) selected; a port opened in the
// meantime stays open.
long Kelvaro::onComSearchChore(FXObject*, FXSelector, void*) {
  const std::string chosen =
      com_list->getNumItems() > 0 ? com_item_of_entry(com_list->getItemText(com_list->getCurrentItem()).text()) : "";
  listComPorts();
  for (FXint i = 0; !chosen.empty() && i < com_list->getNumItems(); ++i)
    if (com_item_of_entry(com_list->getItemText(i).text()) == chosen) com_list->setCurrentItem(i);
  return 1;
}

// Said, not passed over: the next Connect remembers another port in its place. The
// communication line has the room for it; the trace says what to do.
void Kelvaro::showMissingRememberedPort(const std::string& item) {
  const std::string missing = "Remembered port " + item + " is missing.";
  show_comm(*this, (missing + " See the trace.").c_str());
  writeToRS232IN((missing + " The COM search did not find it.\n" +
                  "Plug in its adapter and press \"Search COM\", or choose another port:\n" +
                  "Connect then remembers that one in " + settings::config_file_path() + ".\n")
                     .c_str());
}

long Kelvaro::onCmdConnect(FXObject*, FXSelector, void*) {
  clearOutcome();
  if (com_handle >= 0) close_port(*this);
  show_comm(*this, "Ready");  // the note of a missing remembered port, if any, is done with
  if (com_list->getNumItems() == 0) {
    showError(app_title,
              "Serial Error\nNo COM port found.\nConnect the serial adapter and press \"Search COM\".");
    return 1;
  }
  FXString item = com_item_of_entry(com_list->getItemText(com_list->getCurrentItem()).text()).c_str();
  remember_com_item(*this, item);

  std::string path = com_device_path(com_port_name(item.text()), settings::ports_dir());
  int fd = -1;
  std::string holder;
  SerialOpenResult result = path.empty() ? SerialOpenResult::NotFound : serial_open_mbus(path.c_str(), &fd, &holder);
  if (result != SerialOpenResult::Ok) {
    showError(app_title, open_error_text(result, item, device_behind(path), holder));
    return 1;
  }
  com_handle = fd;
  com_connected = 1;
  link_session.wiredLineOpened(serial_line_takes_time(fd));  // a fresh link starts a fresh frame: its first block is not lost
  watchPortInput();
  show_main_status(*this, "Connected to serial.");
  if (item.text() != last_connected_item) forgetDongleReadings();
  last_connected_item = item.text();
  connected_port = std::string(item.text()) + " (" + device_behind(path) + ")";
  showOutcome("Connected to " + connected_port);
  return 1;
}

long Kelvaro::onCmdDisconnect(FXObject*, FXSelector, void*) {
  clearOutcome();
  if (com_connected == 1) close_port(*this);
  show_comm(*this, "Ready");
  return 1;
}
