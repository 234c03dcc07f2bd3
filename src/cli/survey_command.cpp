/*
 * Runs the survey subcommand. It reads the options, opens the wired port or the radio stick, reads
 * the dongle's meter slots, then runs a SurveyRun on the same line until it ends and prints the
 * table of meters heard. Both links share the templates read_slots and survey_on_line, which feed
 * each machine's actions to the line through run_on_line. When asked for, the CSV file is
 * rewritten whole after each progress action and once more at the end, so an interrupted survey
 * still leaves its latest table. Exit codes keep usage errors, failures and interrupts apart.
 */
#include "cli/survey_command.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "cli/exit_codes.h"
#include "cli/key_file.h"
#include "cli/key_list_file.h"
#include "cli/serial_line.h"
#include "cli/stick_line.h"
#include "codec/board_address.h"
#include "codec/telegram_text.h"
#include "platform/interrupts.h"
#include "platform/private_file.h"
#include "platform/written_file.h"
#include "session/dongle_job.h"
#include "session/survey_run.h"

namespace {

constexpr long long MIN_INTERVAL_S = 2;  // a poll and its answer take about a second at 2400 baud

// Accepts only a whole decimal text within [min, max]: "12" passes, while "12s", "" and an
// overflow (errno ERANGE) fail. errno is cleared first because strtoll sets it only on error.
bool whole_number(const char* text, long long min, long long max, long long& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtoll(text, &end, 10);
  return errno == 0 && end != text && *end == '\0' && value >= min && value <= max;
}

// The CSV on disk, written again after every poll: a survey that ends any way leaves its table.
class CsvSnapshot {
 public:
  ~CsvSnapshot() {
    if (fd_ >= 0) close(fd_);
  }
  bool open(const std::string& path, std::string& error) {
    path_ = path;
    fd_ = create_for_writing(path, false);
    if (fd_ < 0) error = path + ": cannot be written: " + std::strerror(errno);
    return fd_ >= 0;
  }
  // False with `error` when the text could not be put on disk.
  bool replace(const std::string& text, std::string& error) {
    // A snapshot that was never opened, as when no --csv was given, accepts every text and writes
    // nothing.
    if (fd_ < 0) return true;
    // Rewinds and truncates first, so a shorter table does not leave behind the tail of a longer
    // one.
    bool ok = lseek(fd_, 0, SEEK_SET) == 0 && ftruncate(fd_, 0) == 0;
    for (size_t done = 0; ok && done < text.size();) {
      const ssize_t n = write(fd_, text.data() + done, text.size() - done);
      // A write interrupted by a signal, such as Ctrl-C during the survey, is retried. Any other
      // error, or a write of zero bytes, ends the loop as a failure.
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0;
      if (ok) done += static_cast<size_t>(n);
    }
    // EINVAL and EROFS from the sync are ignored, so a file whose target cannot sync still counts
    // as written.
    if (ok && sync_to_disk(fd_) != 0 && errno != EINVAL && errno != EROFS) ok = false;
    if (!ok) error = path_ + ": cannot be written: " + std::strerror(errno);
    return ok;
  }

