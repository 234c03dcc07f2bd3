// The job's record (JobRecorder's lines) and the site report made from it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "codec/key_text.h"
#include "codec/site_report.h"
#include "codec/site_report_html.h"
#include "codec/site_report_json.h"
#include "mbus/crc16.h"
#include "sample_records.h"
#include "session/job_recorder.h"
#include "session/site_fields.h"

namespace {

// One fixed timestamp for every recorder call.
const char* const T = "2026-12-14T10:00:00+01:00";

// Collects a recorder's lines as a journal.
struct Journal {
  JobRecorder recorder;
  std::string text;
  void add(const JobRecorder::Lines& lines) {
    for (const std::string& l : lines) text += l + "\n";
  }
  void step(RecordStep::Kind kind, int slot, const Bytes& record = {}) { add(recorder.step({kind, slot, record}, T)); }
};

// The fingerprint is crc16: and four lowercase hex digits of crc16_doCRC over the key. A masked
// key has it read from the last two bytes instead, byte 15 high and byte 14 low, so 0x1A and 0x2B
// give 1a2b.
TEST(SiteReport, KeyFingerprintIsTheCrcADongleShowsForTheKeyMasked) {
  uint8_t key[KEY_SIZE];
  for (int i = 0; i < KEY_SIZE; ++i) key[i] = static_cast<uint8_t>(0x11 * i);
  char expected[16];
  std::snprintf(expected, sizeof expected, "crc16:%04x", crc16_doCRC(key, KEY_SIZE));
  EXPECT_EQ(key_fingerprint(key), expected);
  uint8_t masked[KEY_SIZE];
  std::fill(masked, masked + KEY_MASK_PREFIX, KEY_MASK_BYTE);
  masked[14] = 0x2B;
  masked[15] = 0x1A;
  EXPECT_EQ(key_fingerprint(masked), "crc16:1a2b");
}

// Slot 1 is shown as meter slot 2, and sending the same write twice still makes one write. The
// slot's t1 is the read-back value, else the written 600 once acknowledged, else the 900 first
// read.
TEST(SiteReport, EachWriteEndsAsVerifiedNotVerifiedOrSentNotAcknowledged) {
  struct Case {
    const char* name;
    bool acknowledged;
    int read_back_t1;  // 0: not read back
    const char* outcome;
  };
  const Case cases[] = {
      {"read back as written", true, 600, "written, verified"},
      {"read back otherwise", true, 900, "written, read back differs: meter2.t1"},
      {"acknowledged, the job ended before the read-back", true, 0, "written, not verified"},
      {"never acknowledged", false, 0, "sent, not acknowledged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Journal j;
    j.add(j.recorder.start({"Site A", "anna", "pc-7", "kelvaro-cli 2.13", ""}, T));
    j.step(RecordStep::Kind::Read, -1, sample_dongle_record(0x40000001));
    j.step(RecordStep::Kind::Read, 1, sample_meter_record(0x31000002, 900));
    j.step(RecordStep::Kind::WriteSent, 1, sample_meter_record(0x31000002, 600));
    j.step(RecordStep::Kind::WriteSent, 1, sample_meter_record(0x31000002, 600));  // sent again: still one write
    if (c.acknowledged) j.step(RecordStep::Kind::Acknowledged, 1);
    if (c.read_back_t1) j.step(RecordStep::Kind::Read, 1, sample_meter_record(0x31000002, static_cast<uint16_t>(c.read_back_t1)));
    const JobReport report = job_report(j.text);
    EXPECT_EQ(report.site, "Site A");
    EXPECT_EQ(report.user, "anna");
    ASSERT_EQ(report.dongles.size(), 1u);
    const ReportDongle& d = report.dongles[0];
    EXPECT_EQ(d.id, "40000001");
    ASSERT_EQ(d.writes.size(), 1u);
    EXPECT_EQ(d.writes[0].target, "meter slot 2");
    EXPECT_EQ(d.writes[0].fields, std::vector<std::string>{"meter2.t1"});
    EXPECT_EQ(d.writes[0].outcome(), c.outcome);
    // The slot as last read or written.
    EXPECT_EQ(d.slots[1].t1, c.read_back_t1 ? std::to_string(c.read_back_t1) : c.acknowledged ? "600" : "900");
    // The expected fingerprint comes from a record made with other arguments, so the sample meter
    // key does not depend on id or t1.
    EXPECT_EQ(d.slots[1].key, key_fingerprint(sample_meter_record(1, 1).data() + METER_RECORD_KEY));
  }
}

TEST(SiteReport, ReceptionJoinsTheSlotsByTheirMeterAndBatchRowsKeepTheOnesNotDone) {
  Journal j;
  j.add(j.recorder.start({"Site B", "ben", "pc", "kelvaro-cli 2.13", "kelvaro-cli batch plan.csv"}, T));
  j.step(RecordStep::Kind::Read, -1, sample_dongle_record(0x40000001));
  j.step(RecordStep::Kind::Read, 0, sample_meter_record(0x31000001, 900));
  j.step(RecordStep::Kind::Read, 1, sample_meter_record(0x31000002, 900));
  // An all-0xFF record read for slot 2 counts as holding no meter, and slot 3, never read, has no
  // how.
  Bytes erased(METER_RECORD_SIZE, 0xFF);
  j.step(RecordStep::Kind::Read, 2, erased);
  j.add(j.recorder.reception("31000001", {true, -71, 12, "good"}, T));
  // An empty reception still marks the slot surveyed and reads as not heard.
  j.add(j.recorder.reception("31000002", {}, T));
  // Both rows reach the report, but only the one that ended done is tied to the dongle.
  j.add(j.recorder.rowEnded({2, "40000001", true, "verified", {}, {}, {}}, T));
  j.add(j.recorder.rowEnded({3, "40000002", false, "not connected", {}, {}, {}}, T));
  const JobReport report = job_report(j.text);
  ASSERT_EQ(report.dongles.size(), 1u);
  const ReportDongle& d = report.dongles[0];
  EXPECT_EQ(reception_text(d.slots[0].reception), "-71 dBm median of 12, good");
  EXPECT_TRUE(d.slots[1].surveyed);
  EXPECT_EQ(reception_text(d.slots[1].reception), "not heard");
  EXPECT_FALSE(d.slots[2].holdsMeter());
  EXPECT_TRUE(d.slots[3].how.empty());
  ASSERT_EQ(report.rows.size(), 2u);
  EXPECT_EQ(report.rows[1].result, "not connected");
  ASSERT_EQ(d.rows.size(), 1u) << "a row not done touched no dongle";
  EXPECT_EQ(d.rows[0].row, 2);

  // The JSON and the HTML page carry the same text that reception_text gives.
  const nlohmann::json json = nlohmann::json::parse(site_report_json(report));
  EXPECT_EQ(json["dongles"][0]["slots"][0]["reception"]["text"], "-71 dBm median of 12, good");
  EXPECT_EQ(json["rows"][1]["result"], "not connected");
  const std::string html = site_report_html(report);
  EXPECT_NE(html.find("<svg"), std::string::npos);
  EXPECT_NE(html.find("-71 dBm median of 12, good"), std::string::npos);
}

TEST(SiteReport, ALineCutOffByACrashIsNamedAndTheRestStillMakesTheReport) {
  Journal j;
  j.add(j.recorder.start({"Site C", "", "", "", ""}, T));
  j.step(RecordStep::Kind::Read, -1, sample_dongle_record(0x40000009));
  // The appended text is a line cut short. The report keeps the dongle read before it, adds one
  // note that the line was cut off, and leaves ended empty since no end line came.
  const JobReport report = job_report(j.text + "{\"event\":\"slot\",\"dongle\":\"4000");
  ASSERT_EQ(report.dongles.size(), 1u);
  EXPECT_EQ(report.dongles[0].id, "40000009");
  ASSERT_EQ(report.notes.size(), 1u);
  EXPECT_NE(report.notes[0].find("cut off"), std::string::npos);
  EXPECT_TRUE(report.ended.empty());
}

TEST(SiteReport, HtmlIsOnePageWithoutScriptsOrOutsideFilesAndEscapesWhatItQuotes) {
  Journal j;
  // The site and user fields carry markup, an ampersand and quotes, which the page must show as
  // entities. It must also load nothing from outside and set an A4 page.
  j.add(j.recorder.start({"<script>alert(1)</script> & \"Hof\"", "o'neil", "pc", "kelvaro 2.13", ""}, T));
  j.step(RecordStep::Kind::Read, -1, sample_dongle_record(0x40000001));
  j.add(j.recorder.end("done", T));
  const std::string html = site_report_html(job_report(j.text));
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt; &amp; &quot;Hof&quot;"), std::string::npos);
  EXPECT_NE(html.find("o&#39;neil"), std::string::npos);
  for (const char* outside : {"src=", "href=", "@import", "url("}) EXPECT_EQ(html.find(outside), std::string::npos) << outside;
  EXPECT_NE(html.find("@page { size: A4"), std::string::npos);
}

// No start line is written here. The steps alone must keep both keys out of the journal in upper
// or lower hex, while the meter key's fingerprint appears.
TEST(SiteReport, TheRecordHoldsKeysOnlyAsFingerprints) {
  Journal j;
  Bytes dongle = sample_dongle_record(0x40000001);
  Bytes meter = sample_meter_record(0x31000001, 900);
  j.step(RecordStep::Kind::Read, -1, dongle);
  j.step(RecordStep::Kind::Read, 0, meter);
  j.step(RecordStep::Kind::WriteSent, 0, meter);
  j.step(RecordStep::Kind::Acknowledged, 0);
  j.step(RecordStep::Kind::WriteSent, -1, dongle);
  for (const std::string& key : {key_hex_text(dongle.data() + DONGLE_RECORD_KEY), key_hex_text(meter.data() + METER_RECORD_KEY)}) {
    std::string lower = key;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(j.text.find(key), std::string::npos);
    EXPECT_EQ(j.text.find(lower), std::string::npos);
  }
  EXPECT_NE(j.text.find(key_fingerprint(meter.data() + METER_RECORD_KEY)), std::string::npos);
}

}  // namespace
