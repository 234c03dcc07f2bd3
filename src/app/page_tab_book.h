// The window's tab book: Tab on a tab moves into that tab's page, instead of on to the next
// tab (the arrow keys move between the tabs).
#pragma once

#include <fx.h>

class PageTabBook : public FXTabBook {
  FXDECLARE(PageTabBook)

 public:
  PageTabBook(FXComposite* parent, FXObject* target, FXSelector selector, FXuint options);
  long onFocusNext(FXObject* sender, FXSelector selector, void* data);

 protected:
  PageTabBook() {}
};
