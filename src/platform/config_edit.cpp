/*
 * Runs one read-modify-write of the configuration file while holding ConfigFileLock. It reads the
 * stored bytes, lets the caller's change alter them, checks that the result would still read back,
 * and writes it whole. Every refusal or failure returns before the write, so the file stays as it
 * was.
 */
#include "platform/config_edit.h"

#include <cerrno>
#include <cstring>

#include "platform/settings.h"
#include "platform/config_file.h"
#include "platform/config_lock.h"

std::string config_read_error_message(const std::string& reader_error) { return "File error\nError msg:" + reader_error; }

ConfigEdit edit_config_file(const ConfigChange& change, WhenConfigMissing missing) {
  const ConfigFileLock lock;
  if (!lock.held()) return {false, lock.error()};
  ConfigBytes file = read_config_bytes();
  // A missing file goes on as empty bytes only when the caller asked for Create. An unreadable or
  // too-big file always stops here.
  const bool create = file.status == ConfigBytes::Missing && missing == WhenConfigMissing::Create;
  if (file.status != ConfigBytes::Ok && !create)
    return {false, config_read_error_message(file.error) + "Nothing was changed."};

  std::string refused = change(file.bytes);
  if (!refused.empty()) return {false, refused};
  const std::string path = settings::config_file_path();
  if (!config_text_reads_back(file.bytes))
    return {false, "Not saved: the configuration file " + path + " would grow beyond " +
                       std::to_string(kConfigBufferSize - 2) +
                       " characters and could no longer be read.\nNothing was changed. Remove users that are no "
                       "longer needed."};
  if (!write_config_bytes(file.bytes))
    return {false, "File error\nThe configuration file " + path + " could not be written: " +
                       std::strerror(errno) + "\nNothing was changed."};
  // The reader's message about the missing file comes first, so the user sees why the file was
  // created.
  if (create) return {true, config_read_error_message(file.error) + "Created " + path + "."};
  return {true, {}};
}
