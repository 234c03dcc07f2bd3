// The "Upgrade Dongle software" dialog: choosing and loading the firmware image.
#include <cstdio>
#include <string>

#include "app/Kelvaro.h"
#include "app/modal_dialog.h"
#include "codec/firmware_frames.h"
#include "platform/firmware_image.h"
#include "platform/system_dialogs.h"

namespace {

constexpr FXint kStatusColumns = 50;

FXTopWindow* find_window_by_title(FXApp* app, const char* title) {
  for (FXWindow* w = app->getRootWindow()->getFirst(); w; w = w->getNext()) {
    auto* top = dynamic_cast<FXTopWindow*>(w);
    if (top && top->getTitle() == title) return top;
  }
  return nullptr;
}

// Asks for an existing file; true with its full path in `filename` when one was chosen. The
// system's open dialog where it has one (Windows), else FOX's.
bool get_filename(FXWindow* owner, FXString& filename) {
  filename = FXString::null;
  const FileDialogRequest request{{}, {{"Binary Files (*.bin)", "*.bin"}, {"All Files (*.*)", "*.*"}}, "txt", {}};
  if (const auto chosen = system_open_file(reinterpret_cast<void*>(owner->id()), request)) {
    filename = chosen->c_str();
    return !chosen->empty();
  }
  FXFileDialog dialog(owner, "Open");
  dialog.setPatternList("Binary Files (*.bin)\nAll Files (*)");
  dialog.setSelectMode(SELECTFILE_EXISTING);
  if (!dialog.execute(PLACEMENT_OWNER)) return false;
  filename = dialog.getFilename();
  return !filename.empty();
}

}  // namespace

long Kelvaro::onCmdUpgGetFile(FXObject*, FXSelector, void*) {
  ModalDialog dialog(this, "Upgrade Dongle software", DECOR_TITLE | DECOR_BORDER, 0, 0, 0, 0, 10, 10, 10, 10);
  auto* content = new FXVerticalFrame(&dialog, LAYOUT_FILL_X | LAYOUT_FILL_Y, 0, 0, 0, 0, 0, 0, 0, 0);
  new FXLabel(content, "Upgrade software");
  update_progress = new FXProgressBar(content, nullptr, 0,
                                      PROGRESSBAR_HORIZONTAL | PROGRESSBAR_PERCENTAGE | FRAME_SUNKEN | LAYOUT_FILL_X);
  update_status = new FXTextField(content, kStatusColumns);
  update_status->setText("Do not stop the upgrade, when started!");
  update_status->disable();
  new FXLabel(content, " ");
  auto* buttons = new FXHorizontalFrame(content, LAYOUT_FILL_X);
  upgrade_button = new FXButton(buttons, "&UPGRADE", nullptr, this, ID_UPGRADE, BUTTON_NORMAL | BUTTON_INITIAL);
  new FXButton(buttons, "&CLOSE", nullptr, &dialog, FXDialogBox::ID_CANCEL, BUTTON_NORMAL);
  dialog.execute(PLACEMENT_CURSOR);
  // The dialog's widgets die with it; a download that goes on reports in the trace only.
  update_progress = nullptr;
  update_status = nullptr;
  upgrade_button = nullptr;
  return 1;
}

long Kelvaro::upgrade(FXObject*, FXSelector, void*) {
  loadFirmwareAndStart();
  // The file dialog and the boxes after it hand the focus back to the main window, their owner:
  // the Upgrade dialog takes it again, so that Escape and Alt+C close it.
  if (upgrade_button) upgrade_button->getShell()->setFocus();
  return 1;
}

void Kelvaro::loadFirmwareAndStart() {
  if (!com_connected) {
    showError(app_title, "Serial NOT connected.\nPlease select COM port.");
    return;
  }
  if (firmware_download.running()) {
    showError(app_title, "A firmware download is already running.\nWait until it has finished.");
    return;
  }
  FXTopWindow* owner = find_window_by_title(getApp(), app_name);
  if (!owner) {
    writeToRS232IN("Window not found\n");
    return;
  }
  FXString filename;
  if (!get_filename(owner, filename)) {
    const FXString text = "Load of file failed.\n" + filename;
    writeToRS232IN(text.text());
    showWarning("Error", text);
    return;
  }
  uint64_t size = 0;
  std::vector<uint8_t> image;
  switch (load_firmware_image(filename.text(), image, size)) {
    case FirmwareLoad::NotReadable:
      return;
    case FirmwareLoad::TooBig: {
      char text[160];
      std::snprintf(text, sizeof text, "Firmware file too big: %llu bytes.\nAn image holds at most %zu bytes.\n",
                    static_cast<unsigned long long>(size), kFirmwareMaxImageSize);
      writeToRS232IN(text);
      showError(app_title, text);
      return;
    }
    case FirmwareLoad::Loaded:
      break;
  }
  writeToRS232IN(("Update with filename: " + std::string(filename.text()) + "\n").c_str());
  startFirmwareDownload(std::move(image));
}
