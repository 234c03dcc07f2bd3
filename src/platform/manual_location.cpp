/*
 * Tries each manual location in order by opening it for reading.
 */
#include <fstream>

#include "platform/open_in_browser.h"

std::string find_manual() {
  for (const std::string& path : manual_locations())
    if (std::ifstream(path).good()) return path;
  return {};
}
