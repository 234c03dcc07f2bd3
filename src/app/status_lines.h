// The two status lines the links write: the main one shows the connection state
// (`status_text`), the communication one the progress of a request.
#pragma once

#include <cstdio>

#include "app/Kelvaro.h"

inline void show_main_status(Kelvaro& w, const char* text) {
  std::snprintf(w.status_text, sizeof w.status_text, "%s", text);
  w.status_bar->getStatusLine()->setNormalText(w.status_text);
}

inline void show_comm(Kelvaro& w, const char* text) { w.comm_bar->getStatusLine()->setNormalText(text); }
