// The Login group on the Main tab: "Store Data", "Login" and "Remove" on the user store.
#include <string>
#include <utility>

#include "app/Kelvaro.h"
#include "platform/settings.h"
#include "codec/key_text.h"
#include "platform/config_edit.h"
#include "platform/config_file.h"
#include "codec/login_store.h"

namespace {

std::string text_of(FXTextField* field) { return field->getText().text(); }

// Brace-initialised, so the texts go to the members of DongleTexts in their declared order.
DongleTexts dongle_texts(const DongleTab& tab) {
  return {read_address_fields(tab),
          text_of(tab.options_field), text_of(tab.key_field)};
}

MeterTexts meter_texts(const MeterTab& tab) {
  return {read_address_fields(tab),
          text_of(tab.options_field),
          text_of(tab.install_state_field),
          text_of(tab.address_field),
          text_of(tab.t1_field),
          text_of(tab.t2_field),
          text_of(tab.iek_field),
          text_of(tab.key_field)};
}

// Right after a Login the Password field is empty (Login clears it): Store Data and Remove for
// that user then use the password of that Login.
std::string password_for(const Kelvaro& w, const std::string& user) {
  // Only when the field is empty, a user name is given and it is the one logged in; otherwise the
  // typed password, possibly empty, is used.
  const bool as_logged_in = w.password_field->getText().empty() && !user.empty() && user == w.logged_in_user;
  return as_logged_in ? w.logged_in_password : text_of(w.password_field);
}

void show_error(Kelvaro& w, const std::string& text) { w.showError(app_title, text.c_str()); }

// The installation's login-store key; empty after a message when it is missing or malformed.
std::string login_key_or_report(Kelvaro& w) {
  const std::string key = settings::login_key();
  // A missing key falls through to the return, which hands back that empty key, so the callers'
  // empty check covers both cases.
  if (key.empty()) {
    show_error(w, "No login-store key is installed.\nSet KELVARO_LOGINKEY, or put the key (32 hexadecimal digits) in "
                  "the file " + settings::config_dir() + "/loginkey.");
  } else if (!login_key_valid(key)) {
    show_error(w, "The installed login-store key is not 32 hexadecimal digits.");
    return {};
  }
  return key;
}

// Reads the configuration file for a command that only reads it; false after a message.
bool read_store(Kelvaro& w, std::string& text) {
  ConfigBytes file = read_config_bytes();
  if (file.status != ConfigBytes::Ok) {
    show_error(w, config_read_error_message(file.error));
    return false;
  }
  text = std::move(file.bytes);
  return true;
}

// The file's text for the "Users: NOT found" box, with the service access code hidden.
std::string shown_file_text(std::string text) {
  const std::string code = settings::service_access_code();
  if (code.empty()) return text;
  // Each match becomes as many stars and the search goes on after them. An empty code returns
  // earlier: an empty string matches at every position, and this loop would never move on.
  for (std::size_t at = text.find(code); at != std::string::npos; at = text.find(code, at + code.size()))
    text.replace(at, code.size(), code.size(), '*');
  return text;
}

// The file's lines as the box shows them: a CR before a line feed (a file saved by a Windows
// editor) would show as a box.
std::string without_carriage_returns(std::string text) {
  // The search restarts at the line feed that moved into the CR's place, e.g. "a\r\nb" becomes
  // "a\nb".
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
  return text;
}

std::string users_not_found(const std::string& text) {
  return "Users: NOT found\nFile:\n" + shown_file_text(without_carriage_returns(text));
}

const char kDamaged[] =
    "The stored record of this user is damaged (its length or layout is wrong).\nThe file was left unchanged.";

// A key the profile does not hold is shown as such rather than as what its filler decodes to.
void show_missing_key(Kelvaro& w, FXTextField* field, const std::string& record_digits, std::size_t key_offset,
                      const char* crc_marker, const std::string& loginkey) {
  // Only when stored_key_missing says so; otherwise the field keeps what was already shown.
  if (stored_key_missing(stored_key_digits(record_digits, key_offset), loginkey))
    w.showKey(field, no_stored_key_text(crc_marker), {});
}

}  // namespace

