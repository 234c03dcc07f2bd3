// The site report as one self-contained HTML page that prints well on A4: one block per
// dongle, the reception of its meters as an inline SVG plot; no scripts, no external files.
#pragma once

#include <string>

#include "codec/site_report.h"

std::string site_report_html(const JobReport& report);

// `text` with the characters HTML gives a meaning (& < > " ') written as references.
std::string html_escaped(const std::string& text);
