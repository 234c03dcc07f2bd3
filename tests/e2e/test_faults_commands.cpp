// Dongle commands over a bad line: kelvaro-sim drops 10 % of its frames, changes 5 % of the
// bytes it sends and delays each frame by up to 3 s. Every command must end with "  ...Done" or
// "  ...timeout" within a bounded time, and a tab may only ever show what the dongle really
// holds, and only the tab of the command just sent (never a corrupted frame, never an earlier
// command's late reply). The one exception is a corrupted frame that still passes every check
// of the link layer (its 8-bit checksum misses about one change in 256): the simulator's log
// marks those, and no more tabs than that may show wrong values.
//
// ./test runs 30 commands; KELVARO_FAULT_COMMANDS=1000 (bench/faults) runs the long version.
// The counts of each outcome are printed. At 5 % a byte, only a few replies in a hundred come
// through whole, so most commands end in "  ...timeout"; that the tabs are filled right over
// a clean line is shown by the reference run.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gui_harness.h"
#include "sim_process.h"

namespace {

// The commands sent in turn, and the fields each one fills.
struct Target {
  const char* name;
  FXSelector command;
  std::function<std::vector<FXTextField*>(Kelvaro&)> fields;
};

std::vector<FXTextField*> dongle_fields(Kelvaro& w) {
  const DongleTab& t = w.dongle_tab;
  return {t.options_field, t.manufacturer_field, t.id_field, t.version_field, t.media_field, t.key_field};
}

// The option board fields are left out: its date is the simulator's clock.
std::vector<FXTextField*> meter_fields(Kelvaro& w, int slot) {
  const MeterTab& t = w.meter_tabs[slot];
  return {t.options_field, t.install_state_field, t.address_field, t.manufacturer_field, t.id_field,
          t.version_field, t.media_field, t.t1_field, t.t2_field, t.iek_field, t.key_field};
}

const std::vector<Target> kTargets = {
    {"dongle settings", Kelvaro::ID_DONGLE_GET, dongle_fields},
    {"meter 1 settings", Kelvaro::ID_METER1_GET, [](Kelvaro& w) { return meter_fields(w, 0); }},
    {"meter 2 settings", Kelvaro::ID_METER1_GET + 1, [](Kelvaro& w) { return meter_fields(w, 1); }},
};

using Texts = std::vector<std::string>;

struct Counts {
  int done = 0, timeout = 0, frozen = 0;
  int filled = 0;         // the command's tab was filled
  int wrong_values = 0;   // a field shows what the dongle does not hold
  int undetectable = 0;   // corrupted frames that still pass the link layer's checks
  int other_tab = 0;      // a tab of another command was filled
};

class FaultyLineTest : public GuiTest {
 protected:
  std::string commText() { return window().comm_bar->getStatusLine()->getNormalText().text(); }

  void clearFields() {
    for (const Target& t : kTargets)
      for (FXTextField* f : t.fields(window())) f->setText(FXString::null);
  }

  Texts texts(const Target& t) {
    Texts out;
    for (FXTextField* f : t.fields(window())) out.push_back(f->getText().text());
    return out;
  }

  static bool empty(const Texts& texts) {
    for (const std::string& s : texts)
      if (!s.empty()) return false;
    return true;
  }

  // Sends the command and runs the event loop until the comm bar ends the wait; false when
  // it has not after `limit_ms` (the reply wait is about 2 s).
  bool sendAndWait(const Target& t, std::string& outcome, int limit_ms = 10000) {
    window().comm_bar->getStatusLine()->setNormalText("");
    command(t.command);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    while (std::chrono::steady_clock::now() < until) {
      pump(20);
      outcome = commText();
      if (outcome == "  ...Done" || outcome == "  ...timeout") return true;
    }
    return false;
  }

  // What each command shows over a clean line: the reference for the faulty run.
  std::vector<Texts> referenceTexts() {
    SimProcess::Config config;
    config.stick = false;
    SimProcess clean(config, {"--meter", "1"});
    EXPECT_TRUE(clean.ready()) << clean.log();
    EXPECT_TRUE(connectTo(clean.portsDir())) << traceText();
    std::vector<Texts> reference;
    for (const Target& t : kTargets) {
      clearFields();
      std::string outcome;
      EXPECT_TRUE(sendAndWait(t, outcome));
      EXPECT_EQ(outcome, "  ...Done") << t.name << "\n" << traceText();
      reference.push_back(texts(t));
      EXPECT_FALSE(empty(reference.back())) << t.name;
    }
    command(Kelvaro::ID_DISCONNECT);
    return reference;
  }
};

int count_of(const std::string& text, const std::string& what) {
  int count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
  return count;
}

int command_count() {
  const char* n = std::getenv("KELVARO_FAULT_COMMANDS");
  return n ? std::atoi(n) : 30;
}

TEST_F(FaultyLineTest, EveryCommandEndsAndTabsShowOnlyWhatTheDongleHolds) {
  const std::vector<Texts> reference = referenceTexts();
  ASSERT_FALSE(HasFailure());

  SimProcess::Config config;
  config.stick = false;
  const char* seed = std::getenv("KELVARO_FAULT_SEED");
  SimProcess sim(config, {"--meter", "1", "--seed", seed ? seed : "7", "--drop-frames", "0.10", "--corrupt-bytes",
                          "0.05", "--delay-max-ms", "3000"});
  ASSERT_TRUE(sim.ready()) << sim.log();
  ASSERT_TRUE(connectTo(sim.portsDir())) << traceText();

  Counts counts;
  const int commands = command_count();
  for (int i = 0; i < commands; ++i) {
    const size_t current = static_cast<size_t>(i) % kTargets.size();
    clearFields();
    std::string outcome;
    if (!sendAndWait(kTargets[current], outcome)) {
      ++counts.frozen;
      ADD_FAILURE() << "command " << i << " (" << kTargets[current].name << ") did not end; comm bar \"" << outcome
                    << "\"";
      continue;
    }
    ++(outcome == "  ...Done" ? counts.done : counts.timeout);
    for (size_t k = 0; k < kTargets.size(); ++k) {
      const Texts shown = texts(kTargets[k]);
      if (empty(shown)) continue;
      if (k == current) ++counts.filled;
      if (k != current) {
        ++counts.other_tab;
        ADD_FAILURE() << "command " << i << " (" << kTargets[current].name << "): the " << kTargets[k].name
                      << " tab was filled by an earlier reply";
      }
      if (shown != reference[k]) ++counts.wrong_values;
    }
  }
  counts.undetectable = count_of(sim.log(), "still a valid frame");
  std::printf("fault run: %d commands: %d Done, %d timeout, %d did not end; tab filled %d times; "
              "wrong values %d (corrupted frames passing the checksum: %d); filled from an earlier "
              "command's reply %d; error boxes %zu\n",
              commands, counts.done, counts.timeout, counts.frozen, counts.filled, counts.wrong_values,
              counts.undetectable, counts.other_tab, messages.size());
  EXPECT_EQ(counts.done + counts.timeout, commands);
  EXPECT_LE(counts.wrong_values, counts.undetectable) << "a tab showed values from a frame the link layer rejects";
}

}  // namespace
