/*
 * Rebuilds a JobReport from a job record that holds one JSON object a line. job_report splits the
 * text into lines and hands each parsed object to a ReportBuilder. The builder files each object
 * by its "event" field into the report's head, its dongles, their slots and writes, or the batch
 * rows. Lines that do not parse become notes. Reception findings are held apart by meter
 * identification number and joined to the slots only in finish, so a survey may come before or
 * after the slot reads in the record.
 */
#include "codec/site_report.h"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

// A string is returned as it stands and an integer in decimal; a missing field or any other JSON
// type gives the empty string.
std::string text_of(const json& event, const char* name) {
  auto it = event.find(name);
  if (it == event.end()) return "";
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer()) return std::to_string(it->get<long long>());
  return "";
}

// A missing or non-integer field reads as 0.
int int_of(const json& event, const char* name) {
  auto it = event.find(name);
  return it != event.end() && it->is_number_integer() ? it->get<int>() : 0;
}

// Non-string elements are skipped; a missing field, or one that is not an array, gives an empty
// list.
std::vector<std::string> texts_of(const json& event, const char* name) {
  std::vector<std::string> texts;
  auto it = event.find(name);
  if (it == event.end() || !it->is_array()) return texts;
  for (const json& t : *it)
    if (t.is_string()) texts.push_back(t.get<std::string>());
  return texts;
}

class ReportBuilder {
 public:
  // Events of an unknown kind are ignored, and a later event of the same kind overwrites the
  // fields an earlier one set.
  void take(const json& e) {
    const std::string kind = text_of(e, "event");
    if (kind == "job") {
      report_.site = text_of(e, "site");
      report_.started = text_of(e, "time");
      report_.user = text_of(e, "user");
      report_.computer = text_of(e, "computer");
      report_.program = text_of(e, "program");
      report_.command = text_of(e, "command");
    } else if (kind == "site") {
      report_.site = text_of(e, "site");
      // A site event without a user keeps the user the job event gave.
      if (!text_of(e, "user").empty()) report_.user = text_of(e, "user");
    } else if (kind == "dongle") {
      ReportDongle& d = dongle(text_of(e, "dongle"));
      d.manufacturer = text_of(e, "manufacturer");
      d.version = text_of(e, "version");
      d.device_type = text_of(e, "device_type");
      d.options = text_of(e, "options");
      d.key = text_of(e, "key");
    } else if (kind == "version") {
      ReportDongle& d = dongle(text_of(e, "dongle"));
      d.serial = text_of(e, "serial");
      d.firmware = text_of(e, "firmware");
    } else if (kind == "slot") {
      takeSlot(e);
    } else if (kind == "write") {
      takeWrite(e);
    } else if (kind == "reception") {
      // A later finding for the same meter replaces the earlier one.
      SlotReception r;
      r.heard = e.value("heard", false);
      r.median_dbm = int_of(e, "median_dbm");
      r.count = int_of(e, "count");
      r.verdict = text_of(e, "verdict");
      receptions_[text_of(e, "meter")] = r;
    } else if (kind == "row") {
      ReportRow row{int_of(e, "row"), text_of(e, "dongle"), text_of(e, "result")};
      report_.rows.push_back(row);
      const std::string id = text_of(e, "dongle_id");
      // Every row goes into the report's batch list; only rows naming a dongle_id are also listed
      // under that dongle.
      if (!id.empty()) dongle(id).rows.push_back(row);
    } else if (kind == "end") {
      report_.ended = text_of(e, "time");
      report_.result = text_of(e, "result");
    }
  }

  // A finding reaches a slot only when the slot holds a meter with that identification number.
  // Findings for meters in no slot are dropped, and a meter in two slots gets the finding in both.
  JobReport finish() {
    for (ReportDongle& d : report_.dongles)
      for (ReportSlot& s : d.slots) {
        auto it = receptions_.find(s.id);
        if (!s.holdsMeter() || it == receptions_.end()) continue;
        s.surveyed = true;
        s.reception = it->second;
      }
    return report_;
  }

  void note(const std::string& text) { report_.notes.push_back(text); }

