// kelvaro-cli: reads and writes the settings of dongles on the wired link (or through the
// USB radio stick), for scripts and for batches of dongles.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>

#include "build_settings.h"
#include "platform/interrupts.h"
#include "cli/document_file.h"
#include "cli/exit_codes.h"
#include "cli/frame_trace.h"
#include "cli/key_file.h"
#include "cli/local_time.h"
#include "cli/resumed_run.h"
#include "platform/private_file.h"
#include "platform/settings.h"
#include "cli/plan_csv.h"
#include "cli/report_option.h"
#include "cli/result_record.h"
#include "cli/serial_line.h"
#include "cli/site_document.h"
#include "cli/stick_line.h"
#include "cli/key_check_command.h"
#include "cli/key_list_file.h"
#include "cli/survey_command.h"
#include "session/dongle_batch.h"
#include "codec/board_address.h"
#include "platform/com_names.h"
#include "platform/com_search.h"
#include "platform/config_file.h"
#include "platform/written_file.h"
#include "session/wait_texts.h"

namespace {


// Printed only for help; errors print a one-line reason that points here instead.
const char* const USAGE =
    "usage: kelvaro-cli read LINK [--key-file F] [--timeout MS] [--output site.json]\n"
    "       kelvaro-cli apply site.json LINK [--key-file F] [--dry-run] [--verbose] [--timeout MS]\n"
    "       kelvaro-cli batch plan.csv --port COMn|PATH [--template site.json] [--key-file F]\n"
    "                   [--result result.csv] [--resume result.csv] [--wait S] [--poll-interval MS]\n"
    "                   [--timeout MS]\n"
    "       kelvaro-cli batch plan.csv --stick [--board mmmm-iiiiiiii-vv-tt] [--template site.json]\n"
    "                   [--key-file F] [--result result.csv] [--resume result.csv] [--timeout MS]\n"
    "       kelvaro-cli report site.journal [--report site.html]\n"
    "       kelvaro-cli ports\n"
    "       kelvaro-cli -h|--help | -V|--version\n"
    "LINK is --port COMn|PATH (the wired link) or --stick --board mmmm-iiiiiiii-vv-tt (the USB\n"
    "radio stick and the board in radio range it relays to). A batch through the stick reaches\n"
    "each dongle through the board of its row (the plan's \"board\" column), else --board's.\n"
    "A result file that holds rows is kept: a new run goes to a new file beside it. --resume skips\n"
    "the dongles a result file has verified. --trace FILE writes every frame with its time.\n"
    "apply, batch and survey take --report site.html [--site NAME]: a record of the job as it\n"
    "happens (site.journal) and at the end the site report (site.html, site.json); report makes\n"
    "it again from a record that a crash or a kill left.\n"
    "Every command takes --quiet (errors only) and -h/--help. See kelvaro-cli(1).\n"
    "Environment: KELVARO_PORTS_DIR (the COMn links), KELVARO_LOCK_DIR (serial lock files),\n"
    "KELVARO_STICK (sim:SOCKET for kelvaro-sim's stick), KELVARO_DATA_DIR (configuration folder).\n"
    "Exit codes: 0 all done and verified, 1 something failed (listed), 2 usage or input error,\n"
    "            130 interrupted (Ctrl-C, SIGTERM or SIGHUP; what was written is listed).\n"
    "Reception and meter keys:\n"
    "       kelvaro-cli survey LINK [--duration 10m] [--interval 10] [--csv FILE] [--keys FILE]\n"
    "       kelvaro-cli key-check --keys FILE TELEGRAM_HEX... | --telegrams FILE\n"
    "apply and batch take --keys FILE: the key list that came with the meters gives the key of a\n"
    "meter slot that names a meter but no key.\n";

// Defaults: a 2000 ms reply timeout, a 400 ms poll interval and a 300 s wait. `waits_given` exists
// so a stick batch can reject the wired-only waiting options.
struct Options {
  std::string command, file, port, board, key_file, template_file, result_file, resume_file, trace_file, output_file,
      report_file, site;
  std::string command_line;  // for the report
  bool stick = false;
  bool verbose = false;
  bool waits_given = false;  // --wait or --poll-interval: how a wired batch waits for dongles
  bool dry_run = false;
  bool quiet = false;
  bool help = false, version = false;
  std::string keys_file;  // --keys: the key list that came with the meters
  int timeout_ms = 2000;
  int poll_interval_ms = 400;
  long long wait_s = 300;
};

// Prints the reason and yields exit code 2, so callers can return it directly.
int usage_error(const std::string& text) {
  std::fprintf(stderr, "kelvaro-cli: %s\n", text.c_str());
  return CLI_EXIT_USAGE;
}

// Only a whole, positive decimal up to `max` passes: "0", "12ms" and an overflowing
// "99999999999999999999" all fail. errno is cleared first because strtoll sets it only on range
// errors.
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
  // argv[0] is replaced by the fixed program name, so the record reads "kelvaro-cli apply
  // site.json --port COM3" however the program was started.
  for (int i = 0; i < argc; ++i) o.command_line += (i ? " " : "") + std::string(i ? argv[i] : "kelvaro-cli");
  o.help = o.command == "-h" || o.command == "--help" || o.command == "help";
  o.version = o.command == "--version" || o.command == "-V";
  // help, version and ports take nothing more: "kelvaro-cli ports -q" fails with "unexpected
  // argument \"-q\"".
  if (o.help || o.version || o.command == "ports")
    return argc == 2 ? "" : "unexpected argument \"" + std::string(argv[2]) + "\"";
  if (o.command != "read" && o.command != "apply" && o.command != "batch" && o.command != "report")
    return "unknown command \"" + o.command + "\"";
  // Options valid only for some commands sit in guarded branches. For another command they fall
  // through to the "unexpected argument" branch, e.g. --template with apply.
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    // Consumes the next argument as the option's value; false when the option is last.
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    // Advances past the value only when one exists, then requires it to be a number in 1..max.
    auto number = [&](long long max, long long& into) { return i + 1 < argc && number_argument(argv[++i], max, into); };
    long long n = 0;
    if (arg == "--port") {
      if (!value(o.port)) return "--port needs a port";
    } else if (arg == "--stick") {
      o.stick = true;
    } else if (arg == "--board") {
      if (!value(o.board)) return "--board needs a board address (mmmm-iiiiiiii-vv-tt)";
      // --board implies the stick, so "--board X --port COM3" is refused below as two links.
      o.stick = true;
    } else if (arg == "--key-file") {
      if (!value(o.key_file)) return "--key-file needs a file";
    } else if (arg == "--keys" && o.command != "read") {
      if (!value(o.keys_file)) return "--keys needs a key list file";
    } else if (arg == "--template" && o.command == "batch") {
      if (!value(o.template_file)) return "--template needs a file";
    } else if (arg == "--result" && o.command == "batch") {
      if (!value(o.result_file)) return "--result needs a file";
    } else if (arg == "--resume" && o.command == "batch") {
      if (!value(o.resume_file)) return "--resume needs the result file of an earlier run";
    } else if (arg == "--output" && o.command == "read") {
      if (!value(o.output_file)) return "--output needs a file";
    } else if (arg == "--trace") {
      if (!value(o.trace_file)) return "--trace needs a file";
    } else if (arg == "--verbose" || arg == "-v") {
      o.verbose = true;
    } else if (arg == "--report" && o.command != "read") {
      if (!value(o.report_file)) return "--report needs a file";
    } else if (arg == "--site" && (o.command == "apply" || o.command == "batch")) {
      if (!value(o.site)) return "--site needs the site's name";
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
  // report is settled before the link checks, so it alone needs no --port or --stick.
  if (o.command == "report") {
    if (o.stick || !o.port.empty()) return "report makes the report from a record: it takes no link";
    return o.file.empty() ? "report needs the record (a .journal file)" : "";
  }
  if (!o.site.empty() && o.report_file.empty()) return "--site names the site of a --report";
  if (o.stick && !o.port.empty()) return "--port and --stick exclude each other: one link at a time";
  // A stick batch may omit --board, because each plan row may name its own board (see
  // boards_of_rows).
  if (o.stick && o.board.empty() && o.command != "batch")
    return "--stick needs --board mmmm-iiiiiiii-vv-tt, the board to talk to";
  // normal_board_entry writes the normalized address back into o.board, so later code sees only
  // the normal form.
  if (!o.board.empty() && !normal_board_entry(o.board, o.board))
    return "--board \"" + o.board + "\" is not a board address (mmmm-iiiiiiii-vv-tt, e.g. 2ed2-21000001-01-0e)";
  if (o.stick && o.waits_given)
    return "--wait and --poll-interval are for a batch on the wired link: through the stick each board is asked in turn";
  // Reached only without --stick, so any link-less apply, batch or read fails here.
  if (!o.stick && o.port.empty()) return "--port is missing";
  if (o.command != "read" && o.file.empty()) return o.command + " needs a file";
  return "";
}

// Read in binary so the text reaches the parsers byte for byte, line endings included.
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
  // The row's own board takes precedence; --board only fills the empty ones. The first row still
  // empty stops the whole plan before any dongle is reached.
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
  // A static 64 KiB buffer keeps the configuration text off the stack; a file that cannot be read
  // means no service mode.
  static char text[65536];
  if (!rdCfgFile(text, sizeof text)) return false;
  return service_code_at_first_at(text, settings::service_access_code());
}

