// The dongle settings session without I/O: what it sends, what it makes of the answers,
// and how it ends, against a small dongle of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "crypto/aes_text.h"
#include "hex_bytes.h"
#include "mbus/mbus_frame.h"
#include "session/dongle_batch.h"
#include "session/dongle_job.h"

namespace {

// The key text of the fake dongle's initial settings bytes 17 to 32; the job needs it once the
// dongle answers encrypted.
const char* const START_KEY = "000102030405060708090A0B0C0D0E0F";
// A key different from START_KEY, used both as a wanted value and as a wrong key.
const char* const NEW_KEY = "00112233445566778899AABBCCDDEEFF";

// An empty slot record: mostly FF, so its device type reads 0xff. T1 is stored as 84 03 (0x0384 =
// 900) and T2 as 4 in bytes 20 to 23, and the 17 bytes from 56 to 72 hold '0'.
Bytes erased_slot() {
  Bytes r(METER_RECORD_SIZE, 0xFF);
  r[0] = 0x00;
  r[1] = 255;
  r[2] = 0;
  r[3] = 0;
  r[20] = 0x84;
  r[21] = 0x03;
  r[22] = 4;
  r[23] = 0;
  std::fill(r.begin() + 56, r.begin() + 73, 0x30);
  return r;
}

// Answers the settings commands as the dongle does: plain or encrypted by its options.
struct FakeDongle {
  // The 33-byte settings: options 03, the wired copy with the id at bytes 1 to 4, the radio copy
  // with the id at 11 to 14, and the key at 17 to 32. set_id, key_text and reply depend on these
  // positions.
  Bytes settings = bytes_from_hex("03 78 56 34 12 D2 2E 01 0E D2 2E 78 56 34 12 01 0E 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F");
  // Four empty slots, indexed 0 to 3 on the wire and named meter1 to meter4 in the job's values.
  Bytes slots[METER_SLOTS] = {erased_slot(), erased_slot(), erased_slot(), erased_slot()};
  // When false, writes are acknowledged but not stored, so a read-back still shows the old values.
  bool keeps_writes = true;
  // When true, no frame gets an answer, so the job's deadlines run out.
  bool silent = false;
  // Counts every frame offered, answered or not.
  int frames = 0;

  // Options bit 0x04 turns encryption on: 03 answers plain and 07 answers encrypted.
  bool encrypted() const { return settings[0] & 0x04; }
  // Upper-case hex of the current key bytes, in the same form as START_KEY. Once a settings write
  // with a new key is stored, later frames are decrypted and encrypted with that new key.
  std::string key_text() const {
    std::string k;
    for (int i = 17; i < 33; ++i) {
      char b[3];
      std::snprintf(b, sizeof b, "%02X", settings[i]);
      k += b;
    }
    return k;
  }

  // The body is 0F, the reply code and the data. When encrypted, the body is filled with 0x2F to a
  // multiple of 16 and the two configuration bytes carry its length and 04: the settings reply's 2
  // + 33 = 35 bytes become 48. When plain, they are 00 00. The frame goes out to address 0xFB with
  // control 0x08.
  Bytes reply(uint8_t code, const Bytes& data) const {
    Bytes body = {0x0F, code};
    body.insert(body.end(), data.begin(), data.end());
    // The long header names the dongle by the identification number it holds.
    Bytes d = {0x72, settings[1], settings[2], settings[3], settings[4], 0xD2, 0x2E, 0x01, 0x0E, 0x01, 0x00};
    if (encrypted()) {
      while (body.size() % 16) body.push_back(0x2F);
      encrypt(key_text().c_str(), body.data(), static_cast<uint8_t>(body.size()));
      d.push_back(static_cast<uint8_t>(body.size()));
      d.push_back(0x04);
    } else {
      d.push_back(0x00);
      d.push_back(0x00);
    }
    d.insert(d.end(), body.begin(), body.end());
    MBUS_create_long_frame(0xFB, 0x08, d.data(), static_cast<uint8_t>(d.size()));
    uint16_t n = 0;
    const uint8_t* raw = MBUS_get_raw_frame(&n);
    return Bytes(raw, raw + n);
  }

