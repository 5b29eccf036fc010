// A texture loaded from each file format the game reads, then drawn.
#include <stb/stb_image_write.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "GlFixture.h"
#include "core/Path.h"
#include "core/Resource.h"
#include "media/DdsFile.h"

namespace gltest {
namespace {

constexpr uint32 kRed = 0xFFFF0000;
constexpr uint32 kGreen = 0xFF00FF00;
constexpr uint32 kWhite = 0xFFFFFFFF;
constexpr uint32 kBlack = 0xFF000000;

// 4 × 4 pixels: the top two rows one colour, the bottom two another.
std::vector<uint8_t> TwoBands(int32 bytesPerPixel, const uint8_t* top, const uint8_t* bottom) {
  std::vector<uint8_t> pixels;
  for (int32 y = 0; y < 4; ++y) {
    for (int32 x = 0; x < 4; ++x) {
      const uint8_t* source = y < 2 ? top : bottom;
      pixels.insert(pixels.end(), source, source + bytesPerPixel);
    }
  }
  return pixels;
}

// One 4 × 4 DXT colour block: red on the top two rows, green below.
std::vector<uint8_t> ColourBlock() {
  // Colour 0 = red (565: 0xF800), colour 1 = green (0x07E0); index 1 picks
  // colour 1. Row 0 is the lowest index byte.
  return {0x00, 0xF8, 0xE0, 0x07, 0x00, 0x00, 0x55, 0x55};
}

void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

struct Case {
  const char* name;
  uint32 top;
  uint32 bottom;
};

class TextureFileTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    char folder[4096];
    ASSERT_NE(getcwd(folder, sizeof(folder)), nullptr);
    SetDataFolder(TString(folder) + "/textures/");
    CreateDirectories("textures/");
  }

  // Loads the texture through the resource manager and draws it over the
  // whole back buffer, v = 0 at the top.
  TArray<uint32> DrawFile(const char* name) {
    TRefPtr<TResTexture> texture = TResManager::Get<TResTexture>(name);
    EXPECT_TRUE(texture && texture->GetTexture() != nullptr) << name;
    BeginFrame();
    platform::TGpuSampler point;
    point.minFilter = point.magFilter = platform::TGpuFilter::Point;
    gpu->SetSampler(0, point);
    gpu->SetTexture(0, texture && texture->GetTexture() ? texture->GetTexture()->GetHandle() : 0);
    SetShape({{-1, 1, 0.5f}, {1, 1, 0.5f}, {1, -1, 0.5f}, {-1, -1, 0.5f}}, kBlack, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    Draw(textureProgram);
    return EndFrame();
  }
};

TEST_F(TextureFileTest, EveryFormatLoadsAndDrawsTheRightWayUp) {
  const uint8_t red[4] = {0x00, 0x00, 0xFF, 0xFF};    // B G R A
  const uint8_t green[4] = {0x00, 0xFF, 0x00, 0xFF};
  const uint8_t redRgb[3] = {0x00, 0x00, 0xFF};       // B G R
  const uint8_t greenRgb[3] = {0x00, 0xFF, 0x00};
  const uint8_t redAbgr[4] = {0xFF, 0x00, 0x00, 0xFF};  // R G B A
  const uint8_t greenAbgr[4] = {0x00, 0xFF, 0x00, 0xFF};
  const uint8_t white = 0xFF;
  const uint8_t black = 0x00;
  using namespace ddsfile;

  WriteFile("textures/argb.dds", Make(4, 4, Argb32(), TwoBands(4, red, green)));
  WriteFile("textures/xrgb.dds", Make(4, 4, Xrgb32(), TwoBands(4, red, green)));
  WriteFile("textures/abgr.dds", Make(4, 4, Abgr32(), TwoBands(4, redAbgr, greenAbgr)));
  WriteFile("textures/rgb24.dds", Make(4, 4, Rgb24(), TwoBands(3, redRgb, greenRgb)));
  WriteFile("textures/grey.dds", Make(4, 4, L8(), TwoBands(1, &white, &black)));
  WriteFile("textures/dxt1.dds", Make(4, 4, Compressed("DXT1"), ColourBlock()));
  std::vector<uint8_t> dxt5 = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0};  // alpha 255 everywhere
  const std::vector<uint8_t> colour = ColourBlock();
  dxt5.insert(dxt5.end(), colour.begin(), colour.end());
  WriteFile("textures/dxt5.dds", Make(4, 4, Compressed("DXT5"), dxt5));
  // With its mip chain: 4 × 4, 2 × 2, 1 × 1.
  std::vector<uint8_t> mips = TwoBands(4, red, green);
  mips.insert(mips.end(), 4 * 4 + 4, 0x80);
  WriteFile("textures/mips.dds", Make(4, 4, Argb32(), mips, 3));

  // PNG and BMP through stb: RGB bytes, rows from the top.
  const uint8_t rgbRed[3] = {0xFF, 0x00, 0x00};
  const uint8_t rgbGreen[3] = {0x00, 0xFF, 0x00};
  const std::vector<uint8_t> rgb = TwoBands(3, rgbRed, rgbGreen);
  ASSERT_NE(stbi_write_png("textures/bands.png", 4, 4, 3, rgb.data(), 12), 0);
  ASSERT_NE(stbi_write_bmp("textures/bands.bmp", 4, 4, 3, rgb.data()), 0);

  const Case cases[] = {
      {"argb.dds", kRed, kGreen},  {"xrgb.dds", kRed, kGreen}, {"abgr.dds", kRed, kGreen},
      {"rgb24.dds", kRed, kGreen}, {"grey.dds", kWhite, kBlack}, {"dxt1.dds", kRed, kGreen},
      {"dxt5.dds", kRed, kGreen},  {"mips.dds", kRed, kGreen}, {"bands.png", kRed, kGreen},
      {"bands.bmp", kRed, kGreen},
  };
  for (const Case& c : cases) {
    const TArray<uint32> pixels = DrawFile(c.name);
    EXPECT_EQ(At(pixels, 32, 4) & 0xFFFFFF, c.top & 0xFFFFFF) << c.name;
    EXPECT_EQ(At(pixels, 32, 60) & 0xFFFFFF, c.bottom & 0xFFFFFF) << c.name;
  }
}

TEST_F(TextureFileTest, FormatAndSizeComeFromTheFile) {
  const uint8_t grey = 0x80;
  WriteFile("textures/size.dds", ddsfile::Make(4, 4, ddsfile::L8(), TwoBands(1, &grey, &grey)));
  TRefPtr<TResTexture> texture = TResManager::Get<TResTexture>("size.dds");
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->GetFormat(), TEXFMT_L8);
  EXPECT_EQ(texture->GetWidth(), 4);
  EXPECT_EQ(texture->GetHeight(), 4);
  EXPECT_EQ(texture->GetTexture()->GetKind(), TEXKIND_FILE);
}

}  // namespace
}  // namespace gltest
