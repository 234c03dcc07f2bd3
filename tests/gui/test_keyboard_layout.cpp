// Working without a mouse and on a small screen: mnemonics, the Login group's Tab order, and
// pages that keep every widget whole at 860 x 640.
#include <map>
#include <set>

#include <fxkeys.h>

#include "gui_harness.h"

namespace {

constexpr const char* kServiceCode = "@qzr_40293517;\n";

// FXLabel keeps its hot key protected; a pointer to the member reads it.
struct LabelHotKey : FXLabel {
  static FXHotKey of(const FXLabel* label) { return label->*(&LabelHotKey::hotkey); }
};

void collect_hotkeys(FXWindow* root, std::multiset<FXHotKey>& keys) {
  for (FXWindow* child = root->getFirst(); child; child = child->getNext()) {
    if (auto* label = dynamic_cast<FXLabel*>(child); label && LabelHotKey::of(label)) keys.insert(LabelHotKey::of(label));
    collect_hotkeys(child, keys);
  }
}

FXHotKey alt(FXuint key) { return MKUINT(key, ALTMASK); }

class KeyboardLayoutTest : public GuiTest {
 protected:
  std::vector<FXWindow*> pages() {
    std::vector<FXWindow*> found;
    for (FXWindow* child = window().tab_book->getFirst(); child; child = child->getNext())
      if (!dynamic_cast<FXTabItem*>(child)) found.push_back(child);
    return found;
  }
  FXObject* targetOf(FXHotKey key) { return window().getAccelTable()->targetOfAccel(key); }
};

TEST_F(KeyboardLayoutTest, NoTwoMnemonicsAlikeOnAPage) {
  writeConfig(kServiceCode);
  std::multiset<FXHotKey> tabs_and_menus = {alt(KEY_f), alt(KEY_h)};  // "&File", "&Help"
  // Every tab has a mnemonic but "Survey", each of whose letters a page's button has.
  for (FXWindow* child = window().tab_book->getFirst(); child; child = child->getNext())
    if (auto* tab = dynamic_cast<FXTabItem*>(child); tab && tab->getText() != "Survey")
      tabs_and_menus.insert(LabelHotKey::of(tab));
  EXPECT_EQ(tabs_and_menus.size(), 13u) << "every tab has a mnemonic";
  for (FXWindow* page : pages()) {
    std::multiset<FXHotKey> keys = tabs_and_menus;
    collect_hotkeys(page, keys);
    EXPECT_GT(keys.size(), tabs_and_menus.size()) << "the page's buttons have mnemonics";
    for (FXHotKey key : keys) EXPECT_EQ(keys.count(key), 1u) << "Alt+" << char(FXSELID(key)) << " twice on a page";
  }
}

// Each page reuses letters: only the shown page's buttons answer their mnemonic.
TEST_F(KeyboardLayoutTest, AMnemonicPressesTheButtonOfTheShownPage) {
  Kelvaro& w = window();
  EXPECT_EQ(targetOf(alt(KEY_g)), findById(Kelvaro::ID_STATS));
  w.tab_book->setCurrent(1, TRUE);  // Dongle
  EXPECT_EQ(targetOf(alt(KEY_g)), findById(Kelvaro::ID_DONGLE_GET));
  EXPECT_EQ(targetOf(alt(KEY_s)), findById(Kelvaro::ID_DONGLE_SET));
  w.tab_book->setCurrent(3, TRUE);  // Meter 2
  EXPECT_EQ(targetOf(alt(KEY_s)), findById(Kelvaro::ID_METER1_SET + 1));
  EXPECT_EQ(targetOf(alt(KEY_1)), w.tab_book->childAtIndex(4)) << "the tabs keep theirs";
}

TEST_F(KeyboardLayoutTest, TabOnATabMovesIntoItsPage) {
  Kelvaro& w = window();
  for (FXint tab : {0, 1, 3}) {
    w.tab_book->setCurrent(tab, TRUE);
    w.tab_book->childAtIndex(2 * tab)->setFocus();
    FXEvent tab_key;  // what the window passes on for the Tab key
    tab_key.type = SEL_KEYPRESS;
    tab_key.code = KEY_Tab;
    w.tab_book->handle(&w, FXSEL(SEL_FOCUS_NEXT, 0), &tab_key);
    FXWindow* focused = &w;
    while (focused->getFocus()) focused = focused->getFocus();
    EXPECT_TRUE(w.tab_book->childAtIndex(2 * tab + 1)->containsChild(focused)) << "tab " << tab;
    EXPECT_EQ(w.tab_book->getCurrent(), tab);
  }
}

TEST_F(KeyboardLayoutTest, TabGoesFromUserNameToPasswordToTheButtons) {
  Kelvaro& w = window();
  std::vector<FXWindow*> order;
  for (FXWindow* child = w.user_name_field->getParent()->getFirst(); child; child = child->getNext())
    if (child->canFocus()) order.push_back(child);
  ASSERT_EQ(order.size(), 5u);
  EXPECT_EQ(order[0], w.user_name_field);
  EXPECT_EQ(order[1], w.password_field);
  EXPECT_EQ(order[2], findById(Kelvaro::ID_NEW_DATA_LOGIN));
  EXPECT_EQ(order[3], findById(Kelvaro::ID_SEL_LOGIN));
  EXPECT_EQ(order[4], findById(Kelvaro::ID_REMOVE_LOGIN));
}

// At 860 x 640 every page has room for all of its widgets at their full size; smaller, it scrolls.
TEST_F(KeyboardLayoutTest, PagesFitAt860x640AndScrollBelow) {
  writeConfig(kServiceCode);
  Kelvaro& w = window();
  const struct {
    FXint width, height;
    bool all_fit;
  } sizes[] = {{860, 640, true}, {600, 400, false}};
  for (const auto& size : sizes) {
    int scrolling = 0;
    w.resize(size.width, size.height);
    pump(50);
    FXint index = 0;
    for (FXWindow* page : pages()) {
      ++index;
      auto* scroll = dynamic_cast<FXScrollWindow*>(page);
      if (!scroll) continue;  // the trace scrolls its text itself
      w.tab_book->setCurrent(2 * (index - 1), TRUE);
      pump(20);
      FXWindow* content = scroll->contentWindow();
      const bool fits = content->getDefaultWidth() <= scroll->getViewportWidth() &&
                        content->getDefaultHeight() <= scroll->getViewportHeight();
      if (size.all_fit) {
        EXPECT_TRUE(fits) << "page " << index << " needs " << content->getDefaultWidth() << "x"
                          << content->getDefaultHeight() << ", has " << scroll->getViewportWidth() << "x"
                          << scroll->getViewportHeight();
      }
      if (!fits) {
        ++scrolling;
        EXPECT_TRUE(scroll->horizontalScrollBar()->shown() || scroll->verticalScrollBar()->shown()) << index;
      }
    }
    if (!size.all_fit) {
      EXPECT_GT(scrolling, 0);
    }
  }
}

}  // namespace