  // p runs from the CI byte to the last data byte, after cutting off 68 L L 68 C A and the
  // checksum and stop byte. For the request 68 09 09 68 53 FB 7A 00 00 00 00 0F 01 D8 16, p is 7A
  // 00 00 00 00 0F 01: p[4] is 00, so nothing is decrypted, and code 01 asks for the settings.
  Bytes answer(const Bytes& frame) {
    ++frames;
    if (silent || frame.size() < 8) return {};
    Bytes p(frame.begin() + 6, frame.end() - 2);
    // p[3] is the encrypted length and p[4] = 04 marks encryption; decryption starts after the
    // five header bytes.
    if (p[4] == 0x04) decrypt(key_text().c_str(), p.data() + 5, p[3]);
    if (p[5] != 0x0F) return {};  // under a wrong key
    const uint8_t code = p[6];
    const Bytes data(p.begin() + 7, p.end());
    // Code 01 returns the settings. Code 03 returns the slot named by the first data byte, with
    // that index placed in front of the record.
    if (code == 0x01) return reply(0x0A, settings);
    if (code == 0x03) {
      Bytes r = {data[0]};
      r.insert(r.end(), slots[data[0]].begin(), slots[data[0]].end());
      return reply(0x0B, r);
    }
    // Every other code is a write; with keeps_writes off it is acknowledged and then dropped.
    if (!keeps_writes) return {MBUS_ACK};
    if (code == 0x02) {
      // Key bytes that are all 0x2A mean the key is kept, so only the first 17 bytes (options and
      // both address copies) are stored.
      const bool keep_key = std::all_of(data.begin() + 17, data.begin() + 33, [](uint8_t b) { return b == 0x2A; });
      std::copy(data.begin(), data.begin() + (keep_key ? 17 : 33), settings.begin());
    }
    if (code == 0x04) {
      // The first data byte names the slot. The bytes after it are copied in, at most
      // METER_RECORD_SIZE of them.
      for (size_t i = 0; i + 1 < data.size() && i < METER_RECORD_SIZE; ++i) slots[data[0]][i] = data[i + 1];
    }
    return {MBUS_ACK};
  }
};

// Carries out a machine's sends against the dongle until nothing more happens; keeps every
// action for the checks.
template <class Machine, class Actions, class Peer = FakeDongle>
struct Session {
  // Holds references, so the machine and the peer must outlive the session; now starts at 0 and
  // moves only in wait.
  Session(Machine& m, Peer& d) : machine(m), dongle(d) {}
  Machine& machine;
  Peer& dongle;
  long long now = 0;
  Actions log;
  std::vector<Bytes> sent;

