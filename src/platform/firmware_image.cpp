#include "platform/firmware_image.h"

#include <filesystem>
#include <fstream>

#include "codec/firmware_frames.h"

FirmwareLoad load_firmware_image(const std::string& path, std::vector<uint8_t>& image, uint64_t& size) {
  image.clear();
  size = 0;
  // The path is UTF-8; on Windows only the wide form of a path reaches every file name.
  std::ifstream file(std::filesystem::u8path(path), std::ios::binary | std::ios::ate);
  if (!file.is_open()) return FirmwareLoad::NotReadable;
  const std::streamoff end = file.tellg();
  if (end < 0) return FirmwareLoad::NotReadable;
  size = static_cast<uint64_t>(end);
  if (size > kFirmwareMaxImageSize) return FirmwareLoad::TooBig;
  image.resize(size);
  file.seekg(0);
  if (size > 0 && !file.read(reinterpret_cast<char*>(image.data()), static_cast<std::streamsize>(size))) {
    image.clear();
    return FirmwareLoad::NotReadable;
  }
  return FirmwareLoad::Loaded;
}