// Gives the status shown after each field, e.g. "(written, NOT verified)".
const char* status_text(FieldStatus s) {
  switch (s) {
    case FieldStatus::Same: return "same";
    case FieldStatus::Verified: return "written, verified";
    case FieldStatus::NotVerified: return "written, NOT verified";
    case FieldStatus::WouldWrite: return "would be written";
  }
  return "";
}

// count_text(1, "field") gives "1 field", and count_text(3, "field") gives "3 fields".
std::string count_text(int n, const char* what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

// What to check when a dongle did not answer, as the window's trace says it.
std::string timeout_advice(const Options& o, const JobConfig& job) {
  // The key hint is added only on the wired link and only when a key file gave a key.
  return std::string(o.stick ? STICK_TIMEOUT_ADVICE : WIRED_TIMEOUT_ADVICE) +
         (job.key.empty() || o.stick ? "" : " A dongle ignores a command under a key that is not its own: check the key file.");
}

// The rows not verified, on standard error: each that failed, and the rows not done (all with
// one cause) on one line.
void report_failed_rows(const std::vector<RowResult>& failed) {
  // std::map orders the causes by their text, so the grouped lines come out sorted by cause, with
  // rows in arrival order within each, e.g. "not done (x): row 3 dongle A, row 5 dongle B".
  std::map<std::string, std::string> not_done;  // by cause: the rows
  for (const RowResult& r : failed) {
    // Only results starting with "not done" are grouped; every other failure gets its own line at
    // once.
    if (r.result.rfind("not done", 0) != 0) {
      std::fprintf(stderr, "kelvaro-cli: row %d dongle %s: %s\n", r.row, r.dongle.c_str(), r.result.c_str());
      continue;
    }
    std::string& rows = not_done[r.result];
    rows += (rows.empty() ? "row " : ", row ") + std::to_string(r.row) + " dongle " + r.dongle;
  }
  for (const auto& [cause, rows] : not_done) std::fprintf(stderr, "kelvaro-cli: %s: %s\n", cause.c_str(), rows.c_str());
}

// The document of a read, to --output FILE or to standard output.
int write_document(const Options& o, const SiteValues& values) {
  const std::string text = site_document_text(values);
  // When keys are in clear, write_document_file is told so, and the warning below covers standard
  // output.
  const bool clear_keys = holds_key_in_clear(values);
  std::string error;
  if (!o.output_file.empty()) {
    if (write_document_file(o.output_file, text, clear_keys, error)) return CLI_EXIT_DONE;
    std::fprintf(stderr, "kelvaro-cli: %s\n", error.c_str());
    return CLI_EXIT_FAILED;
  }
  // Warns, but still writes, when standard output is a file others may read; this is not checked
  // with --output, which goes through write_document_file.
  if (clear_keys && others_may_read(fileno(stdout)))
    std::fprintf(stderr, "kelvaro-cli: warning: the document holds keys in clear and goes to a file that others may "
                         "read: make it private (chmod 600 FILE), or write it with --output FILE (mode 0600)\n");
  // The document is the record of a read: a full disk or a closed pipe must not pass unseen.
  std::fputs(text.c_str(), stdout);
  // fputs can buffer silently, so only the flush and the stream's error flag reveal a failed
  // write; errno then holds the cause from that write.
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return CLI_EXIT_DONE;
  std::fprintf(stderr, "kelvaro-cli: the site document cannot be written to standard output: %s\n", std::strerror(errno));
  return CLI_EXIT_FAILED;
}

// Runs one DongleJob on a wired or stick line: the report record is started before the job, every
// batch of actions from run_on_line goes through `apply`, and the outcome then picks the exit
// code. Line must provide write(frame).
template <class Line>
int run_job(const Options& o, JobConfig config, Line& line, FrameTrace& trace) {
  DongleJob job(config);
  ReportOption report;
  std::string error;
  if (!report.start(o.report_file, o.site, o.command_line, error)) return usage_error(error);
  int would_change = 0, verified = 0, same = 0, not_verified = 0;
  // A record that cannot be written does not stop a dongle half written: the job goes on.
  bool recorded = true;
  // Each action is recorded before it is carried out; a Send that cannot be written returns false
  // at once, skipping the rest of this batch and the flush.
  auto apply = [&](const JobActions& actions) {
    for (const JobAction& a : actions) {
      if (recorded && !report.take(a)) {
        recorded = false;
        std::fprintf(stderr, "kelvaro-cli: %s\n", report.error().c_str());
      }
      if (a.kind == JobAction::Kind::Send) {
        trace.sent(a.frame, a.key_positions);
        if (!line.write(a.frame)) return false;
      }
      if (a.kind == JobAction::Kind::Progress && !o.quiet) std::printf("%s\n", a.text.c_str());
      if (a.kind == JobAction::Kind::Step && o.command == "apply" && !o.dry_run && !o.quiet)
        std::printf("%s: %s\n", job.dongleId().c_str(), a.text.c_str());
      if (a.kind == JobAction::Kind::Field) {
        const FieldResult& f = a.field;
        // Each status comparison adds 0 or 1, so each field counts in exactly one counter.
        would_change += f.status == FieldStatus::WouldWrite;
        verified += f.status == FieldStatus::Verified;
        same += f.status == FieldStatus::Same;
        not_verified += f.status == FieldStatus::NotVerified;
        // Unchanged fields show only with --verbose outside a dry run. Changes show unless
        // --quiet, and always in a dry run. A not-verified field shows the value read back instead
        // of the wanted one.
        if (f.status == FieldStatus::Same) {
          if (o.verbose && !o.quiet && !o.dry_run) std::printf("%s: %s (same)\n", f.name.c_str(), f.before.c_str());
        } else if (!o.quiet || o.dry_run) {
          std::printf("%s: %s -> %s (%s)\n", f.name.c_str(), f.before.c_str(),
                      (f.status == FieldStatus::NotVerified ? f.after : f.wanted).c_str(), status_text(f.status));
        }
      }
    }
    std::fflush(stdout);
    return true;
  };
  run_on_line(line, job, job.start(monotonic_ms()), apply, trace);
  if (!trace.error().empty()) std::fprintf(stderr, "kelvaro-cli: %s\n", trace.error().c_str());
  if (o.command == "apply" && !o.dry_run && !o.quiet) {
    // Example: nothing written and 12 fields equal gives "no field to change, 12 the same". 3
    // verified and 1 not gives "3 fields written and verified, 9 the same, 1 written but NOT
    // verified".
    if (verified + not_verified == 0) {
      std::printf("no field to change, %d the same\n", same);
    } else {
      std::printf("%s written and verified, %d the same%s\n", count_text(verified, "field").c_str(), same,
                  not_verified ? (", " + std::to_string(not_verified) + " written but NOT verified").c_str() : "");
    }
  }
  // The text that closes the record: the job's error, the dry-run note, or "done".
  const std::string result = job.outcome() != JobOutcome::Done ? job.error() : o.dry_run ? "dry run: nothing written" : "done";
  // finish runs even after a failed job so the record is closed; `reported` is false if finish or
  // any earlier take failed.
  const bool reported = report.finish(result, o.quiet) && recorded;
  if (job.outcome() != JobOutcome::Done) {
    const std::string who = job.dongleId().empty() ? "" : "dongle " + job.dongleId() + ": ";
    std::fprintf(stderr, "kelvaro-cli: %s%s\n", who.c_str(), job.error().c_str());
    if (job.outcome() == JobOutcome::NoAnswer) std::fprintf(stderr, "kelvaro-cli: %s\n", timeout_advice(o, config).c_str());
    // An interrupted job exits with 130; every other failure exits with 1.
    return job.outcome() == JobOutcome::Interrupted ? CLI_EXIT_INTERRUPTED : CLI_EXIT_FAILED;
  }
  // A successful job whose record could not be written still fails, and a read then writes no
  // document.
  if (!reported) return CLI_EXIT_FAILED;
  if (o.command == "read") return write_document(o, job.readValues());
  if (o.dry_run) std::printf("%d field(s) would change\n", would_change);
  return CLI_EXIT_DONE;
}

// The rows an earlier run verified (--resume), by dongle; false with `error`.
bool read_resumed(const Options& o, std::map<std::string, std::vector<std::string>>& verified, std::string& error) {
  // Without --resume the map stays empty and nothing is skipped.
  if (o.resume_file.empty()) return true;
  std::string text;
  if (!read_file(o.resume_file, text, error)) return false;
  if (read_verified_rows(text, o.resume_file, verified, error)) return true;
  // The file name goes in front of read_verified_rows' message.
  error = o.resume_file + " " + error;
  return false;
}

// Runs a plan. Rows carried from --resume are written first, then a DongleBatch works through the
// plan with each finished row appended to the result file. A result file or journal that can no
// longer be written stops the remaining rows. Line must provide write(frame).
template <class Line>
int run_batch(const Options& o, JobConfig job, Line& line, FrameTrace& trace, std::vector<PlanRow> rows,
              const std::vector<CarriedRow>& carried, const std::string& port) {
  std::string result_path = o.result_file;
  if (result_path.empty()) {
    // rfind takes the last ".csv": "plan.csv" and "plan" both give "plan-result.csv", and
    // "a.csv.x" gives "a-result.csv".
    const size_t dot = o.file.rfind(".csv");
    result_path = (dot == std::string::npos ? o.file : o.file.substr(0, dot)) + "-result.csv";
  }
  ResultRecord result(port, "kelvaro-cli " KELVARO_VERSION);
  ReportOption report;
  std::string error, note;
  // Both the result file and the report must start before any dongle is touched; either failing is
  // an input error, exit 2.
  if (!result.open(result_path, note, error) || !report.start(o.report_file, o.site, o.command_line, error))
    return usage_error(error);
  if (!note.empty()) std::fprintf(stderr, "kelvaro-cli: %s\n", note.c_str());
  if (!result.writeHeader(error)) {
    std::fprintf(stderr, "kelvaro-cli: %s\n", error.c_str());
    return CLI_EXIT_FAILED;
  }
  // Counted before `rows` is moved into the batch config below.
  const size_t planned = rows.size();
  bool recorded = true;
  // After a row's write (`written`: false when it failed, or when an earlier one did): whatever
  // cannot reach the file reaches standard error, --quiet or not.
  auto record = [&](bool written, int row, const std::string& dongle, const std::string& outcome) {
    if (recorded && !written) {
      recorded = false;
      std::fprintf(stderr, "kelvaro-cli: %s; the batch stops (row %d and the rows after it are not in the file)\n",
                   error.c_str(), row);
    }
    if (!recorded) std::fprintf(stderr, "kelvaro-cli: not in %s: row %d dongle %s: %s\n", result.path().c_str(), row,
                                dongle.c_str(), outcome.c_str());
  };
  bool journaled = true;  // the job's record for --report takes every step
  auto journal = [&](const BatchAction& a) {
    if (journaled && !report.take(a)) {
      journaled = false;
      std::fprintf(stderr, "kelvaro-cli: %s; the batch stops\n", report.error().c_str());
    }
  };
  // Carried rows go into the new result file first, in plan order, through the same record path as
  // fresh rows.
  for (const CarriedRow& c : carried) {
    if (!o.quiet) std::printf("%s\n", carried_text(c).c_str());
    record(recorded && result.carry(c.cells, error), c.row.row, c.row.dongle(), "verified in an earlier run");
  }

  std::vector<RowResult> failed;
  bool interrupted = false, no_answer = false;
  // The batch runs only if some plan row was not carried and the result file still takes rows:
  // with all 5 of 5 rows carried, no dongle is contacted.
  if (carried.size() < rows.size() && recorded) {
    BatchConfig config;
    config.rows = std::move(rows);
    config.job = job;
    config.poll_interval_ms = o.poll_interval_ms;
    // Seconds to milliseconds in long long: the 864000 s maximum gives 864000000 ms.
    config.wait_ms = o.wait_s * 1000;
    DongleBatch batch(config);
    // Every unverified row is kept for the closing summary. The timeout advice prints once, at the
    // first "no answer", and each row is stamped with local time in the result file.
    auto show_row = [&](const BatchAction& a) {
      // Rows not done are listed together at the end.
      if (!o.quiet && a.row.result.rfind("not done", 0) != 0) std::printf("%s\n", a.text.c_str());
      if (!a.row.verified) failed.push_back(a.row);
      if (!no_answer && a.row.result.rfind("no answer", 0) == 0 && !o.quiet) {
        no_answer = true;
        std::printf("%s\n", timeout_advice(o, job).c_str());
      }
      record(recorded && result.add(a.row, local_time_text(std::time(nullptr)), error), a.row.row, a.row.dongle,
             a.row.result);
    };
    // Every action is journaled before it is handled. Unlike run_job, a failed write does not stop
    // the loop: the remaining frames are still sent, and false is returned at the end.
    auto apply = [&](const BatchActions& actions) {
      bool written = true;
      for (const BatchAction& a : actions) {
        journal(a);
        if (a.kind == BatchAction::Kind::Send) {
          trace.sent(a.frame, a.key_positions);
          if (!line.write(a.frame)) written = false;
        }
        if (a.kind == BatchAction::Kind::Progress && !o.quiet) std::printf("%s\n", a.text.c_str());
        if (a.kind == BatchAction::Kind::RowDone) show_row(a);
      }
      // Go no further without a record.
      if (!recorded || !journaled)
        for (const BatchAction& a : batch.stop(monotonic_ms(), !recorded ? "not done (the result file cannot be written)"
                                                                         : "not done (the job's record cannot be written)"))
          if (a.kind == BatchAction::Kind::RowDone) {
            show_row(a);
            journal(a);
          }
      std::fflush(stdout);
      return written;
    };
    run_on_line(line, batch, batch.start(monotonic_ms()), apply, trace);
    interrupted = batch.interrupted();
  }
  if (!trace.error().empty()) std::fprintf(stderr, "kelvaro-cli: %s\n", trace.error().c_str());
  // Carried rows count as verified. Example: 10 planned and 3 failed give "7 of 10 dongle(s)
  // verified".
  const std::string verified_text =
      std::to_string(planned - failed.size()) + " of " + std::to_string(planned) + " dongle(s) verified";
  // A failure to close the record counts like a failed journal step, so the exit code becomes 1.
  if (!report.finish(verified_text + (interrupted ? " (interrupted)" : ""), o.quiet)) journaled = false;
  report_failed_rows(failed);
  if (!o.quiet)
    std::printf("%s; results in %s%s\n", verified_text.c_str(), result.path().c_str(),
                failed.empty() ? "" : (" (--resume " + result.path() + " does the others)").c_str());
  // A missing record outranks an interruption, which outranks failed rows: a broken result file
  // gives 1 even after Ctrl-C.
  if (!recorded || !journaled) return CLI_EXIT_FAILED;
  if (interrupted) return CLI_EXIT_INTERRUPTED;
  return failed.empty() ? CLI_EXIT_DONE : CLI_EXIT_FAILED;
}

// Lists each present port with its device, description and an "[in use]" mark; finding none exits
// with 1.
int list_ports() {
  const std::vector<PresentPort> ports = present_com_ports(settings::ports_dir());
  for (const PresentPort& p : ports)
    std::printf("%s  %s%s%s%s\n", com_port_name(p.item).c_str(), p.device.c_str(), p.description.empty() ? "" : "  ",
                p.description.c_str(), p.busy ? "  [in use]" : "");
  if (ports.empty()) std::fprintf(stderr, "kelvaro-cli: no COM port found: plug in the serial adapter\n");
  return ports.empty() ? CLI_EXIT_FAILED : CLI_EXIT_DONE;
}

}  // namespace

