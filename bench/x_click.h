// A left click sent to a window through the X server, as the user's click arrives.
#pragma once

void send_click(void* display, unsigned long window);
