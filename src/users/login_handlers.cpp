// The Login group on the Main tab: "Store Data", "Login" and "Remove" on the user store.
#include <cerrno>
#include <cstring>
#include <string>

#include "app/Kelvaro.h"
#include "app/settings.h"
#include "users/config_file.h"
#include "users/login_store.h"

namespace {

std::string text_of(FXTextField* field) { return field->getText().text(); }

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

void show_error(Kelvaro& w, const std::string& text) { w.showError(app_title, text.c_str()); }

// Writes the store back; false, after telling the user, when the file could not be written
// (it then holds what it held before).
bool write_store(Kelvaro& w, const std::string& text) {
  if (wrCfgFile(text.c_str())) return true;
  const char* reason = std::strerror(errno);
  show_error(w, std::string("File error\nThe configuration file could not be written: ") + reason +
                    "\nNothing was changed.");
  return false;
}

// Reads the login-store key and the configuration file; false after a message.
bool open_store(Kelvaro& w, std::string& key, std::string& text) {
  key = settings::login_key();
  if (key.empty()) {
    show_error(w, "No login-store key is installed.\nSet KELVARO_LOGINKEY, or put the key in the file \"loginkey\" "
                  "beside Kelvaro.ini.");
    return false;
  }
  if (!login_key_valid(key)) {
    show_error(w, "The installed login-store key is not 32 hexadecimal digits.");
    return false;
  }
  if (!rdCfgFile(w.config_text, sizeof w.config_text)) {
    show_error(w, std::string("File error\nError msg:") + w.config_text);
    return false;
  }
  text = w.config_text;
  return true;
}

// The file's text for the "Users: NOT found" box, with the service access code hidden.
std::string shown_file_text(std::string text) {
  const std::string code = settings::service_access_code();
  if (code.empty()) return text;
  for (std::size_t at = text.find(code); at != std::string::npos; at = text.find(code, at + code.size()))
    text.replace(at, code.size(), code.size(), '*');
  return text;
}

bool has_users_marker(Kelvaro& w, const std::string& text) {
  if (text.find(kUsersMarker) != std::string::npos) return true;
  show_error(w, "Users: NOT found\nFile:\n" + shown_file_text(text));
  return false;
}

void show_damaged(Kelvaro& w) {
  show_error(w, "The stored record of this user is damaged (its length or layout is wrong).\n"
                "The file was left unchanged.");
}

bool read_or_report(Kelvaro& w, const std::string& text, std::size_t start, const std::string& user,
                    StoredRecord& record) {
  if (read_record(text, start, user, record)) return true;
  show_damaged(w);
  return false;
}

}  // namespace

long Kelvaro::onCmdNewDataLogin(FXObject*, FXSelector, void*) {
  std::string key, text;
  if (!open_store(*this, key, text)) return 1;
  const DongleTexts dongle = dongle_texts(dongle_tab);
  if (!address_complete(dongle.address)) {
    show_error(*this, "Dongle Man.Id, Id no, Ver and Media must be keyed in!\n");
    return 1;
  }
  const std::string user = text_of(user_name_field);
  const std::string password = text_of(password_field);
  if (user.find(';') != std::string::npos) {
    show_error(*this, "Chararter ; is illigal in User Name!");
    return 1;
  }
  if (user.empty() || password.size() != kPasswordLength) {
    show_error(*this, "Key in Username and Password\nPassword must be exactly 6 char long.");
    return 1;
  }
  if (user.size() > kMaxUserNameLength) {
    show_error(*this, "User Name too long: at most " + std::to_string(kMaxUserNameLength) + " characters.");
    return 1;
  }
  if (text.find(kUsersMarker) == std::string::npos) text += "\n" + std::string(kUsersMarker) + "\n";
  if (text.back() != '\n') text += '\n';  // a hand-edited file: records start on a line of their own

  const std::size_t start = find_record(text, user);
  if (start != std::string::npos) {
    StoredRecord old;
    if (!read_or_report(*this, text, start, user, old)) return 1;
    if (!password_matches(old.password_block, password, key)) {
      show_error(*this, "Wrong password");
      return 1;
    }
    text.erase(old.start, old.end - old.start);
  }

  std::vector<std::string> meter_lines;
  for (int slot = 0; slot < METER_SLOTS; ++slot) {
    const MeterTexts meter = meter_texts(meter_tabs[slot]);
    if (address_complete(meter.address)) meter_lines.push_back(meter_line_text(slot, meter, key));
  }
  text += build_record(user, password_block_text(password, key), dongle_data_text(dongle, key), meter_lines);
  if (text.size() > kMaxConfigTextLength) {
    show_error(*this, "Not stored: the configuration file would grow beyond " + std::to_string(kMaxConfigTextLength) +
                          " characters.\nRemove users that are no longer needed.");
    return 1;
  }
  if (!write_store(*this, text)) return 1;
  if (start != std::string::npos) {
    writeToRS232IN("User removed\n");
    showInfo(app_title, "USERNAME FOUND ; -OK");
  } else {
    writeToRS232IN("New username\n");
  }
  return 1;
}

long Kelvaro::onCmdSelLogin(FXObject*, FXSelector, void*) {
  std::string key, text;
  if (!open_store(*this, key, text) || !has_users_marker(*this, text)) return 1;
  const std::string user = text_of(user_name_field);
  const std::size_t start = find_record(text, user);
  if (start == std::string::npos) {
    password_field->setText(FXString::null);
    show_error(*this, "User not found.");
    return 1;
  }
  StoredRecord record;
  if (!read_or_report(*this, text, start, user, record)) return 1;
  if (!password_matches(record.password_block, text_of(password_field), key)) {
    password_field->setText(FXString::null);
    show_error(*this, "Password error.");
    return 1;
  }
  password_field->setText("Password: OK");
  const auto dongle = dongle_record(record.dongle_data, key);
  handleBus(dongle.data(), static_cast<int>(dongle.size()));
  for (const std::string& line : record.meter_lines) {
    const auto meter = meter_record(line, key);
    handleMeter(meter.data(), static_cast<int>(meter.size()), static_cast<int>(meter.size()));
  }
  return 1;
}

long Kelvaro::onCmdRemoveLogin(FXObject*, FXSelector, void*) {
  std::string key, text;
  if (!open_store(*this, key, text) || !has_users_marker(*this, text)) return 1;
  const std::string user = text_of(user_name_field);
  const std::size_t start = find_record(text, user);
  if (start == std::string::npos) {
    show_error(*this, "User name not found");
    return 1;
  }
  StoredRecord record;
  if (!read_or_report(*this, text, start, user, record)) return 1;
  if (!password_matches(record.password_block, text_of(password_field), key)) {
    show_error(*this, "Wrong password");
    return 1;
  }
  text.erase(record.start, record.end - record.start);
  if (!write_store(*this, text)) return 1;
  writeToRS232IN("User removed\n");
  return 1;
}
