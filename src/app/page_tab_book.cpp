/*
 * Handles Tab while a tab item has the focus by offering it to the current page first. FXTabBook's
 * own handling takes over when the focus is elsewhere or the page does not take it.
 */
#include "app/page_tab_book.h"

FXDEFMAP(PageTabBook) PageTabBookMap[] = {
    FXMAPFUNC(SEL_FOCUS_NEXT, 0, PageTabBook::onFocusNext),
};

FXIMPLEMENT(PageTabBook, FXTabBook, PageTabBookMap, ARRAYNUMBER(PageTabBookMap))

PageTabBook::PageTabBook(FXComposite* parent, FXObject* target, FXSelector selector, FXuint options)
    : FXTabBook(parent, target, selector, options) {}

long PageTabBook::onFocusNext(FXObject* sender, FXSelector selector, void* data) {
  FXWindow* focused = getFocus();
  if (focused && focused->isMemberOf(FXMETACLASS(FXTabItem))) {
    // The children run tab, page, tab, page, so the page of tab n sits at index 2n+1; for example,
    // the page of tab 1 is at index 3.
    FXWindow* page = childAtIndex(getCurrent() * 2 + 1);  // tab items and pages alternate
    if (page && page->handle(this, FXSEL(SEL_FOCUS_NEXT, 0), data)) return 1;
  }
  return FXTabBook::onFocusNext(sender, selector, data);
}