long Kelvaro::onCmdNewDataLogin(FXObject*, FXSelector, void*) {
  clearOutcome();
  const std::string key = login_key_or_report(*this);
  if (key.empty()) return 1;
  const DongleTexts dongle = dongle_texts(dongle_tab);
  // The dongle address must be complete before anything is built or written.
  if (!address_complete(dongle.address)) {
    show_error(*this, "Dongle Man.Id, Id no, Ver and Media must be keyed in!\n");
    return 1;
  }
  const std::string user = text_of(user_name_field);
  const std::string password = password_for(*this, user);
  if (user.find(';') != std::string::npos) {
    show_error(*this, "Chararter ; is illigal in User Name!");
    return 1;
  }
  // The password may be the last Login's, through password_for; its length must be exactly
  // kPasswordLength.
  if (user.empty() || password.size() != kPasswordLength) {
    show_error(*this, "Key in Username and Password\nPassword must be exactly 6 char long.");
    return 1;
  }
  if (user.size() > kMaxUserNameLength) {
    show_error(*this, "User Name too long: at most " + std::to_string(kMaxUserNameLength) + " characters.");
    return 1;
  }
  std::vector<std::string> meter_lines;
  // Only meter tabs with a complete address go into the record; the others are left out, not
  // stored empty.
  for (int slot = 0; slot < METER_SLOTS; ++slot) {
    const MeterTexts meter = meter_texts(meter_tabs[slot]);
    if (address_complete(meter.address)) meter_lines.push_back(meter_line_text(slot, meter, key));
  }
  // The record is built whole before the file is read, so the edit below only splices text.
  const std::string record =
      build_record(user, password_block_text(password, key), dongle_data_text(dongle, key), meter_lines);

  bool replaced = false;
  // The callback gets the file's text to change and returns the message to show; it returns the
  // empty message when the edit succeeded.
  const ConfigEdit edit = edit_config_file([&](std::string& text) -> std::string {
    // A file without the users marker gets one on a line of its own, so text is never empty when
    // back() is read.
    if (text.find(kUsersMarker) == std::string::npos) text += "\n" + std::string(kUsersMarker) + "\n";
    if (text.back() != '\n') text += '\n';  // a hand-edited file: records start on a line of their own
    const std::size_t start = find_record(text, user);
    // An existing record of this user is replaced only when the password matches it; the new
    // record then goes at the end of the file, not in the old one's place.
    if (start != std::string::npos) {
      StoredRecord old;
      if (!read_record(text, start, user, old)) return kDamaged;
      if (!password_matches(old.password_block, password, key)) return "Wrong password";
      text.erase(old.start, old.end - old.start);
      replaced = true;
    }
    text += record;
    return {};
  });
  // The message is shown before the write check, whatever the edit's outcome.
  if (!edit.message.empty()) show_error(*this, edit.message);
  if (!edit.written) return 1;
  if (replaced) {
    writeToRS232IN("User removed\n");
    showInfo(app_title, "USERNAME FOUND ; -OK");
    showOutcome("User " + user + ": profile stored, replacing the earlier one");
  } else {
    writeToRS232IN("New username\n");
    showOutcome("User " + user + ": new profile stored");
  }
  return 1;
}

long Kelvaro::onCmdSelLogin(FXObject*, FXSelector, void*) {
  clearOutcome();
  // Cleared first, so every failed Login below leaves nobody logged in.
  logged_in_user.clear();
  logged_in_password.clear();
  const std::string key = login_key_or_report(*this);
  std::string text;
  if (key.empty() || !read_store(*this, text)) return 1;
  // Without the marker the box shows the file's text, with CRs removed and the service access code
  // starred.
  if (text.find(kUsersMarker) == std::string::npos) {
    show_error(*this, users_not_found(text));
    return 1;
  }
  const std::string user = text_of(user_name_field);
  const std::string typed = text_of(password_field);
  // Cleared before the lookup, so each failure path below leaves the field empty too.
  password_field->setText(FXString::null);  // the password is never left on screen
  const std::size_t start = find_record(text, user);
  if (start == std::string::npos) {
    show_error(*this, "User not found.");
    return 1;
  }
  StoredRecord record;
  if (!read_record(text, start, user, record)) {
    show_error(*this, kDamaged);
    return 1;
  }
  if (!password_matches(record.password_block, typed, key)) {
    show_error(*this, "Password error.");
    return 1;
  }
  logged_in_user = user;
  // Kept for Store Data and Remove, which use it through password_for while the field stays empty.
  logged_in_password = typed.substr(0, kPasswordLength);
  const auto dongle = dongle_record(record.dongle_data, key);
  // The dongle record goes through handleBus as a reply would; the missing-key text is set after
  // it, so it is what the key field shows in the end.
  handleBus(dongle.data(), static_cast<int>(dongle.size()));
  show_missing_key(*this, dongle_tab.key_field, record.dongle_data, kDongleRecordKey, DONGLE_KEY_CRC_MARKER, key);
  for (const std::string& line : record.meter_lines) {
    const auto meter = meter_record(line, key);
    handleMeter(meter.data(), static_cast<int>(meter.size()), static_cast<int>(meter.size()));
    // The first byte of a meter record is its slot; a slot out of range was still passed to
    // handleMeter but gets no key check.
    if (meter[0] >= METER_SLOTS) continue;
    MeterTab& tab = meter_tabs[meter[0]];
    show_missing_key(*this, tab.iek_field, line, kMeterRecordIek, IEK_CRC_MARKER, key);
    show_missing_key(*this, tab.key_field, line, kMeterRecordKey, METER_KEY_CRC_MARKER, key);
  }
  showOutcome("Logged in as " + user + ": profile loaded");
  return 1;
}

long Kelvaro::onCmdRemoveLogin(FXObject*, FXSelector, void*) {
  clearOutcome();
  const std::string key = login_key_or_report(*this);
  if (key.empty()) return 1;
  const std::string user = text_of(user_name_field);
  const std::string password = password_for(*this, user);
  // Nothing is read or written before the user confirms.
  if (!askOkCancel(app_title, ("Remove the stored profile of user \"" + user +
                               "\" from this computer?\nPress OK to remove it.").c_str())) {
    writeToRS232IN("Remove user canceled\n");
    return 1;
  }
  const ConfigEdit edit = edit_config_file([&](std::string& text) -> std::string {
    // Every failure returns its message from the callback; on success the record's bytes are cut
    // from the text.
    if (text.find(kUsersMarker) == std::string::npos) return users_not_found(text);
    const std::size_t start = find_record(text, user);
    if (start == std::string::npos) return "User name not found";
    StoredRecord record;
    if (!read_record(text, start, user, record)) return kDamaged;
    if (!password_matches(record.password_block, password, key)) return "Wrong password";
    text.erase(record.start, record.end - record.start);
    return {};
  });
  if (!edit.message.empty()) show_error(*this, edit.message);
  if (!edit.written) return 1;
  // Removing the logged-in user also forgets that Login, so password_for no longer stands in for
  // the empty field.
  if (user == logged_in_user) {
    logged_in_user.clear();
    logged_in_password.clear();
  }
  writeToRS232IN("User removed\n");
  showOutcome("Removed the stored profile of user " + user);
  return 1;
}