  // Answers are fed back at once, in the same call and at the same now. One take can therefore
  // carry a whole exchange until the peer stays silent or the machine stops sending. Nested
  // actions land in log straight after the Send that caused them.
  void take(const Actions& actions) {
    for (const auto& a : actions) {
      log.push_back(a);
      if (a.kind != decltype(a.kind)::Send) continue;
      sent.push_back(a.frame);
      const Bytes answer = dongle.answer(a.frame);
      if (!answer.empty()) take(machine.frameReceived(answer, now));
    }
  }
  // Lets time pass up to the machine's deadlines, n times.
  void wait(int times) {
    // Each round moves now to the machine's deadline and ticks there. LLONG_MAX means no deadline
    // is pending, and the loop stops.
    for (int i = 0; i < times && machine.deadline() != LLONG_MAX; ++i) {
      now = machine.deadline();
      take(machine.tick(now));
    }
  }
};
using JobSession = Session<DongleJob, JobActions>;

// A job's settings that apply `wanted` to the dongle in hand.
JobConfig applying(const SiteValues& wanted) {
  JobConfig config;
  config.apply = true;
  config.wanted = wanted;
  return config;
}

// The frame that a step of the machine sends; empty (and a failure) when it sends none.
Bytes frame_sent(const JobActions& actions) {
  // One step may give several actions; the first Send is the frame taken.
  for (const JobAction& a : actions)
    if (a.kind == JobAction::Kind::Send) return a.frame;
  ADD_FAILURE() << "no frame sent";
  return {};
}

void set_id(FakeDongle& d, const char* id) {
  const Bytes b = bytes_from_hex(id);
  // The id text parses to 12 34 56 78 and is stored reversed, as 78 56 34 12, in both address
  // copies, matching the initial settings.
  for (int i = 0; i < 4; ++i) d.settings[1 + i] = d.settings[11 + i] = b[3 - i];
}


std::vector<uint8_t> codes_sent(const std::vector<Bytes>& frames) {
  std::vector<uint8_t> codes;
  // Byte 9 is the first configuration byte, which holds the encrypted length. Zero means plain,
  // and byte 12 is then the command code after 0F.
  for (const Bytes& f : frames) codes.push_back(f.size() > 12 && f[9] == 0 ? f[12] : 0xEE);  // 0xEE: encrypted
  return codes;
}

std::vector<FieldResult> fields_of(const JobActions& actions) {
  std::vector<FieldResult> fields;
  for (const JobAction& a : actions)
    if (a.kind == JobAction::Kind::Field) fields.push_back(a.field);
  return fields;
}

TEST(DongleJob, ReadsTheDongleAndItsFourSlots) {
  FakeDongle dongle;
  DongleJob job(JobConfig{});
  JobSession s{job, dongle};
  s.take(job.start(0));
  // L = 9 counts control 53, address FB and seven data bytes; the checksum is 53 + FB + 7A + 0F +
  // 01 = 0x1D8, whose low byte is D8.
  ASSERT_EQ(hex_of(s.sent.at(0)), "68 09 09 68 53 FB 7A 00 00 00 00 0F 01 D8 16");
  EXPECT_EQ(codes_sent(s.sent), (std::vector<uint8_t>{0x01, 0x03, 0x03, 0x03, 0x03}));
  // The second slot read carries index 01, so the wire counts slots from 0.
  EXPECT_EQ(hex_of(s.sent.at(2)), "68 0A 0A 68 53 FB 7A 00 00 00 00 0F 03 01 DB 16");
  ASSERT_TRUE(job.finished());
  EXPECT_EQ(job.outcome(), JobOutcome::Done);
  const SiteValues& v = job.readValues();
  // Every dongle field and every field of each of the four slots is read.
  EXPECT_EQ(v.size(), DONGLE_FIELDS.size() + 4 * METER_FIELDS.size());
  EXPECT_EQ(v.at("dongle.id"), "12345678");
  EXPECT_EQ(v.at("dongle.manufacturer"), "0x2ed2");
  EXPECT_EQ(v.at("dongle.key"), std::string(32, '*'));  // keys only when asked for
  EXPECT_EQ(v.at("meter4.t1"), "900");
  // The erased slot's FF bytes show as device type 0xff.
  EXPECT_EQ(v.at("meter3.device_type"), "0xff");
}

struct ApplyCase {
  const char* name;
  SiteValues wanted;
  std::vector<uint8_t> codes;  // every command sent, in order
  // Names of the fields whose read value differs from the wanted one, in the order the job reports
  // them.
  std::vector<std::string> differed;
};

// Wanted values equal to the read ones send no writes. Otherwise the slots are written first (04),
// then the dongle settings (02), and only what was written is read back: the third case reads back
// the settings and slots 1 and 4. Each reported field is Verified if it differed and Same
// otherwise.
TEST(DongleJob, WritesWhatDiffersThenReadsItBack) {
  const ApplyCase cases[] = {
      {"nothing differs", {{"meter1.t1", "900"}, {"dongle.options", "03"}}, {1, 3, 3, 3, 3}, {}},
      {"one slot field", {{"meter2.t1", "600"}}, {1, 3, 3, 3, 3, 4, 3}, {"meter2.t1"}},
      {"slots before the dongle",
       {{"dongle.version", "02"}, {"meter4.mbus_address", "7"}, {"meter1.key", NEW_KEY}},
       {1, 3, 3, 3, 3, 4, 4, 2, 1, 3, 3},
       {"meter1.key", "meter4.mbus_address", "dongle.version"}},
      {"a masked key leaves the key", {{"dongle.key", std::string(32, '*')}}, {1, 3, 3, 3, 3}, {}},
  };
  for (const ApplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDongle dongle;
    JobConfig config = applying(c.wanted);
    DongleJob job(config);
    JobSession s{job, dongle};
    s.take(job.start(0));
    EXPECT_EQ(codes_sent(s.sent), c.codes);
    EXPECT_EQ(job.differed(), c.differed);
    EXPECT_EQ(job.outcome(), JobOutcome::Done) << job.error();
    for (const FieldResult& f : fields_of(s.log)) {
      const bool differed = std::count(c.differed.begin(), c.differed.end(), f.name) > 0;
      EXPECT_EQ(f.status, differed ? FieldStatus::Verified : FieldStatus::Same) << f.name;
    }
  }
}

// The write is acknowledged but not stored, so the read-back still shows 900 against the wanted
// 600. The field is NotVerified and the job fails.
TEST(DongleJob, AWriteThatDoesNotStickIsNotVerified) {
  FakeDongle dongle;
  dongle.keeps_writes = false;
  JobConfig config = applying({{"meter2.t1", "600"}});
  DongleJob job(config);
  JobSession s{job, dongle};
  s.take(job.start(0));
  EXPECT_EQ(job.outcome(), JobOutcome::Failed);
  EXPECT_EQ(job.error(), "read back differs: meter2.t1");
  const auto fields = fields_of(s.log);
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(fields[0].status, FieldStatus::NotVerified);
  EXPECT_EQ(fields[0].before, "900");
  EXPECT_EQ(fields[0].wanted, "600");
  EXPECT_EQ(fields[0].after, "900");
}

TEST(DongleJob, DryRunShowsTheWritesAndSendsNone) {
  FakeDongle dongle;
  JobConfig config = applying({{"meter1.key", NEW_KEY}});
  config.dry_run = true;
  DongleJob job(config);
  JobSession s{job, dongle};
  s.take(job.start(0));
  // A dry run still reads everything; the slot write appears only as one Progress text.
  EXPECT_EQ(codes_sent(s.sent), (std::vector<uint8_t>{1, 3, 3, 3, 3}));
  EXPECT_EQ(job.outcome(), JobOutcome::Done);
  std::vector<std::string> shown;
  for (const JobAction& a : s.log)
    if (a.kind == JobAction::Kind::Progress) shown.push_back(a.text);
  ASSERT_EQ(shown.size(), 1u);
  // The text shows the whole frame that would go out, beginning with its header and slot index 00.
  EXPECT_EQ(shown[0].rfind("would send (writing meter slot 1): 68 54 54 68 53 FB 7A 00 00 00 00 0F 04 00 00 FF 00 00", 0), 0u);
  EXPECT_NE(shown[0].find("** ** **"), std::string::npos) << "keys stay hidden without a key file";
  EXPECT_EQ(fields_of(s.log).at(0).status, FieldStatus::WouldWrite);
}

TEST(DongleJob, SilenceIsAskedAgainThenReported) {
  FakeDongle dongle;
  dongle.silent = true;
  JobConfig config;
  config.reply_timeout_ms = 100;
  config.baud = 2400;
  DongleJob job(config);
  JobSession s{job, dongle};
  s.take(job.start(0));
  // With nothing received, the deadline is 15 × 11 × 1000 / 2400, which is 68 in integer
  // arithmetic, plus reply_timeout_ms: 168.
  EXPECT_EQ(job.deadline(), 15 * 11 * 1000 / 2400 + 100);
  s.take(job.tick(job.deadline() - 1));
  EXPECT_EQ(s.sent.size(), 1u) << "no resend before the deadline";
  // The first deadline resends the identical request once; the next one ends the job with
  // NoAnswer.
  s.wait(5);
  EXPECT_EQ(s.sent.size(), 2u);
  EXPECT_EQ(s.sent[0], s.sent[1]);
  EXPECT_EQ(job.outcome(), JobOutcome::NoAnswer);
  EXPECT_EQ(job.error(), "no answer while reading the dongle settings");
}

TEST(DongleJob, SilenceAfterAWriteSaysWhatIsNotVerified) {
  FakeDongle dongle;
  JobConfig config = applying({{"meter3.t2", "8"}});
  DongleJob job(config);
  JobSession s{job, dongle};
  JobActions actions = job.start(0);
  // Answer the five reads; the dongle falls silent before it acknowledges the write.
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(actions.back().kind, JobAction::Kind::Send);
    // The reads are answered by hand, so the write frame stays undelivered in actions; wrote() is
    // already true once the write has been handed out.
    actions = job.frameReceived(dongle.answer(actions.back().frame), 0);
  }
  ASSERT_EQ(actions.back().kind, JobAction::Kind::Send);
  EXPECT_TRUE(job.wrote());
  dongle.silent = true;
  // The session delivers the write to the now silent dongle, and the waits let the deadlines pass
  // until the job ends.
  s.take(actions);
  s.wait(5);
  EXPECT_EQ(job.outcome(), JobOutcome::NoAnswer);
  EXPECT_EQ(job.error(), "no answer while writing meter slot 3 (sent, not acknowledged: meter3.t2; not verified)");
  EXPECT_TRUE(job.acknowledged().empty());
  EXPECT_EQ(job.sentUnacknowledged(), std::vector<std::string>{"meter3.t2"});
}

