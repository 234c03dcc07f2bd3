/*
 * Reads test data back from the window: the board list's item texts in order, and the hex of every
 * "Tx: " trace line.
 */
#include "wireless_test_support.h"

#include <cctype>
#include <sstream>

std::vector<std::string> board_entries(Kelvaro& window) {
  std::vector<std::string> entries;
  for (int i = 0; i < window.board_list->getNumItems(); ++i) entries.push_back(window.board_list->getItemText(i).text());
  return entries;
}

std::vector<std::string> tx_rows(const std::string& trace) {
  std::vector<std::string> rows;
  std::istringstream lines(trace);
  std::string line;
  while (std::getline(lines, line)) {
    const auto at = line.find("Tx: ");
    if (at == std::string::npos) continue;
    // The text after the marker, with trailing spaces trimmed and upper-cased; lines without "Tx:
    // " are skipped.
    std::string hex = line.substr(at + 4);
    while (!hex.empty() && hex.back() == ' ') hex.pop_back();
    for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    rows.push_back(hex);
  }
  return rows;
}