 private:
  // Any id, the empty one included, names a dongle: the first event for it appends one with its
  // slots numbered 1 to 4. The returned reference holds only until the next dongle is added.
  ReportDongle& dongle(const std::string& id) {
    for (ReportDongle& d : report_.dongles)
      if (d.id == id) return d;
    report_.dongles.emplace_back();
    ReportDongle& d = report_.dongles.back();
    d.id = id;
    for (int i = 0; i < 4; ++i) d.slots[i].slot = i + 1;
    return d;
  }

  void takeSlot(const json& e) {
    const int number = int_of(e, "slot");
    // A slot number outside 1 to 4 is dropped before any dongle is made for it.
    if (number < 1 || number > 4) return;
    ReportSlot& s = dongle(text_of(e, "dongle")).slots[number - 1];
    s.how = text_of(e, "how");
    s.time = text_of(e, "time");
    s.options = text_of(e, "options");
    s.install_state = text_of(e, "install_state");
    s.mbus_address = text_of(e, "mbus_address");
    s.manufacturer = text_of(e, "manufacturer");
    s.id = text_of(e, "id");
    s.version = text_of(e, "version");
    s.device_type = text_of(e, "device_type");
    s.t1 = text_of(e, "t1");
    s.t2 = text_of(e, "t2");
    s.iek = text_of(e, "iek");
    s.key = text_of(e, "key");
  }

  // Writes are matched by number within the dongle. The first event of a number sets its time,
  // target and fields; later ones only update state and differs. So "sent" then "verified" for
  // write 3 leave one write, with state "verified".
  void takeWrite(const json& e) {
    ReportDongle& d = dongle(text_of(e, "dongle"));
    const int number = int_of(e, "write");
    auto it = std::find_if(d.writes.begin(), d.writes.end(), [&](const ReportWrite& w) { return w.number == number; });
    if (it == d.writes.end()) {
      ReportWrite w;
      w.number = number;
      w.time = text_of(e, "time");
      w.target = text_of(e, "target");
      w.fields = texts_of(e, "fields");
      d.writes.push_back(w);
      it = d.writes.end() - 1;
    }
    it->state = text_of(e, "state");
    it->differs = texts_of(e, "differs");
  }

  JobReport report_;
  std::map<std::string, SlotReception> receptions_;  // by the meter's identification number
};

// ["t1", "t2"] gives "t1, t2"; an empty list gives "".
std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
  return text;
}

}  // namespace

std::string reception_text(const SlotReception& r) {
  // Median and count are shown only for a heard meter.
  if (!r.heard) return "not heard";
  return std::to_string(r.median_dbm) + " dBm median of " + std::to_string(r.count) +
         (r.verdict.empty() ? "" : ", " + r.verdict);
}

// Any state other than the three named here, "sent" and empty included, reads as not acknowledged.
std::string ReportWrite::outcome() const {
  if (state == "verified") return "written, verified";
  if (state == "differs") return "written, read back differs: " + joined(differs);
  if (state == "acknowledged") return "written, not verified";
  return "sent, not acknowledged";
}

// Lines are counted from 1, empty ones included, so a note's line number matches the record.
JobReport job_report(const std::string& journal) {
  ReportBuilder builder;
  size_t start = 0;
  int line_number = 0;
  while (start < journal.size()) {
    size_t end = journal.find('\n', start);
    // Only the last piece of the text can lack its newline; that piece is a cut-off line when it
    // does not parse.
    const bool whole = end != std::string::npos;
    if (!whole) end = journal.size();
    const std::string line = journal.substr(start, end - start);
    // On the last piece, end is the text's size, so start passes it and the loop ends.
    start = end + 1;
    ++line_number;
    if (line.empty()) continue;
    // With exceptions off, malformed text gives a discarded value. A line that parses to something
    // other than an object is also treated as unreadable.
    const json event = json::parse(line, nullptr, false);
    if (!event.is_discarded() && event.is_object()) {
      builder.take(event);
    } else if (!whole) {
      builder.note("The record's last line is cut off: the job ended while it was being written.");
    } else {
      builder.note("Line " + std::to_string(line_number) + " of the record is not readable and was left out.");
    }
  }
  return builder.finish();
}