 private:
  int fd_ = -1;
  std::string path_;
};

// The slots' meters from the values that a read of the dongle gives (normal forms:
// "meter1.manufacturer" 0x2c2d, "meter1.id" 8 hex digits); an erased slot stays empty.
std::vector<AddressBlock> slot_meters(const SiteValues& values) {
  // One entry per slot; a slot with no meter keeps a default AddressBlock.
  std::vector<AddressBlock> slots(METER_SLOTS);
  for (int slot = 0; slot < METER_SLOTS; ++slot) {
    const std::string prefix = meter_prefix(slot);
    const auto manufacturer = values.find(prefix + "manufacturer");
    const auto id = values.find(prefix + "id");
    if (manufacturer == values.end() || id == values.end()) continue;
    AddressBlock meter;
    // The manufacturer's "0x" is skipped by +2 and both values are read in base 16, so "0x2c2d"
    // gives 0x2C2D.
    meter.manufacturer = static_cast<uint16_t>(std::strtoul(manufacturer->second.c_str() + 2, nullptr, 16));
    meter.id = static_cast<uint32_t>(std::strtoul(id->second.c_str(), nullptr, 16));
    // A slot is erased when both manufacturer and id are all zeros or all ones, for example 0xFFFF
    // with 00000000; such a slot keeps its default entry.
    const bool erased = (meter.manufacturer == 0 || meter.manufacturer == 0xFFFF) &&
                        (meter.id == 0 || meter.id == 0xFFFFFFFF);
    if (!erased) slots[slot] = meter;
  }
  return slots;
}

std::string survey_text_table(const std::vector<SurveyRow>& rows, const SurveyTable& table) {
  std::string text =
      "maker id       ver media           telegrams  last   min median  max  slot verdict key           C fields\n";
  for (const SurveyRow& r : rows) {
    char buffer[DEV_TYPE_TEXT_SIZE];
    // media + 5 skips the five characters of a prefix such as "0x07:", leaving the name, and
    // %-15.15s pads or cuts that name to 15 characters.
    const char* media = dev_type_id(r.address.media, buffer);  // "0x07:Water": the name after the colon
    char line[256];
    std::snprintf(line, sizeof line, "%-6s%08x %02x  %-15.15s %9d %5d %5d %6d %5d  %4s %-7s %-13s ",
                  manufacturer_letters(r.address.manufacturer).c_str(), static_cast<unsigned>(r.address.id),
                  r.address.version, media + 5, r.telegrams, r.rssi_last, r.rssi_min,
                  r.rssi_median, r.rssi_max, r.slot ? std::to_string(r.slot).c_str() : "-",
                  verdict_text(table.verdict(r)), survey_key_text(r.key));
    text += line + c_fields_survey_text(r) + "\n";
  }
  return text;
}

// Reads the dongle's meter slots with the read that `kelvaro-cli read` makes; the exit code
// of a failure, else -1.
template <class Line>
int read_slots(Line& line, const std::string& key, bool over_the_air, int timeout_ms, std::vector<AddressBlock>& slots) {
  JobConfig config;
  config.key = key;
  config.over_the_air = over_the_air;
  config.reply_timeout_ms = timeout_ms;
  DongleJob job(config);
  // Stops at the first Send that fails and reports false; other action kinds are ignored here.
  auto apply = [&line](const JobActions& actions) {
    for (const JobAction& a : actions)
      if (a.kind == JobAction::Kind::Send && !line.write(a.frame)) return false;
    return true;
  };
  run_on_line(line, job, job.start(monotonic_ms()), apply);
  // Any outcome but Done prints the job's error, and an interrupt keeps its own exit code, so
  // Ctrl-C during the slot read exits as interrupted.
  if (job.outcome() != JobOutcome::Done) {
    std::fprintf(stderr, "kelvaro-cli: %s\n", job.error().c_str());
    return job.outcome() == JobOutcome::Interrupted ? CLI_EXIT_INTERRUPTED : CLI_EXIT_FAILED;
  }
  slots = slot_meters(job.readValues());
  // -1 is the success value, which the caller tells apart from an exit code with failed >= 0.
  return -1;
}

// Reads the slots first so the survey knows the dongle's meters, then stamps the wall start and
// runs the survey on the line. config is taken by value because its slots and start time are
// filled in here.
template <class Line>
int survey_on_line(Line& line, const SurveyOptions& o, SurveyConfig config, CsvSnapshot& csv) {
  // o.stick is passed as over_the_air, so the slot read goes through the stick exactly when the
  // radio link was chosen.
  const int failed = read_slots(line, config.key, o.stick, o.timeout_ms, config.slots);
  if (failed >= 0) return failed;
  config.wall_start = std::time(nullptr);
  SurveyRun survey(config);
  bool recorded = true;
  std::string error;
  // Every action in a batch is carried out even after a write failed; the return value tells
  // run_on_line whether all Sends went out.
  auto apply = [&](const SurveyActions& actions) {
    bool written = true;
    for (const SurveyAction& a : actions) {
      if (a.kind == SurveyAction::Kind::Send && !line.write(a.frame)) written = false;
      if (a.kind == SurveyAction::Kind::Progress && !o.quiet) std::printf("%s\n", a.text.c_str());
      if (a.kind == SurveyAction::Kind::Warning) std::fprintf(stderr, "kelvaro-cli: %s\n", a.text.c_str());
      // After the first CSV failure recorded stays false, so the file is not tried again and the
      // error is printed once, not after every poll.
      if (a.kind == SurveyAction::Kind::Progress && recorded) {
        recorded = csv.replace(survey_csv(survey.table().sorted_rows(SurveyColumn::RssiMedian, true), survey.table()), error);
        if (!recorded) std::fprintf(stderr, "kelvaro-cli: %s\n", error.c_str());
      }
    }
    std::fflush(stdout);
    return written;
  };
  run_on_line(line, survey, survey.start(monotonic_ms()), apply);

  const SurveyTable& table = survey.table();
  const std::vector<SurveyRow> rows = table.sorted_rows(SurveyColumn::RssiMedian, true);
  std::fputs(survey_text_table(rows, table).c_str(), stdout);
  std::printf("%d poll(s), %d telegram(s), %zu meter(s); good at %d dBm or stronger, weak below %d dBm\n", table.polls(),
              table.telegrams(), rows.size(), config.thresholds.good_dbm, config.thresholds.weak_below_dbm);
  if (table.missed_polls() > 0)
    std::fprintf(stderr, "kelvaro-cli: %d poll(s): %s\n", table.missed_polls(), SURVEY_MISSED_WARNING);
  // The final CSV comes from the same rows as the printed table. A failure here makes an otherwise
  // Done survey exit with CLI_EXIT_FAILED.
  if (recorded && !csv.replace(survey_csv(rows, table), error)) {
    std::fprintf(stderr, "kelvaro-cli: %s\n", error.c_str());
    recorded = false;
  }
  std::fflush(stdout);
  switch (survey.outcome()) {
    // Only a Done survey depends on the CSV result; an interrupted one exits as interrupted even
    // if the CSV could not be written.
    case SurveyOutcome::Done: return recorded ? CLI_EXIT_DONE : CLI_EXIT_FAILED;
    case SurveyOutcome::Interrupted: return CLI_EXIT_INTERRUPTED;
    default:
      std::fprintf(stderr, "kelvaro-cli: %s\n", survey.error().c_str());
      return CLI_EXIT_FAILED;
  }
}

int usage_error(const std::string& text) {
  std::fprintf(stderr, "kelvaro-cli: %s\n", text.c_str());
  return CLI_EXIT_USAGE;
}

const char* const SURVEY_USAGE =
    "usage: kelvaro-cli survey --port COMn|PATH [options]\n"
    "       kelvaro-cli survey --stick --board mmmm-iiiiiiii-vv-tt [options]\n"
    "Asks the dongle for its list of the last ten telegrams every interval and shows every\n"
    "meter heard, strongest first. Options:\n"
    "  --duration D       how long: 90s, 10m, 1h (default 10m)\n"
    "  --interval S       seconds between polls (default 10, at least 2)\n"
    "  --csv FILE         the table as CSV, written after every poll\n"
    "  --keys FILE        the key list that came with the meters (key column)\n"
    "  --key-file F       the dongle key, when the dongle answers encrypted\n"
    "  --good DBM         good at this median signal strength or stronger (default -80)\n"
    "  --weak-below DBM   weak below this (default -95)\n"
    "  --cnv-hyd          the hydrometer address layout of HYD, EWT and GWF meters\n"
    "  --timeout MS       time allowed for an answer (default 2000)\n"
    "  --quiet            no progress lines\n"
    "Ctrl-C ends the survey early and still shows and writes the table (exit 130).\n";

}  // namespace

