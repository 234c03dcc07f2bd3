/*
 * Renders a JobReport as one HTML page. The page holds a head table of the job, any notes about
 * the record and the batch rows, then one section per dongle with its facts, a table of its four
 * slots, a reception plot and its writes. add_row and add_fact paste their cells as given, so
 * every caller first passes record text through html_escaped or code. The style is inlined from
 * PAGE_STYLE, and the plot is SVG text built with snprintf in a fixed buffer.
 */
#include "codec/site_report_html.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {

// The .dongle rule keeps each dongle's section from being split across printed pages; .bad marks
// failures and .none marks absent data.
const char* const PAGE_STYLE = R"(<style>
@page { size: A4; margin: 14mm 12mm; }
body { font-family: "DejaVu Sans", Arial, sans-serif; font-size: 9.5pt; color: #000; margin: 0; }
h1 { font-size: 16pt; margin: 0 0 6pt; }
h2 { font-size: 12pt; margin: 0 0 4pt; }
h3 { font-size: 10pt; margin: 6pt 0 2pt; }
table { border-collapse: collapse; width: 100%; margin: 2pt 0 6pt; }
th, td { border: 0.5pt solid #888; padding: 2pt 4pt; text-align: left; vertical-align: top; }
th { background: #e8e8e8; }
table.facts th { width: 22%; }
.dongle { break-inside: avoid; page-break-inside: avoid; border: 1pt solid #444; padding: 6pt 8pt; margin: 0 0 10pt; }
.code { font-family: "DejaVu Sans Mono", monospace; }
.bad { color: #a00000; font-weight: bold; }
.none { color: #555; }
svg { display: block; width: 100%; height: auto; }
</style>)";

// Cells are inserted raw; cell picks "td", or "th" for a header row.
void add_row(std::string& html, std::initializer_list<std::string> cells, const char* cell = "td") {
  html += "<tr>";
  for (const std::string& c : cells) html += std::string("<") + cell + ">" + c + "</" + cell + ">";
  html += "</tr>\n";
}

// Both name and value are inserted as raw HTML.
void add_fact(std::string& html, const std::string& name, const std::string& value) {
  html += "<tr><th>" + name + "</th><td>" + value + "</td></tr>\n";
}

// "23:19:19" of "2026-12-14T23:19:19+00:00": the date stands in the report's head.
std::string clock_of(const std::string& time) { return time.size() >= 19 && time[10] == 'T' ? time.substr(11, 8) : time; }

std::string code(const std::string& text) { return "<span class=\"code\">" + html_escaped(text) + "</span>"; }

// An empty value shows as an en dash entity.
std::string or_dash(const std::string& text) { return text.empty() ? "&#8211;" : html_escaped(text); }

// Any result other than "verified", the empty one included, is marked bad.
std::string result_text(const std::string& result) {
  return result == "verified" ? html_escaped(result) : "<span class=\"bad\">" + html_escaped(result) + "</span>";
}

// An outcome counts as a failure unless it begins with "written, verified", so "written, not
// verified" is marked too.
bool is_failure(const std::string& outcome) { return outcome.rfind("written, verified", 0) != 0; }

// A slot never read shows "not read", a read slot without a meter shows "empty", and any other
// slot shows its id and the meter's make line.
std::string meter_cell(const ReportSlot& s) {
  if (s.how.empty()) return "<span class=\"none\">not read</span>";
  if (!s.holdsMeter()) return "<span class=\"none\">empty</span>";
  return code(s.id) + "<br>" + html_escaped(s.manufacturer + " v" + s.version + " " + s.device_type);
}

// The cell is blank for a slot without a meter, and an unheard meter is marked bad.
std::string reception_cell(const ReportSlot& s) {
  if (!s.holdsMeter()) return "";
  if (!s.surveyed) return "<span class=\"none\">not surveyed</span>";
  const std::string text = html_escaped(reception_text(s.reception));
  return s.reception.heard ? text : "<span class=\"bad\">" + text + "</span>";
}

// "good" and "weak" have their own colours; "fair", empty and any other verdict share the third.
const char* bar_colour(const std::string& verdict) {
  if (verdict == "good") return "#5a9e5a";
  return verdict == "weak" ? "#c8553d" : "#d9a13b";
}

// Bars of each slot's median on a scale from -120 to -40 dBm.
std::string reception_plot(const ReportDongle& d) {
  // The scale runs from LOW to HIGH dBm across WIDTH units starting at LEFT, with one ROW per slot
  // below a TOP margin.
  constexpr int LOW = -120, HIGH = -40, LEFT = 150, WIDTH = 420, ROW = 24, TOP = 8;
  // 8 + 96 + 22 = 126 units: four slot rows plus room for the axis labels.
  const int height = TOP + 4 * ROW + 22;
  auto x_of = [&](int dbm) {
    const int clamped = dbm < LOW ? LOW : dbm > HIGH ? HIGH : dbm;
    // Medians outside the scale are clamped to its ends. For example, -80 dBm gives 150 + 40 * 420
    // / 80 = 360, and -130 gives 150.
    return LEFT + (clamped - LOW) * WIDTH / (HIGH - LOW);
  };
  char buffer[320];
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 600 " + std::to_string(height) +
                    "\" role=\"img\" aria-label=\"Reception of the meters of dongle " + html_escaped(d.id) +
                    "\" font-family=\"DejaVu Sans, Arial, sans-serif\" font-size=\"11\">\n";
  // Nine grid lines, from -120 to -40 in steps of 10, each with its value below the rows.
  for (int dbm = LOW; dbm <= HIGH; dbm += 10) {
    std::snprintf(buffer, sizeof buffer,
                  "<line x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\" stroke=\"#bbb\" stroke-width=\"0.5\"/>"
                  "<text x=\"%d\" y=\"%d\" text-anchor=\"middle\" fill=\"#333\">%d</text>\n",
                  x_of(dbm), TOP, x_of(dbm), TOP + 4 * ROW, x_of(dbm), TOP + 4 * ROW + 14, dbm);
    svg += buffer;
  }
  std::snprintf(buffer, sizeof buffer, "<text x=\"4\" y=\"%d\" fill=\"#333\">median, dBm</text>\n", TOP + 4 * ROW + 14);
  svg += buffer;
  for (const ReportSlot& s : d.slots) {
    // Rows are placed by slot number, so slot 1 is on top whatever the array order.
    const int y = TOP + (s.slot - 1) * ROW;
    // Only a heard, surveyed meter gets a bar; an unheard one gets its label in red at the bar's
    // start.
    const bool bar = s.holdsMeter() && s.surveyed && s.reception.heard;
    const bool unheard = s.holdsMeter() && s.surveyed && !s.reception.heard;
    int label_x = LEFT + 4;
    if (bar) {
      const int end = x_of(s.reception.median_dbm);
      std::snprintf(buffer, sizeof buffer,
                    "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"14\" fill=\"%s\" stroke=\"#000\" stroke-width=\"0.5\"/>",
                    LEFT, y + 5, end - LEFT, bar_colour(s.reception.verdict));
      svg += buffer;
      // The label follows the bar's end but never starts past 430, which keeps about 140 units for
      // its text inside the 600-wide view.
      label_x = std::min(end + 4, LEFT + WIDTH - 140);
    }
    const std::string label = !s.holdsMeter() ? "empty" : !s.surveyed ? "not surveyed" : reception_text(s.reception);
    std::snprintf(buffer, sizeof buffer, "<text x=\"4\" y=\"%d\">Slot %d</text><text x=\"50\" y=\"%d\">", y + 16,
                  s.slot, y + 16);
    // The identification number is written only for a slot that holds a meter.
    svg += buffer + html_escaped(s.holdsMeter() ? s.id : "") + "</text>";
    std::snprintf(buffer, sizeof buffer, "<text x=\"%d\" y=\"%d\" fill=\"%s\">", label_x, y + 16,
                  unheard ? "#a00000" : "#000");
    svg += buffer + html_escaped(label) + "</text>\n";
  }
  return svg + "</svg>\n";
}

// Appends one dongle's section; an empty id is shown as "(not identified)".
void add_dongle(std::string& html, const ReportDongle& d) {
  html += "<section class=\"dongle\">\n<h2>Dongle " + html_escaped(d.id.empty() ? "(not identified)" : d.id) + "</h2>\n";
  html += "<table class=\"facts\">\n";
  add_fact(html, "Manufacturer, version, device type",
           or_dash(d.manufacturer) + ", " + or_dash(d.version) + ", " + or_dash(d.device_type));
  add_fact(html, "Options", code(d.options));
  add_fact(html, "Key (fingerprint)", code(d.key));
  // Serial number and firmware rows appear only when a version event filled them.
  if (!d.serial.empty()) add_fact(html, "Serial number", code(d.serial));
  if (!d.firmware.empty()) add_fact(html, "Firmware", html_escaped(d.firmware));
  for (const ReportRow& r : d.rows) add_fact(html, "Batch row " + std::to_string(r.row), result_text(r.result));
  html += "</table>\n<h3>Meter slots</h3>\n<table>\n";
  add_row(html, {"Slot", "Meter", "M-Bus", "Options", "T1 / T2", "IEK", "KEY", "Reception", "As"}, "th");
  for (const ReportSlot& s : d.slots) {
    // A slot never read gets its number and "not read", with the other cells left blank.
    if (s.how.empty()) {
      add_row(html, {std::to_string(s.slot), meter_cell(s), "", "", "", "", "", "", ""});
      continue;
    }
    add_row(html, {std::to_string(s.slot), meter_cell(s), html_escaped(s.mbus_address), code(s.options),
                   html_escaped(s.t1 + " / " + s.t2), code(s.iek), code(s.key), reception_cell(s),
                   html_escaped(s.how + " " + clock_of(s.time))});
  }
  // The plot is drawn only when at least one slot has a survey finding; otherwise a sentence takes
  // its place.
  const bool surveyed = std::any_of(std::begin(d.slots), std::end(d.slots), [](const ReportSlot& s) { return s.surveyed; });
  html += "</table>\n<h3>Reception</h3>\n" +
          (surveyed ? reception_plot(d) : "<p class=\"none\">No reception survey of this dongle in this job.</p>\n") +
          "<h3>Writes</h3>\n";
  if (d.writes.empty()) {
    html += "<p class=\"none\">Nothing was written to this dongle.</p>\n";
  } else {
    html += "<table>\n";
    add_row(html, {"Time", "Record", "Fields", "Outcome"}, "th");
    for (const ReportWrite& w : d.writes) {
      std::string fields;
      // The fields are joined with commas and then escaped inside code.
      for (const std::string& f : w.fields) fields += (fields.empty() ? "" : ", ") + f;
      const std::string outcome = w.outcome();
      add_row(html, {html_escaped(w.time), html_escaped(w.target), code(fields),
                     is_failure(outcome) ? "<span class=\"bad\">" + html_escaped(outcome) + "</span>" : html_escaped(outcome)});
    }
    html += "</table>\n";
  }
  html += "</section>\n";
}

}  // namespace

// Every other byte, multi-byte UTF-8 included, is copied unchanged. out is reserved at the input's
// size, since most text needs no references.
std::string html_escaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// The title and the heading both use the escaped site name.
std::string site_report_html(const JobReport& report) {
  std::string html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>Site report: " +
                     html_escaped(report.site) + "</title>\n" + PAGE_STYLE + "\n</head>\n<body>\n";
  html += "<h1>Site report: " + html_escaped(report.site) + "</h1>\n<table class=\"facts\">\n";
  add_fact(html, "Started", or_dash(report.started));
  // An empty end time means the record has no end event, which the page reports as the program
  // having been stopped.
  add_fact(html, "Ended", report.ended.empty() ? "<span class=\"bad\">the record ends without the job's end (the "
                                                 "program was stopped)</span>"
                                               : html_escaped(report.ended + (report.result.empty() ? "" : ": " + report.result)));
  add_fact(html, "Done by", or_dash(report.user));
  add_fact(html, "Computer", or_dash(report.computer));
  add_fact(html, "Program", or_dash(report.program));
  if (!report.command.empty()) add_fact(html, "Command", code(report.command));
  add_fact(html, "Dongles", std::to_string(report.dongles.size()));
  html += "</table>\n";
  // Notes about the record, such as cut-off or unreadable lines, are shown in bold red above the
  // batch.
  for (const std::string& note : report.notes) html += "<p class=\"bad\">" + html_escaped(note) + "</p>\n";
  // The batch table appears only when the record had row events.
  if (!report.rows.empty()) {
    html += "<h2>Batch</h2>\n<table>\n";
    add_row(html, {"Row", "Dongle", "Result"}, "th");
    for (const ReportRow& r : report.rows)
      add_row(html, {std::to_string(r.row), code(r.dongle), result_text(r.result)});
    html += "</table>\n";
  }
  for (const ReportDongle& d : report.dongles) add_dongle(html, d);
  return html + "</body>\n</html>\n";
}
