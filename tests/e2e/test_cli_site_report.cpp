// kelvaro-cli --report: the job's record beside the report as the work happens, the site report
// (HTML and JSON) made from it, a record that outlives a kill -9, and no key in any of it.
#include <gtest/gtest.h>
#include <dirent.h>
#include <signal.h>

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <string>

#include "cli_process.h"
#include "sim_process.h"

namespace {

using nlohmann::json;

// Simulator configuration shared by every test here; its fields are set by position, in the order
// SimProcess::Config declares them.
const SimProcess::Config WIRED_ONLY{7, false, false};

// Only site.html is named, and the tests expect site.json and site.journal beside it, with the
// same stem.
std::vector<std::string> batch_args(const SimProcess& sim, const std::string& plan) {
  return {"batch",  plan,  "--port", sim.comLink(), "--timeout", "300",
          "--poll-interval", "50", "--wait", "5", "--report", sim.dir() + "/site.html"};
}

// json::parse throws if the file is missing or not valid JSON, so the test fails at this point.
json report_json(const SimProcess& sim) { return json::parse(file_text(sim.dir() + "/site.json")); }

// Looks a dongle up by its id in the report. When the id is absent it records a failure and
// returns a static null json, so the returned reference stays valid.
const json& dongle_of(const json& report, const std::string& id) {
  for (const json& d : report["dongles"])
    if (d["id"] == id) return d;
  static const json none;
  ADD_FAILURE() << "no dongle " << id << " in " << report.dump(1);
  return none;
}

// The second dongle stops answering during its write. Exit code 1 follows from 2 of 3 dongles
// being verified.
TEST(CliSiteReport, ABatchOfThreeWithOneDongleMutedMidWriteShowsItsWriteSentButNotAcknowledged) {
  // Each dongle stays a while after its last write, for the read-back under load.
  SimProcess sim(WIRED_ONLY, {"--dongle-sequence", "3", "--swap-pause", "1500", "--swap-gap", "100",
                              "--sequence-mute-write", "2"});
  ASSERT_TRUE(sim.ready()) << sim.log();
  const std::string plan = sim.dir() + "/plan.csv";
  write_file(plan, "dongle,meter1.t1\n40000001,60\n40000002,120\n40000003,180\n");
  std::vector<std::string> args = batch_args(sim, plan);
  // The site name holds a non-ASCII letter and angle brackets. The JSON must keep it exactly as
  // given, while the HTML must escape the brackets, as the check on the h1 below shows.
  args.insert(args.end(), {"--site", "Ringstraße 7 <Block B>"});
  CliResult batch = run_cli(sim.dir(), args);
  EXPECT_EQ(batch.exit_code, 1) << batch.out << batch.err;
  EXPECT_NE(batch.out.find("site report in " + sim.dir() + "/site.html and " + sim.dir() + "/site.json"),
            std::string::npos)
      << batch.out;

  const json report = report_json(sim);
  EXPECT_EQ(report["site"], "Ringstraße 7 <Block B>");
  EXPECT_EQ(report["result"], "2 of 3 dongle(s) verified");
  EXPECT_FALSE(report["user"].get<std::string>().empty());
  EXPECT_FALSE(report["computer"].get<std::string>().empty());
  ASSERT_EQ(report["rows"].size(), 3u) << report.dump(1);
  struct Expected {
    const char* id;
    const char* outcome;
  };
  // Each dongle gets exactly one write, to meter slot 1, naming meter1.t1. Only the muted dongle's
  // outcome differs, and every dongle still reports four slots.
  for (const Expected& e : {Expected{"40000001", "written, verified"}, Expected{"40000002", "sent, not acknowledged"},
                            Expected{"40000003", "written, verified"}}) {
    SCOPED_TRACE(e.id);
    const json& d = dongle_of(report, e.id);
    ASSERT_EQ(d["writes"].size(), 1u) << d.dump(1);
    EXPECT_EQ(d["writes"][0]["target"], "meter slot 1");
    EXPECT_EQ(d["writes"][0]["fields"], json::array({"meter1.t1"}));
    EXPECT_EQ(d["writes"][0]["outcome"], e.outcome);
    ASSERT_EQ(d["rows"].size(), 1u);
    EXPECT_EQ(d["slots"].size(), 4u);
  }
  EXPECT_EQ(dongle_of(report, "40000002")["rows"][0]["result"].get<std::string>().rfind("no answer while writing meter slot 1", 0),
            0u);
  // slots[0] is slot 1, and the value is a string: 180 comes from the plan's row for 40000003.
  EXPECT_EQ(dongle_of(report, "40000003")["slots"][0]["t1"], "180");

  const std::string html = file_text(sim.dir() + "/site.html");
  EXPECT_NE(html.find("<h1>Site report: Ringstraße 7 &lt;Block B&gt;</h1>"), std::string::npos);
  EXPECT_NE(html.find("sent, not acknowledged"), std::string::npos);
  // Each search starts one character past the previous match, so every section is counted once;
  // three sections means one per dongle.
  size_t blocks = 0;
  for (size_t at = html.find("<section class=\"dongle\">"); at != std::string::npos;
       at = html.find("<section class=\"dongle\">", at + 1))
    ++blocks;
  EXPECT_EQ(blocks, 3u);
  // The HTML report must contain no script at all.
  EXPECT_EQ(html.find("<script"), std::string::npos);
}

// The long swap gap keeps dongle 2 away, so the process is killed once the journal holds the first
// "row" event.
TEST(CliSiteReport, AKilledBatchLeavesARecordWithEveryFinishedStepThatTheReportIsMadeFrom) {
  // Dongle 2 comes only after a long pause: the batch is killed while it waits for it.
  SimProcess sim(WIRED_ONLY, {"--dongle-sequence", "2", "--swap-pause", "1500", "--swap-gap", "60000"});
  ASSERT_TRUE(sim.ready()) << sim.log();
  const std::string plan = sim.dir() + "/plan.csv";
  write_file(plan, "dongle,meter1.t1,meter2.t1\n40000001,60,70\n40000002,120,130\n");
  const std::string journal = sim.dir() + "/site.journal";
  CliResult batch = run_cli(sim.dir(), batch_args(sim, plan), [&](pid_t pid, const std::string&) {
    EXPECT_TRUE(wait_for_text(journal, "\"event\":\"row\"", 20000)) << file_text(journal);
    kill(pid, SIGKILL);
  });
  // run_cli is expected to report a death by signal as 128 plus the signal number.
  EXPECT_EQ(batch.exit_code, 128 + SIGKILL) << batch.out << batch.err;
  EXPECT_FALSE(file_text(journal).empty());

  // Run again with the same report, the batch would empty that record: it is refused.
  CliResult again = run_cli(sim.dir(), batch_args(sim, plan));
  EXPECT_EQ(again.exit_code, 2);
  EXPECT_NE(again.err.find(journal + " holds the record of an earlier job"), std::string::npos) << again.err;

  // The report command rebuilds site.html and site.json from the journal alone.
  CliResult remade = run_cli(sim.dir(), {"report", journal});
  ASSERT_EQ(remade.exit_code, 0) << remade.err;
  const json report = report_json(sim);
  // The job never ended, so "ended" is empty and only dongle 1's row is present.
  EXPECT_EQ(report["ended"], "");
  ASSERT_EQ(report["rows"].size(), 1u) << report.dump(1);
  EXPECT_EQ(report["rows"][0]["result"], "verified");
  const json& d = dongle_of(report, "40000001");
  // meter1.t1 and meter2.t1 live in different slots, so they are written as two writes, and both
  // must be verified.
  ASSERT_EQ(d["writes"].size(), 2u) << d.dump(1);
  for (const json& w : d["writes"]) EXPECT_EQ(w["outcome"], "written, verified") << w.dump();
  EXPECT_NE(file_text(sim.dir() + "/site.html").find("the record ends without the job's end"), std::string::npos);
}

TEST(CliSiteReport, ASurveyReportsTheReceptionOfEachSlotsMeter) {
  // Two meters transmit: those of slots 1 and 2; the meter of slot 3 stays silent.
  SimProcess sim(WIRED_ONLY, {"--meter", "1", "2", "3", "--moving-meters", "2", "--moving-interval", "2", "--seed", "3"});
  ASSERT_TRUE(sim.ready()) << sim.log();
  CliResult survey = run_cli(sim.dir(), {"survey", "--port", sim.comLink(), "--duration", "8s", "--interval", "2",
                                         "--report", sim.dir() + "/site.html", "--site", "Keller Nord"});
  ASSERT_EQ(survey.exit_code, 0) << survey.out << survey.err;
  const json report = report_json(sim);
  EXPECT_EQ(report["site"], "Keller Nord");
  EXPECT_EQ(report["result"], "survey done");
  // The simulator's dongle is looked up under id 12345678. Slots are indexed from 0, so indices 0
  // and 1 are slots 1 and 2.
  const json& slots = dongle_of(report, "12345678")["slots"];
  for (int slot : {0, 1}) {
    SCOPED_TRACE(slot);
    const json& reception = slots[slot]["reception"];
    ASSERT_TRUE(reception.is_object()) << slots.dump(1);
    EXPECT_TRUE(reception["heard"].get<bool>());
    // The text must be built from the other fields, in the form "<median_dbm> dBm median of
    // <count>, <verdict>".
    EXPECT_EQ(reception["text"], std::to_string(reception["median_dbm"].get<int>()) + " dBm median of " +
                                     std::to_string(reception["count"].get<int>()) + ", " +
                                     reception["verdict"].get<std::string>());
  }
  EXPECT_EQ(slots[2]["meter"]["id"], "31000003");
  EXPECT_EQ(slots[2]["reception"]["text"], "not heard");
  EXPECT_FALSE(slots[3].contains("reception")) << "an erased slot holds no meter";
}

// Every file in `dir` (and below it) but `inputs`, by name.
std::vector<std::string> files_left(const std::string& dir, const std::vector<std::string>& inputs) {
  // Returns an empty list if the directory cannot be opened. Names in `inputs` are skipped at
  // every depth.
  std::vector<std::string> files;
  DIR* d = opendir(dir.c_str());
  if (!d) return files;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == ".." || std::find(inputs.begin(), inputs.end(), name) != inputs.end()) continue;
    const std::string path = dir + "/" + name;
    // Only entries reported as directories or regular files are counted; symlinks and entries of
    // unknown type are skipped.
    if (e->d_type == DT_DIR) {
      for (const std::string& f : files_left(path, inputs)) files.push_back(f);
    } else if (e->d_type == DT_REG) {
      files.push_back(path);
    }
  }
  closedir(d);
  // The full paths are sorted, so the order does not depend on readdir.
  std::sort(files.begin(), files.end());
  return files;
}

