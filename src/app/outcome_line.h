// The outcome of the user's latest action ("Meter 1 Set sent: ...", "User anna removed"),
// on a line of its own above the status bar: wrapped at word boundaries to the window's
// width so that it always reads in full, hidden while there is none.
#pragma once

#include <fx.h>

#include <string>

class OutcomeLine : public FXLabel {
 public:
  explicit OutcomeLine(FXComposite* parent);

  void showOutcome(const std::string& text);
  void clearOutcome();
  const std::string& outcome() const { return text_; }

  void layout() override;

 private:
  void wrapToWidth();

  std::string text_;
};