// A trailing s, m or h picks the unit; without one the number is in seconds, so "10m" gives 600
// and "90" gives 90. The result must lie between 1 s and a week: "169h" is 608400 s, over 604800,
// and is refused. "10ms" keeps "10m" as its number and fails.
bool parse_duration(const std::string& text, long long& seconds) {
  constexpr long long WEEK_S = 7 * 24 * 3600;
  static const struct {
    char unit;
    long long seconds;
  } units[] = {{'s', 1}, {'m', 60}, {'h', 3600}};
  long long factor = 1;
  std::string number = text;
  for (const auto& u : units) {
    if (!text.empty() && text.back() == u.unit) {
      factor = u.seconds;
      number.pop_back();
    }
  }
  long long n = 0;
  if (!whole_number(number.c_str(), 1, WEEK_S, n) || n * factor > WEEK_S) return false;
  seconds = n * factor;
  return true;
}

bool parse_survey_arguments(int argc, char** argv, SurveyOptions& o, std::string& error) {
  // Starts at argv[2], past the program name and the subcommand word.
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    auto needs = [&](const char* what) {
      error = arg + " needs " + what;
      return false;
    };
    long long n = 0;
    // --help returns at once, before the checks at the end, so it works even when other arguments
    // are missing.
    if (arg == "-h" || arg == "--help") {
      o.help = true;
      return true;
    } else if (arg == "--stick") {
      o.stick = true;
      continue;
    } else if (arg == "--cnv-hyd") {
      o.cnv_hyd = true;
      continue;
    } else if (arg == "--quiet" || arg == "-q") {
      o.quiet = true;
      continue;
    }
    // Every other option takes the next argument as its value, even one that starts with "--".
    if (!value) return needs("a value");
    ++i;
    if (arg == "--port") {
      o.port = value;
    } else if (arg == "--board") {
      // --board implies --stick, so --board alone selects the radio link.
      o.stick = true;
      if (!normal_board_entry(value, o.board)) {
        error = std::string("--board \"") + value + "\" is not a board address (mmmm-iiiiiiii-vv-tt, e.g. 2ed2-21000001-01-0e)";
        return false;
      }
    } else if (arg == "--key-file") {
      o.key_file = value;
    } else if (arg == "--keys") {
      o.keys_file = value;
    } else if (arg == "--csv") {
      o.csv_file = value;
    } else if (arg == "--duration") {
      if (!parse_duration(value, o.duration_s)) return needs("a time such as 90s, 10m or 1h (at most a week)");
    } else if (arg == "--interval") {
      if (!whole_number(value, MIN_INTERVAL_S, 3600, o.interval_s)) return needs("seconds, from 2 to 3600");
    } else if (arg == "--timeout") {
      if (!whole_number(value, 1, 600000, n)) return needs("milliseconds");
      o.timeout_ms = static_cast<int>(n);
    } else if (arg == "--good") {
      if (!whole_number(value, -160, 0, n)) return needs("a signal strength in dBm, such as -80");
      o.good_dbm = static_cast<int>(n);
    } else if (arg == "--weak-below") {
      if (!whole_number(value, -160, 0, n)) return needs("a signal strength in dBm, such as -95");
      o.weak_below_dbm = static_cast<int>(n);
    } else {
      error = "unexpected argument \"" + arg + "\" for survey";
      return false;
    }
  }
  // These checks run after every argument has been read, so argument order does not matter, and
  // only the first problem is reported. --good must be strictly above --weak-below: -80 over -95
  // passes, -95 over -95 fails.
  if (o.stick && !o.port.empty()) error = "--port and --stick exclude each other: one link at a time";
  else if (o.stick && o.board.empty()) error = "--stick needs --board mmmm-iiiiiiii-vv-tt, the board to talk to";
  else if (!o.stick && o.port.empty()) error = "--port is missing";
  else if (o.good_dbm <= o.weak_below_dbm) error = "--good must be above --weak-below";
  return error.empty();
}