TEST(DongleJob, AWriteIsSentAgainOnlyToTheDongleInHand) {
  struct Case {
    const char* name;
    const char* on_the_line;  // after the write went unacknowledged
    std::vector<uint8_t> codes;
    std::string error;
  };
  const Case cases[] = {
      {"the same dongle: the write goes again", "12345678", {0x01, 0x04, 0x03}, ""},
      {"a swapped dongle is not written", "40000002", {0x01},
       "another dongle answered (40000002) while writing meter slot 3 (sent, not acknowledged: meter3.t2; not verified)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDongle dongle;
    JobConfig config = applying({{"meter3.t2", "8"}});
    DongleJob job(config);
    JobActions actions = job.start(0);
    for (int i = 0; i < 5; ++i) actions = job.frameReceived(dongle.answer(actions.back().frame), 0);
    // No answer is fetched for this frame, so the dongle never sees the write.
    ASSERT_EQ(codes_sent({frame_sent(actions)}), std::vector<uint8_t>{0x04});  // and lost on the line
    const Bytes slot_before = dongle.slots[2];
    set_id(dongle, c.on_the_line);
    JobSession s{job, dongle};
    // At the deadline the job first reads the settings again (01) to see which dongle answers.
    // Only the same id gets the write (04) and its read-back (03). A different id ends the job
    // with slot index 2, meter3, untouched.
    s.wait(10);
    EXPECT_EQ(codes_sent(s.sent), c.codes);
    EXPECT_EQ(job.error(), c.error);
    EXPECT_EQ(job.outcome(), c.error.empty() ? JobOutcome::Done : JobOutcome::Failed);
    EXPECT_EQ(dongle.slots[2] == slot_before, !c.error.empty());
  }
}

TEST(DongleJob, EachAnsweredRequestIsAStep) {
  FakeDongle dongle;
  JobConfig config = applying({{"meter3.t2", "8"}});
  DongleJob job(config);
  JobSession s{job, dongle};
  s.take(job.start(0));
  ASSERT_EQ(job.outcome(), JobOutcome::Done) << job.error();
  std::vector<std::string> steps;
  // A Step text is logged for each answered request, including the write and its read-back.
  for (const JobAction& a : s.log)
    if (a.kind == JobAction::Kind::Step) steps.push_back(a.text);
  EXPECT_EQ(steps, (std::vector<std::string>{"dongle settings read", "meter slot 1 read", "meter slot 2 read",
                                             "meter slot 3 read", "meter slot 4 read", "meter slot 3 written",
                                             "meter slot 3 read back"}));
}

TEST(DongleJob, EncryptedDongleNeedsItsKeyAndGetsANewOneUnderTheOld) {
  {
    FakeDongle dongle;
    // Options 07 include bit 0x04, so the dongle answers encrypted even though the job's first
    // request goes plain.
    dongle.settings[0] = 0x07;
    DongleJob job(JobConfig{});
    JobSession s{job, dongle};
    s.take(job.start(0));
    EXPECT_EQ(job.outcome(), JobOutcome::Failed);
    EXPECT_EQ(job.error(), "the dongle answers encrypted: give its key with --key-file");
  }
  {
    FakeDongle dongle;
    dongle.settings[0] = 0x07;
    JobConfig config;
    // A key that does not decrypt the answer fails with a different text than having no key at
    // all.
    config.key = NEW_KEY;  // not the dongle's
    DongleJob job(config);
    JobSession s{job, dongle};
    s.take(job.start(0));
    EXPECT_EQ(job.outcome(), JobOutcome::Failed);
    EXPECT_EQ(job.error(), "the dongle's answer does not decrypt with the key given: check the key file");
  }
  FakeDongle dongle;
  dongle.settings[0] = 0x07;
  JobConfig config;
  config.apply = true;
  config.key = START_KEY;
  config.show_keys = true;
  config.wanted = {{"dongle.key", NEW_KEY}, {"meter1.t1", "60"}};
  DongleJob job(config);
  JobSession s{job, dongle};
  s.take(job.start(0));
  EXPECT_EQ(job.outcome(), JobOutcome::Done) << job.error();
  EXPECT_EQ(dongle.key_text(), NEW_KEY);
  // The settings write carries NEW_KEY under START_KEY, and the fake only answers the later
  // read-backs under NEW_KEY, so Done shows the job switched keys. readValues keeps what was read
  // before the writes, and show_keys puts the key in clear. After the plain first read come 8
  // encrypted sends: four slot reads, the slot write, the settings write and two read-backs.
  EXPECT_EQ(job.readValues().at("dongle.key"), START_KEY);
  // Everything after the first (plain) read goes encrypted.
  EXPECT_EQ(codes_sent(s.sent), (std::vector<uint8_t>{1, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
}

TEST(DongleJob, StrayFramesAndInterruptions) {
  FakeDongle dongle;
  JobConfig config = applying({{"meter1.t1", "60"}});
  DongleJob job(config);
  JobActions actions = job.start(0);
  // A meter reply while the dongle settings are awaited, and an acknowledgement, change nothing.
  Bytes meter_reply = dongle.reply(0x0B, Bytes(1 + METER_RECORD_SIZE, 0));
  // Neither a slot reply nor a bare acknowledgement matches the awaited settings reply, so each
  // yields no action.
  EXPECT_TRUE(job.frameReceived(meter_reply, 0).empty());
  EXPECT_TRUE(job.frameReceived({MBUS_ACK}, 0).empty());
  // Six answers cover the settings, the four slots and the write's acknowledgement, which leaves
  // the slot read-back in flight.
  for (int i = 0; i < 6; ++i) actions = job.frameReceived(dongle.answer(frame_sent(actions)), 0);
  EXPECT_TRUE(job.wrote());
  // The first Ctrl-C lets the read-back in flight come in, then stops.
  EXPECT_EQ(job.interrupt(0).at(0).kind, JobAction::Kind::Progress);
  EXPECT_FALSE(job.finished());
  actions = job.frameReceived(dongle.answer(frame_sent(actions)), 0);
  EXPECT_EQ(actions.back().kind, JobAction::Kind::Finished);
  EXPECT_EQ(job.outcome(), JobOutcome::Interrupted);
  EXPECT_EQ(job.error(), "interrupted (written: meter1.t1; not verified)");

  DongleJob early(config);
  early.start(0);
  early.interrupt(0);
  early.interrupt(0);
  // Two interrupts before any write end the job at once with their own text.
  EXPECT_EQ(early.error(), "interrupted before anything was written");
}

// The three writes of a site go out one by one; wherever the run ends, only what the dongle
// acknowledged counts as written, and the frame in flight is named apart.
TEST(DongleJob, EndsSayWhatWasAcknowledgedAndWhatWasOnlySent) {
  struct Case {
    const char* name;
    int acknowledged_writes;  // before the end
    int ending;               // 0: Ctrl-C twice, 1: Ctrl-C once then silence, 2: the line fails
    const char* error;
  };
  const Case cases[] = {
      {"Ctrl-C twice with the first write in flight", 0, 0,
       "interrupted (sent, not acknowledged: meter1.t1; not verified)"},
      {"Ctrl-C once, the second write never answered", 1, 1,
       "interrupted (written: meter1.t1; sent, not acknowledged: meter2.t1; not verified)"},
      {"hang-up with the third write in flight", 2, 2,
       "the port hung up while writing the dongle settings (written: meter1.t1, meter2.t1; sent, not acknowledged: "
       "dongle.options; not verified)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDongle dongle;
    // The writes go out as meter1, meter2 and then dongle.options, as the error texts show.
    JobConfig config = applying({{"meter1.t1", "60"}, {"meter2.t1", "70"}, {"dongle.options", "07"}});
    config.reply_timeout_ms = 100;
    DongleJob job(config);
    JobActions actions = job.start(0);
    // After the 5 reads and the acknowledged writes, the next write is in flight and counts as
    // sent but unacknowledged.
    for (int i = 0; i < 5 + c.acknowledged_writes; ++i) actions = job.frameReceived(dongle.answer(frame_sent(actions)), 0);
    ASSERT_FALSE(frame_sent(actions).empty());
    if (c.ending == 0) {
      job.interrupt(0);
      job.interrupt(0);
    } else if (c.ending == 1) {
      job.interrupt(0);
      // One interrupt waits for the frame in flight; when its deadline passes, the job ends.
      job.tick(job.deadline());
    } else {
      job.lineFailed(0, "the port hung up");
    }
    EXPECT_TRUE(job.finished());
    EXPECT_EQ(job.error(), c.error);
    EXPECT_EQ(job.acknowledged().size(), static_cast<size_t>(c.acknowledged_writes));
    EXPECT_EQ(job.sentUnacknowledged().size(), 1u);
  }
}

TEST(DongleJob, AReplyFromAnotherDongleEndsTheJobUncompared) {
  FakeDongle dongle;
  JobConfig config = applying({{"meter1.t1", "60"}});
  DongleJob job(config);
  JobActions actions = job.start(0);
  for (int i = 0; i < 6; ++i) actions = job.frameReceived(dongle.answer(frame_sent(actions)), 0);
  // The dongle was swapped before the read-back: the next one answers it.
  FakeDongle other;
  set_id(other, "40000002");
  // The other dongle has the same slots but id 40000002; its reply ends the job at once, so the
  // read-back is never compared.
  actions = job.frameReceived(other.answer(frame_sent(actions)), 0);
  EXPECT_EQ(actions.at(0).kind, JobAction::Kind::Finished);
  EXPECT_EQ(job.outcome(), JobOutcome::Failed);
  EXPECT_EQ(job.error(), "another dongle answered (40000002) while reading meter slot 1 (written: meter1.t1; not verified)");
}

TEST(DongleJob, ATimeOutRunsFromTheLastByteReceived) {
  JobConfig config;
  config.reply_timeout_ms = 500;
  config.baud = 2400;
  DongleJob job(config);
  job.start(1000);  // the question is out; its answer is on its way
  const long long first = job.deadline();
  EXPECT_EQ(first, 1000 + 15 * 11 * 1000 / 2400 + 500);
  job.bytesReceived(999);  // the end of something before the question
  EXPECT_EQ(job.deadline(), first);
  job.bytesReceived(1400);
  EXPECT_EQ(job.deadline(), 1900);
  // Bytes without end do not hold the job for ever: the longest frame's time is the most.
  job.bytesReceived(100000);
  // From start(1000): 1000 + 68 + 500 = 1568. Bytes at 999 came before the request and change
  // nothing; bytes at 1400 move the deadline to 1400 + 500. Bytes at 100000 would give 100500, but
  // the cap is a 276-byte frame: 276 × 11 × 1000 / 2400 = 1265, so 1000 + 1265 + 500 = 2765.
  EXPECT_EQ(job.deadline(), 1000 + (15 + 261) * 11 * 1000 / 2400 + 500);
}

using BatchSession = Session<DongleBatch, BatchActions>;

BatchConfig plan_of(std::initializer_list<const char*> ids) {
  BatchConfig config;
  int row = 2;
  // Rows are numbered from 2 and each wants meter1.t1 = 60; with the 500 ms poll interval the
  // batch asks again twice a second.
  for (const char* id : ids) config.rows.push_back({row++, id, {{"meter1.t1", "60"}}});
  config.poll_interval_ms = 500;
  config.wait_ms = 10000;
  config.job.reply_timeout_ms = 100;
  return config;
}

std::vector<RowResult> rows_done(const BatchActions& actions) {
  std::vector<RowResult> rows;
  for (const BatchAction& a : actions)
    if (a.kind == BatchAction::Kind::RowDone) rows.push_back(a.row);
  return rows;
}

std::vector<std::string> texts_of(const BatchActions& actions) {
  std::vector<std::string> texts;
  // Collects the text of every action except Send: progress lines, messages and RowDone lines.
  for (const BatchAction& a : actions)
    if (a.kind != BatchAction::Kind::Send) texts.push_back(a.text);
  return texts;
}

TEST(DongleBatch, AppliesEachDongleOfThePlanAsItIsConnected) {
  FakeDongle line_dongle;  // stands for whichever dongle is connected
  // One fake stands for the line and keeps its slots across id changes. The plan's rows are done
  // in the order their dongles appear, so row 3 comes first and is counted [1/2], and the unknown
  // id 12345678 is reported only once.
  DongleBatch batch(plan_of({"40000001", "40000002"}));
  set_id(line_dongle, "12345678");
  BatchSession s{batch, line_dongle};
  s.take(batch.start(0));
  EXPECT_EQ(s.sent.size(), 1u);
  s.take(batch.tick(499));
  EXPECT_EQ(s.sent.size(), 1u) << "no question before the poll interval";
  // The deadline after the tick at 499 brings the second poll at 500.
  s.wait(1);
  EXPECT_EQ(s.sent.size(), 2u);

  set_id(line_dongle, "40000002");  // the installer connects the plan's second dongle first
  s.wait(1);
  set_id(line_dongle, "40000001");
  s.wait(2);
  EXPECT_TRUE(batch.finished());
  const std::vector<RowResult> rows = rows_done(s.log);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].dongle, "40000002");
  EXPECT_EQ(rows[0].row, 3);
  EXPECT_EQ(rows[1].dongle, "40000001");
  for (const RowResult& r : rows) {
    EXPECT_TRUE(r.verified);
    EXPECT_EQ(r.result, "verified");
  }
  // The second dongle of the line already has meter1.t1 = 60 from the first row's write.
  EXPECT_EQ(rows[0].differed, std::vector<std::string>{"meter1.t1"});
  // Nothing differed here, yet the row still counts as verified.
  EXPECT_TRUE(rows[1].differed.empty());
  const auto texts = texts_of(s.log);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "dongle 12345678 is not in the plan: connect a dongle of the plan"), 1);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "dongle 40000002 is done: connect the next dongle (1 left)"), 1);
  // Progress per step: which dongle of how many, and what it just did.
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "[1/2] 40000002: meter slot 1 written"), 1);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "[2/2] 40000001: meter slot 4 read"), 1);
}

