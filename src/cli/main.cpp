// kelvaro-cli: reads and writes the settings of dongles on the wired link (or through the
// USB radio stick), for scripts and for batches of dongles.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "build_settings.h"
#include "platform/interrupts.h"
#include "cli/key_file.h"
#include "platform/private_file.h"
#include "platform/settings.h"
#include "cli/plan_csv.h"
#include "cli/result_record.h"
#include "cli/serial_line.h"
#include "cli/site_document.h"
#include "cli/stick_line.h"
#include "cli/key_check_command.h"
#include "cli/key_list_file.h"
#include "cli/survey_command.h"
#include "session/dongle_batch.h"
#include "codec/board_address.h"
#include "platform/config_file.h"

namespace {

constexpr int EXIT_ALL_VERIFIED = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_INTERRUPTED = 130;  // as a shell reports a program that Ctrl-C ended

const char* const USAGE =
    "usage: kelvaro-cli read LINK [--key-file F] [--timeout MS] > site.json\n"
    "       kelvaro-cli apply site.json LINK [--key-file F] [--dry-run] [--timeout MS]\n"
    "       kelvaro-cli batch plan.csv --port COMn|PATH [--template site.json] [--key-file F]\n"
    "                   [--result result.csv] [--wait S] [--poll-interval MS] [--timeout MS]\n"
    "       kelvaro-cli batch plan.csv --stick [--board mmmm-iiiiiiii-vv-tt] [--template site.json]\n"
    "                   [--key-file F] [--result result.csv] [--timeout MS]\n"
    "       kelvaro-cli --help | --version\n"
    "LINK is --port COMn|PATH (the wired link) or --stick --board mmmm-iiiiiiii-vv-tt (the USB\n"
    "radio stick and the board in radio range it relays to). A batch through the stick reaches\n"
    "each dongle through the board of its row (the plan's \"board\" column), else --board's.\n"
    "Every command takes --quiet (errors only) and -h/--help. See kelvaro-cli(1).\n"
    "Exit codes: 0 all done and verified, 1 something failed (listed), 2 usage or input error,\n"
    "            130 interrupted (Ctrl-C, SIGTERM or SIGHUP; what was written is listed).\n"
    "Reception and meter keys:\n"
    "       kelvaro-cli survey LINK [--duration 10m] [--interval 10] [--csv FILE] [--keys FILE]\n"
    "       kelvaro-cli key-check --keys FILE TELEGRAM_HEX... | --telegrams FILE\n"
    "apply and batch take --keys FILE: the key list that came with the meters gives the key of a\n"
    "meter slot that names a meter but no key.\n";

struct Options {
  std::string command, file, port, board, key_file, template_file, result_file;
  bool stick = false;
  bool waits_given = false;  // --wait or --poll-interval: how a wired batch waits for dongles
  bool dry_run = false;
  bool quiet = false;
  bool help = false, version = false;
  std::string keys_file;  // --keys: the key list that came with the meters
  int timeout_ms = 2000;
  int poll_interval_ms = 400;
  long long wait_s = 300;
};

int usage_error(const std::string& text) {
  std::fprintf(stderr, "kelvaro-cli: %s\n", text.c_str());
  return EXIT_USAGE;
}

bool number_argument(const char* text, long long max, long long& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtoll(text, &end, 10);
  return errno == 0 && end != text && *end == '\0' && value > 0 && value <= max;
}

// Empty on success, else what is wrong.
std::string parse_arguments(int argc, char** argv, Options& o) {
  if (argc < 2) return "no command given";
  o.command = argv[1];
  o.help = o.command == "-h" || o.command == "--help" || o.command == "help";
  o.version = o.command == "--version";
  if (o.help || o.version) return argc == 2 ? "" : "unexpected argument \"" + std::string(argv[2]) + "\"";
  if (o.command != "read" && o.command != "apply" && o.command != "batch") return "unknown command \"" + o.command + "\"";
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    auto number = [&](long long max, long long& into) { return i + 1 < argc && number_argument(argv[++i], max, into); };
    long long n = 0;
    if (arg == "--port") {
      if (!value(o.port)) return "--port needs a port";
    } else if (arg == "--stick") {
      o.stick = true;
    } else if (arg == "--board") {
      if (!value(o.board)) return "--board needs a board address (mmmm-iiiiiiii-vv-tt)";
      o.stick = true;
    } else if (arg == "--key-file") {
      if (!value(o.key_file)) return "--key-file needs a file";
    } else if (arg == "--keys" && o.command != "read") {
      if (!value(o.keys_file)) return "--keys needs a key list file";
    } else if (arg == "--template" && o.command == "batch") {
      if (!value(o.template_file)) return "--template needs a file";
    } else if (arg == "--result" && o.command == "batch") {
      if (!value(o.result_file)) return "--result needs a file";
    } else if (arg == "-h" || arg == "--help") {
      o.help = true;
      return "";
    } else if (arg == "--quiet" || arg == "-q") {
      o.quiet = true;
    } else if (arg == "--dry-run" && o.command == "apply") {
      o.dry_run = true;
    } else if (arg == "--timeout") {
      if (!number(600000, n)) return "--timeout needs milliseconds";
      o.timeout_ms = static_cast<int>(n);
    } else if (arg == "--poll-interval" && o.command == "batch") {
      if (!number(600000, n)) return "--poll-interval needs milliseconds";
      o.poll_interval_ms = static_cast<int>(n);
      o.waits_given = true;
    } else if (arg == "--wait" && o.command == "batch") {
      if (!number(864000, o.wait_s)) return "--wait needs seconds";
      o.waits_given = true;
    } else if (arg.rfind("--", 0) == 0 || !o.file.empty() || o.command == "read") {
      return "unexpected argument \"" + arg + "\" for " + o.command;
    } else {
      o.file = arg;
    }
  }
  if (o.stick && !o.port.empty()) return "--port and --stick exclude each other: one link at a time";
  if (o.stick && o.board.empty() && o.command != "batch")
    return "--stick needs --board mmmm-iiiiiiii-vv-tt, the board to talk to";
  if (!o.board.empty() && !normal_board_entry(o.board, o.board))
    return "--board \"" + o.board + "\" is not a board address (mmmm-iiiiiiii-vv-tt, e.g. 2ed2-21000001-01-0e)";
  if (o.stick && o.waits_given)
    return "--wait and --poll-interval are for a batch on the wired link: through the stick each board is asked in turn";
  if (!o.stick && o.port.empty()) return "--port is missing";
  if (o.command != "read" && o.file.empty()) return o.command + " needs a file";
  return "";
}

