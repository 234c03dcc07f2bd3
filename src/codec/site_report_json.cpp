/*
 * Renders a JobReport as indented JSON, with ordered_json keeping the keys in insertion order. The
 * head fields come first under a format name and version. Then come the batch rows, one object per
 * dongle with its rows, four slots and writes, and the record's notes.
 */
#include "codec/site_report_json.h"

#include <nlohmann/json.hpp>

using nlohmann::ordered_json;

namespace {

ordered_json row_json(const ReportRow& r) { return {{"row", r.row}, {"dongle", r.dongle}, {"result", r.result}}; }

ordered_json slot_json(const ReportSlot& s) {
  // An unread slot gets only its number and the state "not read".
  ordered_json j = {{"slot", s.slot}, {"state", s.how.empty() ? "not read" : s.how}};
  if (s.how.empty()) return j;
  j["time"] = s.time;
  j["meter"] = {{"manufacturer", s.manufacturer}, {"id", s.id}, {"version", s.version}, {"device_type", s.device_type}};
  j["options"] = s.options;
  j["install_state"] = s.install_state;
  j["mbus_address"] = s.mbus_address;
  j["t1"] = s.t1;
  j["t2"] = s.t2;
  j["iek"] = s.iek;
  j["key"] = s.key;
  // The reception object appears only for a surveyed slot, and median, count and verdict only when
  // the meter was heard.
  if (s.surveyed) {
    j["reception"] = {{"heard", s.reception.heard}, {"text", reception_text(s.reception)}};
    if (s.reception.heard) {
      j["reception"]["median_dbm"] = s.reception.median_dbm;
      j["reception"]["count"] = s.reception.count;
      j["reception"]["verdict"] = s.reception.verdict;
    }
  }
  return j;
}

ordered_json dongle_json(const ReportDongle& d) {
  ordered_json j = {{"id", d.id},           {"manufacturer", d.manufacturer}, {"version", d.version},
                    {"device_type", d.device_type}, {"options", d.options},   {"key", d.key}};
  // Serial and firmware are left out when empty, while rows, slots and writes are always arrays,
  // even when empty.
  if (!d.serial.empty()) j["serial"] = d.serial;
  if (!d.firmware.empty()) j["firmware"] = d.firmware;
  j["rows"] = ordered_json::array();
  for (const ReportRow& r : d.rows) j["rows"].push_back(row_json(r));
  j["slots"] = ordered_json::array();
  for (const ReportSlot& s : d.slots) j["slots"].push_back(slot_json(s));
  j["writes"] = ordered_json::array();
  for (const ReportWrite& w : d.writes)
    j["writes"].push_back({{"time", w.time}, {"target", w.target}, {"fields", w.fields}, {"outcome", w.outcome()}});
  return j;
}

}  // namespace

std::string site_report_json(const JobReport& report) {
  // Empty head fields are still written, as empty strings.
  ordered_json j = {{"format", "kelvaro-site-report"}, {"version", 1},        {"site", report.site},
                    {"started", report.started},       {"ended", report.ended}, {"result", report.result},
                    {"user", report.user},             {"computer", report.computer},
                    {"program", report.program},       {"command", report.command}};
  j["rows"] = ordered_json::array();
  for (const ReportRow& r : report.rows) j["rows"].push_back(row_json(r));
  j["dongles"] = ordered_json::array();
  for (const ReportDongle& d : report.dongles) j["dongles"].push_back(dongle_json(d));
  j["notes"] = report.notes;
  // Text from a dongle may hold bytes that are not UTF-8: replaced, never a failed report.
  return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}
