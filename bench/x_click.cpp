/*
 * Sends a left-button press, then its release, at point (2, 2) of the given window through the X
 * server, flushing so both leave at once.
 */
#include "x_click.h"

#include <X11/Xlib.h>

void send_click(void* display, unsigned long window) {
  Display* x = static_cast<Display*>(display);
  XEvent event{};
  event.xbutton.type = ButtonPress;
  event.xbutton.window = static_cast<Window>(window);
  event.xbutton.button = Button1;
  event.xbutton.x = event.xbutton.y = 2;
  event.xbutton.same_screen = True;
  XSendEvent(x, event.xbutton.window, True, ButtonPressMask, &event);
  // The press event is reused with only its type changed, so the release keeps its window, button
  // and position.
  event.xbutton.type = ButtonRelease;
  XSendEvent(x, event.xbutton.window, True, ButtonReleaseMask, &event);
  XFlush(x);
}
