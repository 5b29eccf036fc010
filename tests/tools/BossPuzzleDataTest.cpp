// The boss puzzle as the builder wrote it: a whole ".img" whose rows, with no
// padding in the file, are already padded to 4 bytes for the printer.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/Image.h"
#include "platform/Printer.h"

namespace {

namespace fs = std::filesystem;

TEST(BossPuzzleData, RowsNeedNoPaddingAndPrintAsOnePicture) {
  std::ifstream in(fs::path(ZEPHRANE_BUILD_DIR) / "bin/Data/BossPuzzle.img", std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(bytes.size(), 16u);
  int32_t header[4];
  std::memcpy(header, bytes.data(), sizeof(header));
  EXPECT_EQ(header[0], 1);
  const int32_t width = header[1], height = header[2];
  EXPECT_EQ(width % 4, 0) << "the printer reads rows padded to 4 bytes";
  EXPECT_EQ(width, 792);
  EXPECT_EQ(height, 1024);
  ASSERT_EQ(bytes.size(), 16u + size_t(width) * size_t(height) * 3);

  // Printed as the file holds it: the padded stride is the plain one.
  platform::TPrintPicture picture{width, height, (width * 3 + 3) / 4 * 4, bytes.data() + 16};
  EXPECT_EQ(picture.stride, width * 3);
  std::vector<uint8_t> png;
  ASSERT_TRUE(platform::EncodePrintPng(picture, 150, &png));
  platform::TImage image;
  std::string error;
  ASSERT_TRUE(platform::DecodeImage(png.data(), png.size(), &image, &error)) << error;
  EXPECT_EQ(image.width, width);
  EXPECT_EQ(image.height, height);
  // Black print on white: both are there.
  int32_t black = 0, white = 0;
  for (size_t i = 16; i < bytes.size(); i += 3) {
    black += bytes[i] < 40 ? 1 : 0;
    white += bytes[i] > 240 ? 1 : 0;
  }
  EXPECT_GT(black, width * height / 50);
  EXPECT_GT(white, width * height / 2);
}

}  // namespace