TEST(DongleBatch, ReportsEveryRowWhateverHappens) {
  struct Case {
    const char* name;
    bool silent_mid_job;
    int interrupts;
    bool line_fails;
    std::vector<std::string> results;
  };
  const Case cases[] = {
      {"no further dongle", false, 0, false, {"verified", "not connected", "not connected"}},
      {"silent after the reads", true, 0, false,
       {"no answer while writing meter slot 1 (sent, not acknowledged: meter1.t1; not verified)",
                                           "not connected", "not connected"}},
      {"Ctrl-C once: the dongle is finished first", false, 1, false, {"verified", "not done (interrupted)", "not done (interrupted)"}},
      {"Ctrl-C twice: stops after the frame in flight", false, 2, false,
       {"interrupted (written: meter1.t1; not verified)", "not done (interrupted)", "not done (interrupted)"}},
      {"Ctrl-C three times: stops at once", false, 3, false,
       {"interrupted (sent, not acknowledged: meter1.t1; not verified)", "not done (interrupted)",
        "not done (interrupted)"}},
      {"the line fails with the write in flight", false, 0, true,
       {"the port hung up while writing meter slot 1 (sent, not acknowledged: meter1.t1; not verified)",
        "not done (the port failed)", "not done (the port failed)"}},
  };
  // Interrupts and line failures arrive while the write is still undelivered in actions; s.take
  // then sends it. One interrupt lets the current dongle finish, two stop after the frame in
  // flight, and three stop at once. Rows not reached report not connected, or not done with the
  // reason.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDongle dongle;
    set_id(dongle, "40000001");
    DongleBatch batch(plan_of({"40000001", "40000002", "40000003"}));
    BatchSession s{batch, dongle};
    BatchActions actions = batch.start(0);
    // The poll and the four slot reads, answered one by one; then the write goes out.
    for (int i = 0; i < 5; ++i) {
      ASSERT_EQ(actions.back().kind, BatchAction::Kind::Send);
      actions = batch.frameReceived(dongle.answer(actions.back().frame), 0);
    }
    dongle.silent = c.silent_mid_job;
    for (int i = 0; i < c.interrupts; ++i) s.take(batch.interrupt(0));
    if (c.line_fails) s.take(batch.lineFailed(0, "the port hung up"));
    s.take(actions);
    s.wait(100);
    EXPECT_TRUE(batch.finished());
    std::vector<std::string> results, progress;
    for (const BatchAction& a : s.log)
      if (a.kind == BatchAction::Kind::RowDone) {
        results.push_back(a.row.result);
        progress.push_back(a.text);
      }
    EXPECT_EQ(results, c.results);
    EXPECT_EQ(batch.interrupted(), c.interrupts > 0);
    // The count on the progress line is of what the dongle acknowledged.
    const bool acknowledged = c.results[0].find("written: meter1.t1") != std::string::npos || c.results[0] == "verified";
    EXPECT_NE(progress.at(0).find(acknowledged ? "(1 field(s) written" : "(0 field(s) written"), std::string::npos)
        << progress[0];
  }
}

