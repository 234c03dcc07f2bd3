// Helpers for the tests of the firmware update: steps that run inside the modal loops of the
// update dialog and of its file dialog, and firmware files to choose.
#pragma once

#include <fx.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Runs steps at given times inside whatever event loop is running then (a modal dialog's
// too). Each step runs once; pending steps are dropped when the object dies.
class ModalSteps : public FXObject {
 public:
  explicit ModalSteps(FXApp* app) : app_(app) {}
  ~ModalSteps() override;
  void at(int ms, std::function<void()> step);
  long handle(FXObject* sender, FXSelector sel, void* data) override;

 private:
  FXApp* app_;
  std::map<FXSelector, std::function<void()>> steps_;
  FXSelector next_ = 1;
};

// Accepts the open file dialog with `path`; false when no file dialog is open.
bool choose_file(FXApp* app, const std::string& path);
// Cancels (closes) the dialog of the innermost modal loop; false when there is none.
bool close_modal_dialog(FXApp* app);

// A firmware image of `size` bytes (byte i = i * 7 + 3), and the same written into `dir`
// (the path is returned).
std::vector<uint8_t> firmware_bytes(std::size_t size);
std::string write_firmware_file(const std::string& dir, std::size_t size);