bool read_file(const std::string& path, std::string& text, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot be read: " + std::strerror(errno);
    return false;
  }
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return true;
}

// Over the air every row needs a board: its own, else `board` (--board). False with `error`
// naming the first row that has none.
bool boards_of_rows(const std::string& board, std::vector<PlanRow>& rows, std::string& error) {
  for (PlanRow& row : rows) {
    if (row.board.empty()) row.board = board;
    if (row.board.empty()) {
      error = "row " + std::to_string(row.row) + ": dongle " + row.dongle() +
              " has no board to be reached through: fill its \"board\" column or give --board";
      return false;
    }
  }
  return true;
}

// Service mode, as the window decides it: the access code at the first "@" of the
// configuration file.
bool service_mode_configured() {
  static char text[65536];
  if (!rdCfgFile(text, sizeof text)) return false;
  return service_code_at_first_at(text, settings::service_access_code());
}

std::string wall_time() {
  char text[32];
  const std::time_t now = std::time(nullptr);
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", std::localtime(&now));
  return text;
}

const char* status_text(FieldStatus s) {
  switch (s) {
    case FieldStatus::Same: return "same";
    case FieldStatus::Verified: return "written, verified";
    case FieldStatus::NotVerified: return "written, NOT verified";
    case FieldStatus::WouldWrite: return "would be written";
  }
  return "";
}

