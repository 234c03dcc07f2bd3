// Reading a firmware image file: the file's bytes exactly as stored.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class FirmwareLoad { Loaded, NotReadable, TooBig };

// Reads the whole file into `image`. A file over kFirmwareMaxImageSize bytes is refused
// (TooBig, `size` tells its size) and `image` is left empty.
FirmwareLoad load_firmware_image(const std::string& path, std::vector<uint8_t>& image, uint64_t& size);