// survey and key-check parse their own arguments, so they are dispatched before parse_arguments;
// survey also gets the service-mode setting.
int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "survey") == 0) return run_survey_command(argc, argv, service_mode_configured());
  if (argc >= 2 && std::strcmp(argv[1], "key-check") == 0) return run_key_check_command(argc, argv);
  Options o;
  const std::string bad = parse_arguments(argc, argv, o);
  if (!bad.empty()) {
    std::fprintf(stderr, "kelvaro-cli: %s (see kelvaro-cli --help)\n", bad.c_str());
    return CLI_EXIT_USAGE;
  }
  if (o.help || o.version) {
    std::fputs(o.help ? USAGE : "kelvaro-cli " KELVARO_VERSION "\n", stdout);
    return CLI_EXIT_DONE;
  }
  if (o.command == "ports") return list_ports();
  if (o.command == "report") return report_from_journal(o.file, o.report_file, o.quiet) ? CLI_EXIT_DONE : CLI_EXIT_FAILED;
  // Keys read from a file or from a dongle stay in memory from here on.
  if (!forbid_core_dumps()) std::fprintf(stderr, "kelvaro-cli: warning: core dumps could not be turned off\n");

  JobConfig job;
  job.reply_timeout_ms = o.timeout_ms;
  std::string error;
  // The key is read only after core dumps are turned off, and a bad key file is an input error,
  // exit 2.
  if (!o.key_file.empty() && !read_key_file(o.key_file, job.key, error)) return usage_error(error);
  // Keys may be shown when a key file was given or service mode is configured; this also decides
  // what the trace writes of key bytes.
  job.show_keys = !o.key_file.empty() || service_mode_configured();

  std::vector<PlanRow> rows;
  // apply parses its own file as the site document, while a batch with --template parses the
  // template into job.wanted before read_plan uses it.
  if (o.command == "apply" || !o.template_file.empty()) {
    const std::string& path = o.command == "apply" ? o.file : o.template_file;
    std::string text;
    if (!read_file(path, text, error)) return usage_error(error);
    if (!parse_site_document(text, job.wanted, error)) return usage_error(path + " " + error);
    job.apply = true;
    job.dry_run = o.dry_run;
  }
  std::vector<CarriedRow> carried;
  if (o.command == "batch") {
    std::string text;
    if (!read_file(o.file, text, error)) return usage_error(error);
    if (!read_plan(text, job.wanted, rows, error)) return usage_error(o.file + " " + error);
    // Boards are filled from --board only over the air, before resumed rows are matched.
    if (o.stick && !boards_of_rows(o.board, rows, error)) return usage_error(o.file + " " + error);
    std::map<std::string, std::vector<std::string>> verified;
    if (!read_resumed(o, verified, error)) return usage_error(error);
    carried = take_verified(rows, verified);
  }
  // The key list comes after the site document and the plan, so it fills the slots both of them
  // define.
  if (!o.keys_file.empty() && !use_key_list(o.keys_file, o.command == "batch", job.wanted, rows, error))
    return usage_error(error);
  FrameTrace trace;
  // The trace opens before the line so the stick's own traffic can be traced from the start.
  if (!o.trace_file.empty() && !trace.open(o.trace_file, job.show_keys, error)) return usage_error(error);

  // A stick batch skips select because each row names its board; the stick's name is what the
  // result file records as the port.
  if (o.stick) {
    catch_interrupts();
    StickLine stick;
    stick.traceTo(trace);
    const bool batch = o.command == "batch";
    if (!stick.open(job.key, job.reply_timeout_ms, error) ||
        (!batch && !stick.select(o.board, job.reply_timeout_ms, error))) {
      std::fprintf(stderr, "kelvaro-cli: %s\n", error.c_str());
      return CLI_EXIT_FAILED;
    }
    job.over_the_air = true;
    return batch ? run_batch(o, job, stick, trace, std::move(rows), carried, stick.name())
                 : run_job(o, job, stick, trace);
  }
  SerialLine line;
  if (!line.open(o.port, error)) {
    std::fprintf(stderr, "kelvaro-cli: %s\n", error.c_str());
    // A path that is not a serial device is an input error (2); other open failures exit with 1.
    return line.notSerial() ? CLI_EXIT_USAGE : CLI_EXIT_FAILED;
  }
  // On the wired link interrupts are caught only once the port is open, whereas the stick catches
  // them before opening.
  catch_interrupts();
  return o.command == "batch" ? run_batch(o, job, line, trace, std::move(rows), carried, line.description())
                              : run_job(o, job, line, trace);
}
