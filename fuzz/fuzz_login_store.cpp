// Arbitrary configuration texts through the login store as Login, Store Data and Remove read
// it: the user name is the input up to its first zero byte, the file text what follows.
// A record that reads back must lie inside the text and have its layout.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "codec/login_store.h"

namespace {

const std::string kLoginKey = "00112233445566778899AABBCCDDEEFF";

void require(bool condition) {
  if (!condition) __builtin_trap();
}

void log_in(const std::string& text, const std::string& user) {
  const std::size_t start = find_record(text, user);
  if (start == std::string::npos) return;
  require(start < text.size() && text.compare(start + 4, user.size() + 1, user + ";") == 0);
  StoredRecord record;
  if (!read_record(text, start, user, record)) return;
  require(record.start == start && record.end <= text.size() && record.end > record.start);
  require(text[record.end - 1] == '\n' && record.meter_lines.size() <= 4);
  require(record.password_block.size() == 32 && record.dongle_data.size() == 2 * kDongleRecordSize);
  password_matches(record.password_block, "secret", kLoginKey);
  // The decoded records go to the reply decoders, which fuzz_replies covers on any bytes.
  dongle_record(record.dongle_data, kLoginKey);
  for (const std::string& line : record.meter_lines) {
    require(line.size() == 2 * kMeterRecordSize);
    meter_record(line, kLoginKey);
  }
  std::string removed = text;
  removed.erase(record.start, record.end - record.start);
  require(removed.size() + (record.end - record.start) == text.size());
}

// A record built for a name that Store Data accepts is found and read back at once.
void store_and_find(const std::string& user) {
  if (user.empty() || user.size() > kMaxUserNameLength) return;
  for (char c : user)
    if (c == ';' || c == '\n' || c == '\0') return;
  DongleTexts dongle;
  dongle.address = {"ABCDEF", "12345678", "01", "0E00"};
  const std::string text = "COM  1;\nUsers:\n" + build_record(user, password_block_text("secret", kLoginKey),
                                                             dongle_data_text(dongle, kLoginKey), {});
  const std::size_t start = find_record(text, user);
  require(start != std::string::npos);
  StoredRecord record;
  require(read_record(text, start, user, record) && record.end == text.size());
  require(password_matches(record.password_block, "secret", kLoginKey));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  const size_t name_length = strnlen(bytes, size);
  const std::string user(bytes, name_length);
  const std::string text = name_length < size ? std::string(bytes + name_length + 1, size - name_length - 1)
                                              : std::string();
  log_in(text.c_str(), user);  // the window holds the text as a C string
  store_and_find(user);
  return 0;
}