int run_survey_command(int argc, char** argv, bool service_mode) {
  SurveyOptions o;
  std::string error;
  if (!parse_survey_arguments(argc, argv, o, error)) return usage_error(error + " (see kelvaro-cli survey --help)");
  if (o.help) {
    std::fputs(SURVEY_USAGE, stdout);
    return CLI_EXIT_DONE;
  }
  // Core dumps are turned off before any key file is read; if that fails, the survey goes on with
  // a warning.
  if (!forbid_core_dumps()) std::fprintf(stderr, "kelvaro-cli: warning: core dumps could not be turned off\n");
  SurveyConfig config;
  if (!o.key_file.empty() && !read_key_file(o.key_file, config.key, error)) return usage_error(error);
  if (!o.keys_file.empty() && !read_key_list_file(o.keys_file, config.keys, error)) return usage_error(error);
  config.cnv_hyd = o.cnv_hyd;
  // Seconds become milliseconds, at most a week (604800 s) for the duration and 3600 s for the
  // interval.
  config.interval_ms = o.interval_s * 1000;
  config.duration_ms = o.duration_s * 1000;
  config.reply_timeout_ms = o.timeout_ms;
  config.thresholds = {o.good_dbm, o.weak_below_dbm};
  CsvSnapshot csv;
  // The CSV file is created before any link is opened, so a bad path is a usage error and no port
  // is touched.
  if (!o.csv_file.empty() && !csv.open(o.csv_file, error)) return usage_error(error);
  // Interrupts are caught only from here on, after every usage error has been ruled out.
  catch_interrupts();
  if (o.stick) {
    StickLine stick;
    if (!stick.open(config.key, o.timeout_ms, error) || !stick.select(o.board, o.timeout_ms, error)) {
      std::fprintf(stderr, "kelvaro-cli: %s\n", error.c_str());
      return CLI_EXIT_FAILED;
    }
    // service_mode affects only the stick link, where it sets config.listen.
    config.listen = service_mode;
    return survey_on_line(stick, o, config, csv);
  }
  SerialLine line;
  if (!line.open(o.port, error)) {
    std::fprintf(stderr, "kelvaro-cli: %s\n", error.c_str());
    return CLI_EXIT_FAILED;
  }
  return survey_on_line(line, o, config, csv);
}