TEST(DongleBatch, RowsVerifiedInAnEarlierRunAreNeitherDoneNorReportedAgain) {
  FakeDongle line_dongle;
  BatchConfig config = plan_of({"40000001", "40000002"});
  // A row verified earlier is skipped: the first message waits only for row 3, the dongle of row 2
  // is told apart when it answers, and only row 3 gives a RowDone, still counted as 2 of 2.
  config.rows[0].verified_earlier = true;
  DongleBatch batch(config);
  set_id(line_dongle, "40000001");  // still on the line from the earlier run
  BatchSession s{batch, line_dongle};
  s.take(batch.start(0));
  s.wait(1);
  set_id(line_dongle, "40000002");
  s.wait(2);
  EXPECT_TRUE(batch.finished());
  const std::vector<RowResult> rows = rows_done(s.log);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].dongle, "40000002");
  const auto texts = texts_of(s.log);
  EXPECT_EQ(texts.at(0), "waiting for dongle 40000002 (row 3) or any other of the plan");
  EXPECT_EQ(std::count(texts.begin(), texts.end(),
                       "dongle 40000001 was verified in an earlier run: connect the next dongle (1 left)"),
            1);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "[2/2] 40000002: meter slot 1 written"), 1);
}

TEST(DongleBatch, ALineThatFailsBetweenDonglesSaysWhy) {
  DongleBatch batch(plan_of({"40000001", "40000002"}));
  batch.start(0);
  // With no job running the batch ends at once. Each unfinished row is named with its row number
  // and id, and an empty text closes the list.
  const BatchActions actions = batch.lineFailed(10, "the port COM3 failed (unplugged or hung up)");
  EXPECT_TRUE(batch.finished());
  EXPECT_EQ(texts_of(actions), (std::vector<std::string>{"the port COM3 failed (unplugged or hung up)",
                                                         "row 2 dongle 40000001: not done (the port failed)",
                                                         "row 3 dongle 40000002: not done (the port failed)", ""}));
}

