// The two status lines the links write: the main one shows the connection state
// (`status_text`), the communication one the progress of a request.
#pragma once

#include <cstdio>

#include "app/Kelvaro.h"

inline void show_main_status(Kelvaro& w, const char* text) {
  std::snprintf(w.status_text, sizeof w.status_text, "%s", text);
  w.status_bar->getStatusLine()->setNormalText(w.status_text);
}

// A destructive write is named beside the connection state until the state changes.
inline void show_last_write(Kelvaro& w, const char* what) {
  w.status_bar->getStatusLine()->setNormalText(FXString(w.status_text) + "    " + what);
}

inline void show_comm(Kelvaro& w, const char* text) { w.comm_bar->getStatusLine()->setNormalText(text); }
