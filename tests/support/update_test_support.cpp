/*
 * ModalSteps maps fresh FOX selector ids to steps. at() arms an app timeout under each id, handle
 * runs and forgets the step that fired, and the destructor cancels the rest. choose_file and
 * close_modal_dialog send accept or cancel commands to the app's current modal window. Firmware
 * images follow a fixed byte pattern, so tests can compare against it.
 */
#include "update_test_support.h"

#include <fstream>

ModalSteps::~ModalSteps() {
  for (const auto& step : steps_) app_->removeTimeout(this, step.first);
}

void ModalSteps::at(int ms, std::function<void()> step) {
  // Ids start at 1 and only grow, so every step gets its own timeout.
  const FXSelector id = next_++;
  steps_[id] = std::move(step);
  app_->addTimeout(this, id, ms);
}

long ModalSteps::handle(FXObject*, FXSelector sel, void*) {
  auto found = steps_.find(FXSELID(sel));
  if (found == steps_.end()) return 0;
  // The step is moved out and erased before it runs, so it runs once even if it opens a modal loop
  // in which other timeouts fire.
  std::function<void()> step = std::move(found->second);
  steps_.erase(found);
  step();
  return 1;
}

bool choose_file(FXApp* app, const std::string& path) {
  auto* dialog = dynamic_cast<FXFileDialog*>(app->getModalWindow());
  if (!dialog) return false;
  dialog->setFilename(path.c_str());
  dialog->handle(nullptr, FXSEL(SEL_COMMAND, FXDialogBox::ID_ACCEPT), nullptr);
  return true;
}

bool close_modal_dialog(FXApp* app) {
  auto* dialog = dynamic_cast<FXDialogBox*>(app->getModalWindow());
  if (!dialog) return false;
  dialog->handle(nullptr, FXSEL(SEL_COMMAND, FXDialogBox::ID_CANCEL), nullptr);
  return true;
}

std::vector<uint8_t> firmware_bytes(std::size_t size) {
  std::vector<uint8_t> image(size);
  // The cast keeps the low byte: i = 0 gives 3, and i = 37 gives 262 mod 256 = 6.
  for (std::size_t i = 0; i < size; ++i) image[i] = static_cast<uint8_t>(i * 7 + 3);
  return image;
}

std::string write_firmware_file(const std::string& dir, std::size_t size) {
  const std::string path = dir + "/firmware-" + std::to_string(size) + ".bin";
  const std::vector<uint8_t> image = firmware_bytes(size);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                              static_cast<std::streamsize>(image.size()));
  return path;
}