// Lower-cases the text, so keys are found in any letter case; the plan writes KEYS[1] in lower
// case.
std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Keys enter through a batch on one simulator, then through an apply and a survey on a second one.
// Every file those jobs leave in either directory is then searched for each key.
TEST(CliSiteReport, NoKeyGivenOrReadAppearsInAnyFileTheJobsLeave) {
  // Keys through every path: a plan (a meter key, an IEK, a new dongle key that turns encryption
  // on), a template, a site document for apply, the key file, and keys read back in clear.
  const std::string KEYS[] = {"0F1E2D3C4B5A69788796A5B4C3D2E1F0", "A1B2C3D4E5F60718293A4B5C6D7E8F90",
                              "5566778899AABBCCDDEEFF0011223344", "C0FFEE00C0FFEE00C0FFEE00C0FFEE00",
                              "000102030405060708090A0B0C0D0E0F"};  // the simulator dongle's own key
  // Time after the last write for the read-backs (five records, encrypted by then) under load.
  SimProcess sim(WIRED_ONLY, {"--dongle-sequence", "2", "--swap-pause", "2000", "--swap-gap", "100"});
  ASSERT_TRUE(sim.ready()) << sim.log();
  const std::string dir = sim.dir();
  // The row for 40000002 leaves every key column empty.
  write_file(dir + "/plan.csv", "dongle,meter1.key,meter2.iek,dongle.key,dongle.options\n40000001," + KEYS[0] + "," +
                                    lower(KEYS[1]) + "," + KEYS[2] + ",07\n40000002,,,,\n");
  write_file(dir + "/template.json", R"({"format": "kelvaro-site", "version": 1, "meters": [{"slot": 3, "iek": ")" +
                                         KEYS[3] + R"("}]})");
  write_key_file(dir + "/key", KEYS[4] + "\n");
  std::vector<std::string> args = batch_args(sim, dir + "/plan.csv");
  args.insert(args.end(), {"--template", dir + "/template.json", "--key-file", dir + "/key"});
  CliResult batch = run_cli(dir, args);
  EXPECT_EQ(batch.exit_code, 0) << batch.out << batch.err;

  SimProcess one(WIRED_ONLY, {"--meter", "1"});
  ASSERT_TRUE(one.ready()) << one.log();
  write_file(one.dir() + "/document.json", R"({"format": "kelvaro-site", "version": 1, "dongle": {"key": ")" + KEYS[2] +
                                           R"(", "options": "07"}, "meters": [{"slot": 1, "key": ")" + KEYS[0] + R"("}]})");
  write_key_file(one.dir() + "/key", KEYS[4] + "\n");
  CliResult apply = run_cli(one.dir(), {"apply", one.dir() + "/document.json", "--port", one.comLink(), "--key-file",
                                        one.dir() + "/key", "--report", one.dir() + "/apply.html"});
  EXPECT_EQ(apply.exit_code, 0) << apply.out << apply.err;
  // The dongle now answers encrypted under its new key: a survey reads its slots with it.
  write_key_file(one.dir() + "/key", KEYS[2] + "\n");
  CliResult survey = run_cli(one.dir(), {"survey", "--port", one.comLink(), "--key-file", one.dir() + "/key", "--duration",
                                         "2s", "--interval", "2", "--report", one.dir() + "/survey.html"});
  EXPECT_EQ(survey.exit_code, 0) << survey.out << survey.err;

  std::vector<std::string> searched;
  // Directories are searched in this order, so the list of names below follows it.
  for (const std::string& folder : {dir, one.dir()}) {
    // The files the test wrote hold the keys on purpose; the simulator's log and state are its own.
    for (const std::string& path : files_left(folder, {"plan.csv", "template.json", "document.json", "key", "sim.log",
                                                       "cli.out", "cli.err"})) {
      const std::string text = lower(file_text(path));
      searched.push_back(path);
      // Both the file's text and the key are lower-cased before the search, so a match in any case
      // is caught.
      for (const std::string& key : KEYS) EXPECT_EQ(text.find(lower(key)), std::string::npos) << key << " in " << path;
    }
  }
  std::string names;
  for (const std::string& path : searched) names += path.substr(path.rfind('/') + 1) + " ";
  // The exact list proves both that every report file was searched and that no other file was
  // left. The apply and survey files take their stems from their --report paths.
  EXPECT_EQ(names, "plan-result.csv site.html site.journal site.json apply.html apply.journal apply.json survey.html "
                   "survey.journal survey.json ");
}

}  // namespace
