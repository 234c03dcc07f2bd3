/*
 * Turns each step of a job into one JSON line, and keeps state between calls so that a write can
 * be matched with the read that follows it. start, siteNamed, reception, rowEnded and end each
 * build their line from their arguments alone. step passes reads, sends and acknowledgements to
 * private handlers that share writes_, read_, dongle_id_ and last_sent_slot_. A write is numbered
 * when it is sent, marked when it is acknowledged, and closed by the next read of the same slot,
 * which reports whether that read matches what was sent. Reading dongle settings with a new id
 * drops everything pending.
 */
#include "session/job_recorder.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "codec/key_text.h"
#include "codec/serial_commands.h"
#include "session/site_fields.h"

using nlohmann::ordered_json;

namespace {

// Every line starts with the event kind and its time, because ordered_json writes keys in the
// order they were inserted.
ordered_json event(const char* kind, const std::string& time) { return {{"event", kind}, {"time", time}}; }

// Dumps on one line (indent -1) without escaping non-ASCII characters. Invalid UTF-8 in a value is
// replaced instead of throwing, so a garbled record field cannot stop the journal.
std::string line(const ordered_json& e) { return e.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

// A key as written: sixteen 0x2A leave the dongle's key as it is.
std::string written_key(const uint8_t* key, bool written) {
  // Only a written record shows the all-mask key as "unchanged"; the same bytes in a record that
  // was read are fingerprinted like any other key.
  if (written && std::all_of(key, key + KEY_SIZE, [](uint8_t b) { return b == KEY_MASK_BYTE; })) return "unchanged";
  return key_fingerprint(key);
}

// Slot -1 is the dongle settings, and meter slots are counted from 1, so slot 0 becomes "meter
// slot 1".
std::string target_name(int slot) { return slot < 0 ? "dongle settings" : "meter slot " + std::to_string(slot + 1); }

// Guards the handlers that read fixed offsets: a record shorter than the size for its kind
// produces no line at all.
bool record_fits(int slot, const Bytes& record) {
  return record.size() >= static_cast<size_t>(slot < 0 ? DONGLE_RECORD_SIZE : METER_RECORD_SIZE);
}

}  // namespace

JobRecorder::Lines JobRecorder::start(const JobIdentity& who, const std::string& time) {
  ordered_json e = event("job", time);
  e["site"] = who.site;
  e["user"] = who.user;
  e["computer"] = who.computer;
  e["program"] = who.program;
  e["command"] = who.command;
  return {line(e)};
}

JobRecorder::Lines JobRecorder::siteNamed(const std::string& site, const std::string& user, const std::string& time) {
  ordered_json e = event("site", time);
  e["site"] = site;
  e["user"] = user;
  return {line(e)};
}

JobRecorder::Lines JobRecorder::step(const RecordStep& step, const std::string& time) {
  switch (step.kind) {
    case RecordStep::Kind::Read: return record_fits(step.slot, step.record) ? read(step.slot, step.record, time) : Lines{};
    case RecordStep::Kind::WriteSent:
      return record_fits(step.slot, step.record) ? sent(step.slot, step.record, time) : Lines{};
    case RecordStep::Kind::Acknowledged: return acknowledged(time);
    case RecordStep::Kind::VersionRead: {
      ordered_json e = event("version", time);
      e["dongle"] = dongle_id_;
      e["serial"] = dongle_serial_number(step.record);
      const std::string text = dongle_version_text(step.record.data(), static_cast<int>(step.record.size()));
      // Cuts at the first '-' found from index 4 onwards and keeps what comes before it; if there
      // is no such dash, npos keeps the whole text.
      e["firmware"] = text.substr(0, text.find('-', 4));  // type and version: "KDG-1.05"
      return {line(e)};
    }
    case RecordStep::Kind::None: break;
  }
  return {};
}

std::string JobRecorder::slotLine(int slot, const Bytes& record, const char* how, const std::string& time) const {
  // "written" is the only value of how that lets a masked key appear as unchanged; "read" and
  // "read back" fingerprint it.
  const bool written = std::string(how) == "written";
  ordered_json e = event(slot < 0 ? "dongle" : "slot", time);
  e["dongle"] = dongle_id_;
  if (slot < 0) {
    const SiteValues v = dongle_record_values(record.data(), false);
    for (const char* name : {"manufacturer", "version", "device_type", "options"}) e[name] = v.at(std::string("dongle.") + name);
    e["key"] = written_key(record.data() + DONGLE_RECORD_KEY, written);
    e["how"] = how;
    return line(e);
  }
  e["slot"] = slot + 1;
  e["how"] = how;
  const SiteValues v = meter_record_values(slot, record.data(), false);
  // Every meter field except the keys is written under its own name; the keys are added below as
  // fingerprints only.
  for (const FieldSpec& f : METER_FIELDS)
    if (f.kind != FieldKind::Key) e[f.name] = v.at(meter_prefix(slot) + f.name);
  e["iek"] = written_key(record.data() + METER_RECORD_IEK, written);
  e["key"] = written_key(record.data() + METER_RECORD_KEY, written);
  return line(e);
}

JobRecorder::Lines JobRecorder::read(int slot, const Bytes& record, const std::string& time) {
  Lines lines;
  if (slot < 0) {
    const std::string id = dongle_record_values(record.data(), false).at("dongle.id");
    if (id != dongle_id_) {
      // Another dongle: what was pending belongs to the one before.
      writes_.clear();
      read_.clear();
      dongle_id_ = id;
    }
    // Set even when the id has not changed, so the batch row can report which dongle was read
    // during it; rowEnded clears it.
    row_dongle_id_ = id;
  }
  auto w = writes_.find(slot);
  // Only an acknowledged write is closed by a read. A read after a write that was sent but not
  // acknowledged leaves the write pending and is logged as a plain read.
  const bool read_back = w != writes_.end() && w->second.acknowledged;
  if (read_back) {
    // Lists the names of fields that differ between the record read and the record sent. For
    // example, a slot read back equal to its write gives the state "verified" with an empty
    // "differs".
    const std::vector<std::string> left = slot < 0 ? dongle_differences(record.data(), w->second.record.data())
                                                   : meter_differences(slot, record.data(), w->second.record.data());
    ordered_json e = event("write", time);
    e["dongle"] = dongle_id_;
    e["write"] = w->second.number;
    e["state"] = left.empty() ? "verified" : "differs";
    e["differs"] = left;
    lines.push_back(line(e));
    writes_.erase(w);
  }
  // Kept as the "before" record for the next write to this slot, so that sent can list the fields
  // the write changes.
  read_[slot] = record;
  // Inserted at the front so the slot line comes before the write's verdict.
  lines.insert(lines.begin(), slotLine(slot, record, read_back ? "read back" : "read", time));
  return lines;
}

JobRecorder::Lines JobRecorder::sent(int slot, const Bytes& record, const std::string& time) {
  auto w = writes_.find(slot);
  // Set even for a repeated send, so the next acknowledgement is matched to this slot.
  last_sent_slot_ = slot;
  // The same write sent again (no acknowledgement came) is still the one write.
  if (w != writes_.end() && !w->second.acknowledged && w->second.record == record) return {};
  // A new or changed record replaces any pending write for the slot and takes the next number. For
  // example, after writes 1 and 2, a changed record becomes write 3.
  writes_[slot] = {++write_count_, record, false};
  ordered_json e = event("write", time);
  e["dongle"] = dongle_id_;
  e["write"] = write_count_;
  e["target"] = target_name(slot);
  auto before = read_.find(slot);
  std::vector<std::string> fields;
  // With no earlier read of this slot there is nothing to compare against, so fields stays empty.
  if (before != read_.end())
    fields = slot < 0 ? dongle_differences(before->second.data(), record.data())
                      : meter_differences(slot, before->second.data(), record.data());
  e["fields"] = fields;
  e["state"] = "sent";
  return {line(e)};
}

JobRecorder::Lines JobRecorder::acknowledged(const std::string& time) {
  auto w = writes_.find(last_sent_slot_);
  // A repeated or stray acknowledgement yields nothing. Before anything is sent, last_sent_slot_
  // is -2, which is never a key of writes_.
  if (w == writes_.end() || w->second.acknowledged) return {};
  w->second.acknowledged = true;
  ordered_json e = event("write", time);
  e["dongle"] = dongle_id_;
  e["write"] = w->second.number;
  e["state"] = "acknowledged";
  // The written record is logged exactly as it was sent, so a masked key shows as unchanged.
  Lines lines = {line(e), slotLine(last_sent_slot_, w->second.record, "written", time)};
  // A new dongle identity or key applies from now on.
  if (last_sent_slot_ < 0) dongle_id_ = dongle_record_values(w->second.record.data(), false).at("dongle.id");
  return lines;
}

JobRecorder::Lines JobRecorder::reception(const std::string& meter_id, const SlotReception& r, const std::string& time) {
  ordered_json e = event("reception", time);
  e["meter"] = meter_id;
  e["heard"] = r.heard;
  // Median, count and verdict are left out for a meter that was not heard.
  if (r.heard) {
    e["median_dbm"] = r.median_dbm;
    e["count"] = r.count;
    e["verdict"] = r.verdict;
  }
  return {line(e)};
}

JobRecorder::Lines JobRecorder::rowEnded(const RowResult& row, const std::string& time) {
  ordered_json e = event("row", time);
  e["row"] = row.row;
  e["dongle"] = row.dongle;
  e["dongle_id"] = row_dongle_id_;
  e["result"] = row.result;
  // Cleared so that the next row reports only a dongle read during that row; a row with no
  // settings read gets an empty id.
  row_dongle_id_.clear();
  return {line(e)};
}

JobRecorder::Lines JobRecorder::end(const std::string& result, const std::string& time) {
  ordered_json e = event("end", time);
  e["result"] = result;
  return {line(e)};
}