// The USB radio stick in front of boards in radio range: it acknowledges the selection of a
// board it hears, answers 0xA0 for one it does not, and relays every other frame to the board
// selected (0xA3 for each radio answer it loses). It may leave selections unanswered.
struct FakeStick {
  struct Board {
    Bytes address;  // wire order
    FakeDongle* dongle;
  };
  std::vector<Board> boards;
  FakeDongle* selected = nullptr;
  // Each lost answer is replaced by error 0xA3 and counts down.
  int answers_lost = 0;
  // Each unanswered selection returns nothing and counts down.
  int selections_unanswered = 0;

  // An error reply is a long frame to 0xFB whose data is 72, twelve zero bytes, 0F and the error
  // code.
  static Bytes error(uint8_t code) {
    Bytes d(13, 0x00);
    d[0] = 0x72;
    d.push_back(0x0F);  // frame position 19
    d.push_back(code);
    MBUS_create_long_frame(0xFB, 0x08, d.data(), static_cast<uint8_t>(d.size()));
    uint16_t n = 0;
    const uint8_t* raw = MBUS_get_raw_frame(&n);
    return Bytes(raw, raw + n);
  }

  Bytes answer(const Bytes& frame) {
    // Byte 12, the code after 0F, is 0x81 for a selection; the eight bytes after it are the board
    // address in wire order.
    if (frame.at(12) == 0x81) {
      if (selections_unanswered > 0) {
        --selections_unanswered;
        return {};
      }
      const Bytes wanted(frame.begin() + 13, frame.begin() + 21);
      // Every selection replaces the previous one, so an unknown board leaves nothing selected and
      // later frames get 0xA0.
      selected = nullptr;
      for (const Board& b : boards)
        if (b.address == wanted) selected = b.dongle;
      return selected ? Bytes{MBUS_ACK} : error(0xA0);
    }
    if (!selected) return error(0xA0);
    if (answers_lost > 0) {
      --answers_lost;
      return error(0xA3);
    }
    return selected->answer(frame);
  }
};