template <class Line>
int run_job(const Options& o, JobConfig config, Line& line) {
  DongleJob job(config);
  int would_change = 0;
  auto apply = [&](const JobActions& actions) {
    for (const JobAction& a : actions) {
      if (a.kind == JobAction::Kind::Send && !line.write(a.frame)) return false;
      if (a.kind == JobAction::Kind::Progress && !o.quiet) std::printf("%s\n", a.text.c_str());
      if (a.kind == JobAction::Kind::Step && o.command == "apply" && !o.dry_run && !o.quiet)
        std::printf("%s: %s\n", job.dongleId().c_str(), a.text.c_str());
      if (a.kind == JobAction::Kind::Field) {
        const FieldResult& f = a.field;
        would_change += f.status == FieldStatus::WouldWrite;
        if (f.status == FieldStatus::Same) {
          if (!o.quiet && !o.dry_run) std::printf("%s: %s (same)\n", f.name.c_str(), f.before.c_str());
        } else if (!o.quiet || o.dry_run) {
          std::printf("%s: %s -> %s (%s)\n", f.name.c_str(), f.before.c_str(),
                      (f.status == FieldStatus::NotVerified ? f.after : f.wanted).c_str(), status_text(f.status));
        }
      }
    }
    std::fflush(stdout);
    return true;
  };
  run_on_line(line, job, job.start(monotonic_ms()), apply);
  if (job.outcome() != JobOutcome::Done) {
    const std::string who = job.dongleId().empty() ? "" : "dongle " + job.dongleId() + ": ";
    std::fprintf(stderr, "kelvaro-cli: %s%s\n", who.c_str(), job.error().c_str());
    return job.outcome() == JobOutcome::Interrupted ? EXIT_INTERRUPTED : EXIT_FAILED;
  }
  if (o.command == "read") {
    // The document is the record of a read: a full disk or a closed pipe must not pass unseen.
    std::fputs(site_document_text(job.readValues()).c_str(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
      std::fprintf(stderr, "kelvaro-cli: the site document cannot be written to standard output: %s\n",
                   std::strerror(errno));
      return EXIT_FAILED;
    }
  }
  if (o.dry_run) std::printf("%d field(s) would change\n", would_change);
  return EXIT_ALL_VERIFIED;
}

template <class Line>
int run_batch(const Options& o, JobConfig job, Line& line, std::vector<PlanRow> rows) {
  std::string result_path = o.result_file;
  if (result_path.empty()) {
    const size_t dot = o.file.rfind(".csv");
    result_path = (dot == std::string::npos ? o.file : o.file.substr(0, dot)) + "-result.csv";
  }
  ResultRecord result;
  std::string error;
  if (!result.open(result_path, error)) return usage_error(error);
  if (!result.writeHeader(error)) {
    std::fprintf(stderr, "kelvaro-cli: %s\n", error.c_str());
    return EXIT_FAILED;
  }

  BatchConfig config;
  config.rows = std::move(rows);
  config.job = job;
  config.poll_interval_ms = o.poll_interval_ms;
  config.wait_ms = o.wait_s * 1000;
  DongleBatch batch(config);
  std::vector<RowResult> failed;
  bool recorded = true;
  auto show_row = [&](const BatchAction& a) {
    if (!o.quiet) std::printf("%s\n", a.text.c_str());
    if (!a.row.verified) failed.push_back(a.row);
    if (recorded && !result.add(a.row, wall_time(), error)) {
      recorded = false;
      std::fprintf(stderr, "kelvaro-cli: %s; the batch stops (row %d and the rows after it are not in the file)\n",
                   error.c_str(), a.row.row);
    }
  };
  auto apply = [&](const BatchActions& actions) {
    bool written = true;
    for (const BatchAction& a : actions) {
      if (a.kind == BatchAction::Kind::Send && !line.write(a.frame)) written = false;
      if (a.kind == BatchAction::Kind::Progress && !o.quiet) std::printf("%s\n", a.text.c_str());
      if (a.kind == BatchAction::Kind::RowDone) show_row(a);
    }
    // Go no further without a record.
    if (!recorded)
      for (const BatchAction& a : batch.stop(monotonic_ms(), "not done (the result file cannot be written)"))
        if (a.kind == BatchAction::Kind::RowDone) show_row(a);
    std::fflush(stdout);
    return written;
  };
  run_on_line(line, batch, batch.start(monotonic_ms()), apply);
  for (const RowResult& r : failed)
    std::fprintf(stderr, "kelvaro-cli: row %d dongle %s: %s\n", r.row, r.dongle.c_str(), r.result.c_str());
  if (!o.quiet)
    std::printf("%zu of %zu dongle(s) verified; results in %s\n", config.rows.size() - failed.size(), config.rows.size(),
              result_path.c_str());
  if (!recorded) return EXIT_FAILED;
  if (batch.interrupted()) return EXIT_INTERRUPTED;
  return failed.empty() ? EXIT_ALL_VERIFIED : EXIT_FAILED;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "survey") == 0) return run_survey_command(argc, argv, service_mode_configured());
  if (argc >= 2 && std::strcmp(argv[1], "key-check") == 0) return run_key_check_command(argc, argv);
  Options o;
  const std::string bad = parse_arguments(argc, argv, o);
  if (!bad.empty()) {
    std::fprintf(stderr, "kelvaro-cli: %s (see kelvaro-cli --help)\n", bad.c_str());
    return EXIT_USAGE;
  }
  if (o.help || o.version) {
    std::fputs(o.help ? USAGE : "kelvaro-cli " KELVARO_VERSION "\n", stdout);
    return EXIT_ALL_VERIFIED;
  }
  // Keys read from a file or from a dongle stay in memory from here on.
  if (!forbid_core_dumps()) std::fprintf(stderr, "kelvaro-cli: warning: core dumps could not be turned off\n");

  JobConfig job;
  job.reply_timeout_ms = o.timeout_ms;
  std::string error;
  if (!o.key_file.empty() && !read_key_file(o.key_file, job.key, error)) return usage_error(error);
  job.show_keys = !o.key_file.empty() || service_mode_configured();

  std::vector<PlanRow> rows;
  if (o.command == "apply" || !o.template_file.empty()) {
    const std::string& path = o.command == "apply" ? o.file : o.template_file;
    std::string text;
    if (!read_file(path, text, error)) return usage_error(error);
    if (!parse_site_document(text, job.wanted, error)) return usage_error(path + " " + error);
    job.apply = true;
    job.dry_run = o.dry_run;
  }
  if (o.command == "batch") {
    std::string text;
    if (!read_file(o.file, text, error)) return usage_error(error);
    if (!read_plan(text, job.wanted, rows, error)) return usage_error(o.file + " " + error);
    if (o.stick && !boards_of_rows(o.board, rows, error)) return usage_error(o.file + " " + error);
  }
  if (!o.keys_file.empty() && !use_key_list(o.keys_file, o.command == "batch", job.wanted, rows, error))
    return usage_error(error);

  if (o.stick) {
    catch_interrupts();
    StickLine stick;
    const bool batch = o.command == "batch";
    if (!stick.open(job.key, job.reply_timeout_ms, error) ||
        (!batch && !stick.select(o.board, job.reply_timeout_ms, error))) {
      std::fprintf(stderr, "kelvaro-cli: %s\n", error.c_str());
      return EXIT_FAILED;
    }
    job.over_the_air = true;
    return batch ? run_batch(o, job, stick, std::move(rows)) : run_job(o, job, stick);
  }
  SerialLine line;
  if (!line.open(o.port, error)) {
    std::fprintf(stderr, "kelvaro-cli: %s\n", error.c_str());
    return EXIT_FAILED;
  }
  catch_interrupts();
  return o.command == "batch" ? run_batch(o, job, line, std::move(rows)) : run_job(o, job, line);
}
