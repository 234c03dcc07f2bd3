/*
 * Checks the frames that send a firmware image and the loading of that image from a file. The
 * start frame carries the image length, each chunk frame carries an offset and the chunk's bytes,
 * and the finalize frame carries the image's CRC, with each number written high byte first.
 * Loading runs against real files written into a fresh temporary folder for each test, covering
 * sizes up to the 16-bit limit and a missing file.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "hex_bytes.h"
#include "codec/firmware_frames.h"
#include "platform/firmware_image.h"

namespace {

std::vector<uint8_t> ascii(const std::string& text) { return {text.begin(), text.end()}; }

TEST(FirmwareFrames, StartAndFinalizeData) {
  // 400 is 0x0190, so the length appears as 01 90.
  EXPECT_EQ(hex_of(firmware_start_data(400)), "51 0F 11 00 01 90 00 C0");
  EXPECT_EQ(hex_of(firmware_start_data(0)), "51 0F 11 00 00 00 00 C0");
  EXPECT_EQ(hex_of(firmware_start_data(0xFFFF)), "51 0F 11 00 FF FF 00 C0");
  EXPECT_EQ(hex_of(firmware_finalize_data(0x4B37)), "51 0F 11 01 4B 37");
}

TEST(FirmwareFrames, ChunkCarriesOffsetAndBytes) {
  const std::vector<uint8_t> image = ascii("0123456789");
  // From index 2 of "0123456789" the three bytes are "234", which shows as 32 33 34 after the
  // offset 01 80.
  EXPECT_EQ(hex_of(firmware_chunk_data(0x0180, image.data() + 2, 3)), "51 0F 11 03 01 80 32 33 34");

  std::vector<uint8_t> full(kFirmwareChunkSize, 0xAA);
  const std::vector<uint8_t> chunk = firmware_chunk_data(0x00C0, full.data(), full.size());
  ASSERT_EQ(chunk.size(), 6 + kFirmwareChunkSize);
  EXPECT_EQ(hex_of(chunk.data(), 6), "51 0F 11 03 00 C0");
  EXPECT_EQ(chunk.back(), 0xAA);
}

TEST(FirmwareFrames, ImageCrcIsModbus) {
  EXPECT_EQ(firmware_image_crc(ascii("123456789")), 0x4B37);
  EXPECT_EQ(firmware_image_crc({}), 0xFFFF);
}

class FirmwareImageFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kelvaro-fw-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  // Removing the folder whole keeps each test free of the previous test's files.
  void TearDown() override { ASSERT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0); }
  std::string write(const std::string& name, std::size_t size) {
    const std::string path = dir + "/" + name;
    std::ofstream out(path, std::ios::binary);
    // Byte i is i*7 cut to 8 bits, so byte 9 is 63, as checked below.
    for (std::size_t i = 0; i < size; ++i) out.put(static_cast<char>(i * 7));
    return path;
  }
  std::string dir;
};

TEST_F(FirmwareImageFile, LoadsUpToTheSixteenBitLimit) {
  const struct {
    std::size_t size;
    FirmwareLoad result;
  } cases[] = {{0, FirmwareLoad::Loaded},
               {400, FirmwareLoad::Loaded},
               {65535, FirmwareLoad::Loaded},
               {65536, FirmwareLoad::TooBig}};
  for (const auto& c : cases) {
    // The image starts non-empty to show that a load replaces it and a refused load empties it.
    std::vector<uint8_t> image{1, 2, 3};
    uint64_t size = 0;
    EXPECT_EQ(load_firmware_image(write("fw.bin", c.size), image, size), c.result) << c.size;
    // The size is reported even when the file is refused as too big.
    EXPECT_EQ(size, c.size);
    if (c.result == FirmwareLoad::Loaded) {
      ASSERT_EQ(image.size(), c.size);
      if (c.size > 9) {
        EXPECT_EQ(image[9], 63);
      }
    } else {
      EXPECT_TRUE(image.empty());
    }
  }
}

TEST_F(FirmwareImageFile, MissingFileIsNotReadable) {
  std::vector<uint8_t> image;
  uint64_t size = 0;
  EXPECT_EQ(load_firmware_image(dir + "/absent.bin", image, size), FirmwareLoad::NotReadable);
}

}  // namespace
