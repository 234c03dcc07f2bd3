// Mnemonics of one page at a time. FOX keeps a single table of hot keys for the whole window,
// in which the last widget made with a letter wins, whether its page is shown or not; the
// pages reuse letters ("&Get ..." on each of them), so only the shown page's mnemonics are
// kept in the table, beside those of the tabs and menus (whose letters no page uses).
#include "app/Kelvaro.h"

namespace {

// FXLabel keeps its hot key protected; a pointer to the member reads it.
struct LabelHotKey : FXLabel {
  static FXHotKey of(const FXLabel* label) { return label->*(&LabelHotKey::hotkey); }
};

void for_each_hotkey(FXWindow* window, const std::function<void(FXWindow*, FXHotKey)>& action) {
  for (FXWindow* child = window->getFirst(); child; child = child->getNext()) {
    if (child->isMemberOf(FXMETACLASS(FXLabel))) {
      const FXHotKey key = LabelHotKey::of(static_cast<FXLabel*>(child));
      if (key) action(child, key);
    }
    for_each_hotkey(child, action);
  }
}

}  // namespace

void Kelvaro::activatePageHotKeys() {
  const FXint shown = tab_book->getCurrent();
  FXint page = 0;
  for (FXWindow* child = tab_book->getFirst(); child; child = child->getNext()) {
    if (child->isMemberOf(FXMETACLASS(FXTabItem))) continue;
    if (page++ != shown) for_each_hotkey(child, [](FXWindow* widget, FXHotKey key) { widget->remHotKey(key); });
  }
  page = 0;
  for (FXWindow* child = tab_book->getFirst(); child; child = child->getNext()) {
    if (child->isMemberOf(FXMETACLASS(FXTabItem))) continue;
    if (page++ == shown) for_each_hotkey(child, [](FXWindow* widget, FXHotKey key) { widget->addHotKey(key); });
  }
}

long Kelvaro::onCmdTabBook(FXObject*, FXSelector, void*) {
  activatePageHotKeys();
  return 1;
}
