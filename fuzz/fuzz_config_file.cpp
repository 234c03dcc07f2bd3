// Arbitrary bytes as the configuration file: read back whole into the window's 8192-byte
// buffer, then the remembered COM port read and replaced as the window does on start and
// on Connect.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/settings.h"
#include "platform/config_file.h"

namespace {

constexpr int kBufferSize = 8192;

void require(bool condition) {
  if (!condition) __builtin_trap();
}

std::string data_dir;
std::string config_path;

void check_read_back(const char* buffer, int result) {
  const size_t length = strnlen(buffer, kBufferSize);
  require(length < kBufferSize);
  if (result == 0) {
    require(std::strncmp(buffer, "Unable to open file\n", 20) == 0 || std::strncmp(buffer, "File too big\n", 13) == 0);
    return;
  }
  require(result == 1);
  size_t line = 0;
  for (size_t i = 0; i < length; ++i) {
    line = buffer[i] == '\n' ? 0 : line + 1;
    require(line <= 255);
  }
}

void check_com_line(const char* buffer, const std::string& bytes) {
  const std::string item = cfg_com_item(buffer);
  require(item.empty() || (item.size() <= 6 && item.compare(0, 3, "COM") == 0));
  std::string text = bytes;
  cfg_put_com_item(text, "COM  3");
  require(text.compare(0, 8, "COM  3;\n") == 0 || text.compare(0, 9, "COM  3;\r\n") == 0);
  require(cfg_com_item(text.c_str()) == "COM  3");
  // The new line goes in front of the old text, or replaces the old COM entry and keeps its
  // line end; nothing else changes.
  const bool inserted = text == "COM  3;\n" + bytes;
  const bool replaced = bytes.size() >= 7 && text.substr(7) == (bytes.size() == 7 ? std::string("\n") : bytes.substr(7));
  require(inserted || replaced);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // In memory where possible: a disk file system flushes every rewrite of the file.
  char folder[] = "/dev/shm/kelvaro-fuzz-config-XXXXXX";
  char fallback[] = "/tmp/kelvaro-fuzz-config-XXXXXX";
  const char* made = mkdtemp(folder);
  if (made == nullptr) made = mkdtemp(fallback);
  require(made != nullptr);
  data_dir = made;
  setenv("KELVARO_DATA_DIR", made, 1);
  require(std::system(("mkdir -p '" + settings::config_dir() + "'").c_str()) == 0);
  std::atexit([] { std::system(("rm -rf '" + data_dir + "'").c_str()); });
  config_path = settings::config_file_path();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* file = std::fopen(config_path.c_str(), "wb");
  require(file != nullptr);
  require(std::fwrite(data, 1, size, file) == size);
  std::fclose(file);

  std::unique_ptr<char[]> buffer(new char[kBufferSize]);
  const int result = rdCfgFile(buffer.get(), kBufferSize);
  check_read_back(buffer.get(), result);
  if (result == 1) check_com_line(buffer.get(), std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
