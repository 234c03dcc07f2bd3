/*
 * Supplies facts about this computer and the current moment: host and user name, local time in ISO
 * 8601 form, a journal file name, and the making of a folder path.
 */
#include "platform/job_host.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

std::string now_text(const char* format) {
  const std::time_t now = std::time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  char text[64];
  std::strftime(text, sizeof text, format, &local);
  return text;
}

}  // namespace

std::string computer_name() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

std::string computer_user_name() {
  struct passwd entry {};
  struct passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found) return found->pw_name;
  const char* user = std::getenv("USER");
  // Falls back to $USER, then to the numeric user id, when the password database has no entry.
  return user ? user : std::to_string(getuid());
}

std::string local_time_text() {
  std::string text = now_text("%Y-%m-%dT%H:%M:%S%z");  // +0100: ISO 8601 writes +01:00
  // Inserting before the last two characters splits the offset's hours from its minutes: +0530
  // becomes +05:30.
  if (text.size() > 2) text.insert(text.size() - 2, ":");
  return text;
}

std::string local_date_text() { return now_text("%Y-%m-%d"); }

std::string new_journal_name() {
  return "job-" + now_text("%Y%m%d-%H%M%S") + "-" + std::to_string(getpid()) + ".journal";
}

bool make_folders(const std::string& folder, std::string& error) {
  // Makes each prefix that ends before a '/' and then the whole path, so "/a/b" tries "/a" and
  // then "/a/b". An existing one is passed over, and the final stat checks that the last is a
  // folder.
  for (size_t at = 1; at <= folder.size(); ++at) {
    if (at < folder.size() && folder[at] != '/') continue;
    const std::string part = folder.substr(0, at);
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
      error = "the folder " + part + " cannot be made: " + std::strerror(errno);
      return false;
    }
  }
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    error = folder + " is not a folder";
    return false;
  }
  return true;
}