// Board texts are manufacturer-id-version-type, with each number's bytes reversed on the wire:
// 2ed2-21000001-01-0e becomes D2 2E 01 00 00 21 01 0E. One lost answer is asked again and passes,
// while two fail the row. An unknown board, another dongle behind the board or two unanswered
// selections fail the first row, and the second row is still verified.
TEST(DongleBatch, OverTheAirEachRowIsReachedThroughItsBoard) {
  struct Case {
    const char* name;
    const char* dongle;  // the first row's
    const char* board;
    int answers_lost;
    int selections_unanswered;
    std::string result;
  };
  const char* const BOARD_1 = "2ed2-21000001-01-0e";
  const std::string why = " (is it in radio range? move closer to it)";
  const Case cases[] = {
      {"reached and applied", "21000001", BOARD_1, 0, 0, "verified"},
      {"a lost radio answer is asked again", "21000001", BOARD_1, 1, 0, "verified"},
      {"a board out of range", "21000001", "2ed2-29999999-01-0e", 0, 0,
       "board 2ed2-29999999-01-0e: the board did not answer over the air" + why},
      {"both tries lost on the air", "21000001", BOARD_1, 2, 0,
       "board " + std::string(BOARD_1) + ": the board did not answer over the air" + why},
      {"another dongle behind the board", "21000005", BOARD_1, 0, 0,
       "another dongle answered (21000001) through board " + std::string(BOARD_1)},
      {"a stick that does not answer the selection", "21000001", BOARD_1, 0, 2,
       "the USB radio stick did not answer the selection of board " + std::string(BOARD_1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDongle board_1, board_2;
    set_id(board_1, "21000001");
    set_id(board_2, "21000002");
    FakeStick stick;
    stick.boards = {{bytes_from_hex("D2 2E 01 00 00 21 01 0E"), &board_1}, {bytes_from_hex("D2 2E 02 00 00 21 01 0E"), &board_2}};
    stick.answers_lost = c.answers_lost;
    stick.selections_unanswered = c.selections_unanswered;
    BatchConfig config = plan_of({c.dongle, "21000002"});
    config.job.over_the_air = true;
    config.rows[0].board = c.board;
    config.rows[1].board = "2ed2-21000002-01-0e";
    DongleBatch batch(config);
    Session<DongleBatch, BatchActions, FakeStick> s{batch, stick};
    s.take(batch.start(0));
    s.wait(20);
    EXPECT_TRUE(batch.finished());
    std::vector<std::string> results;
    for (const BatchAction& a : s.log)
      if (a.kind == BatchAction::Kind::RowDone) results.push_back(a.row.result);
    EXPECT_EQ(results, (std::vector<std::string>{c.result, "verified"})) << "each row ends, and the batch goes on";
    const auto texts = texts_of(s.log);
    EXPECT_EQ(texts.at(0), "reaching dongle " + std::string(c.dongle) + " (row 2) through board " + c.board);
    EXPECT_EQ(board_1.slots[0] != erased_slot(), c.result == "verified") << "only the dongle reached is written";
  }
}

}  // namespace
