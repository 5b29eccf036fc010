// Raw 24-bit images: sizes and pixel blocks as the file gives them, and files
// that cannot hold what their header promises refused with a log line.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/Path.h"
#include "core/Resource.h"
#include "media/ResImage.h"
#include "support/ScratchFolder.h"
#include "support/ScratchLog.h"

namespace {

// An image file: version word, width, height, third value, then the bytes.
std::string ImageFile(int32 version, int32 width, int32 height, int32 third, size_t pixelBytes) {
  // The header is four 32-bit words, so the pixels start at byte 16.
  std::string bytes(16 + pixelBytes, '\0');
  const int32 header[4] = {version, width, height, third};
  std::memcpy(bytes.data(), header, sizeof(header));
  for (size_t i = 0; i < pixelBytes; ++i) {
    // The pattern runs 1, 8, 15 and so on, so a block read from the wrong offset or left at zero
    // would not compare equal.
    bytes[16 + i] = char(i * 7 + 1);
  }
  return bytes;
}

struct TImageCase {
  // Becomes part of the test's name, so it must be unique and made of letters and digits.
  const char* name;
  int32 width, height;
  size_t pixelBytes;  // how many follow the header
  bool accepted;
};

// A file is accepted when both sizes are positive and at least width * height * 3 bytes follow: 4
// * 2 * 3 = 24. The last two rows guard the arithmetic. 0x10000 squared is 2^32, which wraps to 0
// in 32 bits; 0x7e7e7e7e squared is about 4.5e18, and three times that exceeds a signed 64-bit
// number.
const TImageCase kCases[] = {
    {"FourByTwoIsSixteenPlusTwentyFour", 4, 2, 24, true},
    {"OnePixel", 1, 1, 3, true},
    {"BytesBeyondTheBlockAreIgnored", 2, 1, 10, true},
    {"OneByteShort", 4, 2, 23, false},
    {"HeaderOnly", 4, 2, 0, false},
    {"ZeroWidth", 0, 5, 0, false},
    {"NegativeHeight", 4, -2, 24, false},
    {"PixelCountBeyondThirtyTwoBits", 0x10000, 0x10000, 24, false},
    {"ByteCountBeyondSixtyFourBits", 0x7e7e7e7e, 0x7e7e7e7e, 24, false},
};

class ResImageTest : public ::testing::TestWithParam<TImageCase> {
 protected:
  void SetUp() override {
    RegisterImageResourceKind();
    SetDataFolder(TString(m_folder.Path().c_str()));
  }
  void TearDown() override {
    // Every case uses the same file name, so a cached image would otherwise be handed to the next
    // case.
    TResManager::Instance().Flush();
    SetDataFolder("");
  }

  testfiles::ScratchFolder m_folder;
  testfiles::ScratchLog m_log;
  testfiles::ErrorBoxes m_boxes;
};

TEST_P(ResImageTest, LoadsTheBlockOrRefusesTheFile) {
  const TImageCase& c = GetParam();
  const std::string file = ImageFile(1, c.width, c.height, 77, c.pixelBytes);
  m_folder.Write("Puzzle.img", file);

  const TRefPtr<TResImage> image = TResManager::Get<TResImage>("Puzzle.img");
  // A refused file still yields an object; the refusal shows in its zero sizes and the log line.
  ASSERT_TRUE(image);
  if (c.accepted) {
    EXPECT_EQ(image->width, c.width);
    EXPECT_EQ(image->height, c.height);
    EXPECT_EQ(image->thirdValue, 77);
    ASSERT_EQ(image->sizeInBytes, c.width * c.height * 3);
    ASSERT_EQ(image->pixels.Count(), image->sizeInBytes);
    EXPECT_EQ(0, std::memcmp(image->pixels.Data(), file.data() + 16, size_t(image->sizeInBytes)));
    EXPECT_EQ(m_log.Count("TResImage::Load"), 0);
  } else {
    EXPECT_EQ(image->width, 0);
    EXPECT_EQ(image->height, 0);
    EXPECT_EQ(image->sizeInBytes, 0);
    EXPECT_EQ(image->pixels.Count(), 0);
    EXPECT_EQ(m_log.Count("Puzzle.img is not a usable image"), 1) << m_log.Text();
  }
}

INSTANTIATE_TEST_SUITE_P(Files, ResImageTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TImageCase>& info) { return info.param.name; });

TEST(ResImageKind, IsTheImageKindWithVersionOne) {
  RegisterImageResourceKind();
  RegisterImageResourceKind();  // a second call registers nothing more
  const TResManager& manager = TResManager::Instance();
  int found = 0;
  for (int32 i = 0; i < manager.GetCreatorCount(); ++i) {
    const TResManager::TCreatorBase* creator = manager.GetCreator(i);
    // Other kinds may be registered in the same process, so the test looks for this one by name
    // and counts the matches.
    if (std::string(creator->GetKindName()) == "Image") {
      ++found;
      EXPECT_EQ(creator->GetVersion(), 1);
      EXPECT_EQ(creator->GetTypeId(), ResTypeIdOf<TResImage>());
    }
  }
  EXPECT_EQ(found, 1);
}

}  // namespace
