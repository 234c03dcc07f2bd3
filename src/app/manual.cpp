// The installer's manual: one HTML page with its pictures, installed with the program and
// opened in the desktop's browser.
#include "app/Kelvaro.h"
#include "platform/open_in_browser.h"

long Kelvaro::onCmdManual(FXObject*, FXSelector, void*) {
  const std::string manual = find_manual();
  if (manual.empty()) {
    std::string looked;
    for (const std::string& place : manual_locations()) looked += "\n" + place;
    showError(app_title, ("The installer's manual is not installed; it was looked for in:" + looked +
                          "\nInstall Kelvaro again from its package or installer.")
                             .c_str());
    return 1;
  }
  const std::string problem = open_in_browser(manual);
  if (!problem.empty()) {
    showError(app_title, problem.c_str());
    return 1;
  }
  showOutcome("The manual opens in the browser: " + manual);
  return 1;
}
