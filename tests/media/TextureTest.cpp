// Textures on the null device: byte counts, locks, copies, PNG files and
// textures loaded from damaged files.
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/Path.h"
#include "core/Resource.h"
#include "media/DdsFile.h"
#include "media/NullRenderer.h"
#include "platform/Image.h"
#include "support/NotAFile.h"
#include "support/ScratchFolder.h"

namespace nulltest {
namespace {

// Several tests expect an exact g_assertFailed without clearing it first, so it has to be zero
// when a test starts.
class TextureTest : public NullRendererTest {};

TEST_F(TextureTest, UploadAndFillTouchWidthTimesHeightTimesBytesPerPixel) {
  struct Case {
    int32 format;
    int32 bytes;  // of a 256 × 256 texture
  };
  const Case cases[] = {{TEXFMT_A8R8G8B8, 262144}, {TEXFMT_X8R8G8B8, 262144}, {TEXFMT_G16R16F, 262144},
                        {TEXFMT_L8, 65536}};
  // The DXT formats store blocks of 4 × 4 pixels, DXT1 at half a byte a pixel, so they have no
  // whole number of bytes per pixel and report 0.
  EXPECT_EQ(TextureBytesPerPixel(TEXFMT_DXT1), 0);
  EXPECT_EQ(TextureBytesPerPixel(TEXFMT_DXT5), 0);
  TRenderer& renderer = TRenderer::Instance();
  for (const Case& c : cases) {
    // CreateTexture hands out a plain pointer that must go back through DestroyTexture, whereas
    // render targets are held by a TRefPtr.
    TTexture* texture = renderer.CreateTexture(c.format, TEXKIND_DYNAMIC, 256, 256, nullptr);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->LevelBytes(), c.bytes);
    texture->Fill(0xAB);
    const std::vector<uint8_t>& device = *gpu->TextureBytes(texture->GetHandle());
    ASSERT_EQ(int32(device.size()), c.bytes);
    // Counting the filled bytes over the whole store shows that the fill reached the end; the size
    // check before it shows the store is no larger than expected.
    EXPECT_EQ(std::count(device.begin(), device.end(), 0xAB), c.bytes) << c.format;

    std::vector<uint8> pixels(size_t(c.bytes));
    for (size_t i = 0; i < pixels.size(); ++i) {
      // Steps of 13 run through all 256 byte values before repeating, so an upload that lands a
      // byte or a pixel off would not compare equal.
      pixels[i] = uint8(i * 13);
    }
    texture->Upload(pixels.data());
    EXPECT_EQ(*gpu->TextureBytes(texture->GetHandle()), pixels);
    renderer.DestroyTexture(texture);
  }
}

TEST_F(TextureTest, LocksAreCheckedAndRenderTargetsLockReadOnly) {
  TRenderer& renderer = TRenderer::Instance();
  TTexture* texture = renderer.CreateTexture(TEXFMT_G16R16F, TEXKIND_DYNAMIC, 4, 4, nullptr);
  EXPECT_NE(texture->Lock(), nullptr);  // the wrong format is flagged, and goes on
  EXPECT_EQ(g_assertFailed, 1);
  // The flag is cleared between the steps so that each misuse has to raise it anew.
  g_assertFailed = 0;
  texture->Lock();  // already locked
  EXPECT_EQ(g_assertFailed, 1);
  texture->Unlock();
  g_assertFailed = 0;
  texture->Unlock();  // nothing locked
  EXPECT_EQ(g_assertFailed, 1);
  renderer.DestroyTexture(texture);

  g_assertFailed = 0;
  TRefPtr<TResTexture> target = renderer.CreateRenderTarget(4, 4, TEXFMT_A8R8G8B8);
  renderer.ClearRenderTarget(target.Get(), TColor(0xFF112233));
  uint8* bits = target->GetTexture()->Lock();
  uint32 first = 0;
  std::memcpy(&first, bits, 4);
  EXPECT_EQ(first, 0xFF112233u);
  // Sixteen bytes are the first row of four pixels. They are cleared in the locked memory only:
  // after Unlock the device still holds the clear colour, and no check is flagged for the lost
  // write.
  std::memset(bits, 0, 16);
  target->GetTexture()->Unlock();
  std::memcpy(&first, gpu->TextureBytes(target->GetTexture()->GetHandle())->data(), 4);
  EXPECT_EQ(first, 0xFF112233u);
  EXPECT_EQ(g_assertFailed, 0);
}

TEST_F(TextureTest, LocalCopiesTakeAndGiveTargetAndDynamicPixels) {
  TRenderer& renderer = TRenderer::Instance();
  TRefPtr<TResTexture> target = renderer.CreateRenderTarget(8, 8, TEXFMT_A8R8G8B8);
  renderer.ClearRenderTarget(target.Get(), TColor(0xFF0000FF));
  TTextureLocal local;
  local.Create(TEXFMT_A8R8G8B8, 8, 8);
  // The pixels go from the render target through the local copy to the dynamic texture, and the
  // clear colour is looked for after both steps.
  local.CopyFrom(*target->GetTexture());
  uint32 pixel = 0;
  std::memcpy(&pixel, local.Lock(), 4);
  EXPECT_EQ(pixel, 0xFF0000FFu);
  local.Unlock();

  TTexture* dynamic = renderer.CreateTexture(TEXFMT_A8R8G8B8, TEXKIND_DYNAMIC, 8, 8, nullptr);
  EXPECT_TRUE(local.CopyTo(*dynamic));
  std::memcpy(&pixel, gpu->TextureBytes(dynamic->GetHandle())->data(), 4);
  EXPECT_EQ(pixel, 0xFF0000FFu);
  EXPECT_EQ(g_assertFailed, 0);

  // A file texture is neither copied from nor to.
  TTexture* file = renderer.CreateTexture(TEXFMT_A8R8G8B8, TEXKIND_FILE, 8, 8, nullptr);
  local.CopyFrom(*file);
  // A refused CopyFrom shows up in the check flag, a refused CopyTo in its return value and the
  // log.
  EXPECT_EQ(g_assertFailed, 1);
  EXPECT_FALSE(local.CopyTo(*file));
  // Nor between different sizes.
  TTexture* small = renderer.CreateTexture(TEXFMT_A8R8G8B8, TEXKIND_DYNAMIC, 4, 4, nullptr);
  EXPECT_FALSE(local.CopyTo(*small));
  small->CopyPixelDataFrom(*dynamic);
  const std::string log = Logged();
  EXPECT_NE(log.find("TTextureLocal::CopyTo() failed"), std::string::npos);
  EXPECT_NE(log.find("TTexture::CopyPixelDataFrom() failed (4/4)"), std::string::npos);
  renderer.DestroyTexture(dynamic);
  renderer.DestroyTexture(file);
  renderer.DestroyTexture(small);
}

TEST_F(TextureTest, SaveSurfaceMakesMissingFoldersAndWritesPng) {
  // Folders left by an earlier run would hide a failure to create them.
  std::filesystem::remove_all("SaveOuter");
  TRenderer& renderer = TRenderer::Instance();
  std::vector<uint8> grey(16 * 8);
  for (size_t i = 0; i < grey.size(); ++i) {
    // 128 pixels in steps of 2 give the values 0 to 254 without a repeat, so a misplaced pixel
    // would show after the lossless PNG round trip.
    grey[i] = uint8(i * 2);
  }
  TTexture* texture = renderer.CreateTexture(TEXFMT_L8, TEXKIND_DYNAMIC, 16, 8, grey.data());
  // Backslashes separate folders here just as slashes do, yet the log line repeats the path as it
  // was given.
  ASSERT_TRUE(texture->SaveSurface("SaveOuter\\Inner\\page.png"));
  EXPECT_TRUE(std::filesystem::is_directory("SaveOuter/Inner"));
  platform::TImage image;
  std::string error;
  ASSERT_TRUE(platform::ReadImageFile("SaveOuter/Inner/page.png", &image, &error)) << error;
  // One grey channel is written as one and is not widened to colour.
  EXPECT_EQ(image.format, platform::TGpuFormat::L8);
  EXPECT_EQ(image.bytes, grey);
  EXPECT_NE(Logged().find("TTexture::SaveSurface() succeeded: SaveOuter\\Inner\\page.png"), std::string::npos);

  // A path through an existing file cannot be written.
  std::ofstream("SaveOuter/blocker") << "x";
  EXPECT_FALSE(texture->SaveSurface("SaveOuter/blocker/page.png"));
  EXPECT_NE(Logged().find("TTexture::SaveSurface() failed ("), std::string::npos);
  EXPECT_FALSE(texture->LoadSurface("SaveOuter/missing.png"));
  EXPECT_NE(Logged().find("TTexture::LoadSurface() failed ("), std::string::npos);
  renderer.DestroyTexture(texture);
}

TEST_F(TextureTest, APipeOrDeviceInPlaceOfAPictureIsUnreadable) {
  // Saved bodies' textures, sketch pages and the page given on the command
  // line are read into a texture's surface; the game's own pictures are
  // loaded as file textures. Neither waits on a pipe or reads a device on.
  testfiles::ScratchFolder folder;
  TRenderer& renderer = TRenderer::Instance();
  TTexture* surface = renderer.CreateTexture(TEXFMT_X8R8G8B8, TEXKIND_DYNAMIC, 64, 48, nullptr);
  // Opening a pipe for reading normally blocks until a writer appears, and a device may deliver
  // bytes without end, so both must be turned down before any read.
  for (const testfiles::TNotAFile& file : testfiles::PipeAndDevice(folder.Path("page.png"))) {
    const TString path(file.path.c_str());
    EXPECT_TRUE(testfiles::TrueInAChild([&] {
      // The log is searched in the same lambda, after the load has run, so the result and its
      // message are judged together.
      return !surface->LoadSurface(path) && Logged().find("TTexture::LoadSurface() failed (") != std::string::npos;
    })) << file.what << " as a surface";
    EXPECT_TRUE(testfiles::TrueInAChild([&] {
      return TTexture::LoadFromFile(path) == nullptr && Logged().find("not a regular file") != std::string::npos;
    })) << file.what << " as a file texture";
  }
  renderer.DestroyTexture(surface);
}

TEST_F(TextureTest, SaveSurfaceCutShortLeavesThePreviousFileAsItWas) {
  std::filesystem::remove_all("CutShort");
  std::filesystem::create_directories("CutShort");
  const std::string previous = "the page saved before";
  std::ofstream("CutShort/page.png", std::ios::binary) << previous;
  // Noise, so the PNG is far larger than the file-size limit below.
  std::vector<uint32> noise(256 * 256);
  uint32 state = 12345u;
  for (uint32& pixel : noise) {
    // A fixed seed gives the same noise on every run; the unsigned arithmetic simply wraps.
    state = state * 1664525u + 1013904223u;
    pixel = state;
  }
  TRenderer& renderer = TRenderer::Instance();
  TTexture* texture = renderer.CreateTexture(TEXFMT_A8R8G8B8, TEXKIND_DYNAMIC, 256, 256, noise.data());

  // A disk that fills up part-way through the write.
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit small = old;
  // The 256 × 256 pixels hold 262144 bytes and noise hardly compresses, so the write passes 65536
  // bytes before it is finished. Just the soft limit is lowered, since an ordinary process may
  // raise that again but not a lowered hard limit.
  small.rlim_cur = 64 * 1024;
  // Writing past the limit raises SIGXFSZ, which ends the process by default. With the signal
  // ignored, the write fails with an error that SaveSurface can report.
  void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool saved = texture->SaveSurface("CutShort/page.png");
  // The limit is lifted before the signal handler comes back and before any check, so later writes
  // by the test itself are not cut short.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(saved);
  std::ifstream file("CutShort/page.png", std::ios::binary);
  const std::string held((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // Comparing outside EXPECT_EQ keeps a failure from printing a whole binary file; the size is
  // enough.
  EXPECT_TRUE(held == previous) << "the old page was replaced by " << held.size() << " bytes";
  int32 files = 0;
  for (const auto& entry : std::filesystem::directory_iterator("CutShort")) {
    (void)entry;
    ++files;
  }
  // The folder was emptied at the start, so a leftover temporary file would make this 2.
  EXPECT_EQ(files, 1) << "no half-written file is left beside it";
  EXPECT_NE(Logged().find("TTexture::SaveSurface() failed ("), std::string::npos);
  renderer.DestroyTexture(texture);
}

// Write uses a path relative to the working directory and the resource manager an absolute one, so
// both meet in the same folder as long as the working directory stays as it was in SetUp.
class TextureFileTest : public NullRendererTest {
 protected:
  void SetUp() override {
    NullRendererTest::SetUp();
    char folder[4096];
    ASSERT_NE(getcwd(folder, sizeof(folder)), nullptr);
    std::filesystem::create_directories("files");
    SetDataFolder(TString(folder) + "/files/");
  }
  static void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream("files/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
};

TEST_F(TextureFileTest, UnreadableFilesGiveAResourceWithoutATexture) {
  const std::vector<uint8_t> fourPixels(16, 0x7F);
  Write("text.png", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
  std::vector<uint8_t> truncated = ddsfile::Make(4, 4, ddsfile::Argb32(), fourPixels);
  // The header still announces 4 × 4 pixels, but the last eight bytes of the data are gone.
  truncated.resize(truncated.size() - 8);
  Write("truncated.dds", truncated);
  // Four bytes are all that a 1 × 1 picture of this format needs, so this file is not refused for
  // being short.
  Write("cube.dds", ddsfile::Make(1, 1, ddsfile::Argb32(), {1, 2, 3, 4}, 0, 0x200));
  Write("empty.dds", {});

  for (const char* name : {"text.png", "truncated.dds", "cube.dds", "empty.dds"}) {
    g_assertFailed = 0;
    // A failed load still gives a resource, with no texture and a width of 0, so callers must test
    // GetTexture() and not just the resource pointer.
    TRefPtr<TResTexture> texture = TResManager::Get<TResTexture>(name);
    ASSERT_TRUE(texture) << name;
    EXPECT_EQ(texture->GetTexture(), nullptr) << name;
    EXPECT_EQ(texture->GetWidth(), 0) << name;
    EXPECT_EQ(g_assertFailed, 1) << name;
    EXPECT_NE(Logged().find(std::string("TTexture::LoadFromFile(): ")), std::string::npos);
  }
  // Here the sixteen bytes match 2 × 2 pixels of four bytes, and they must reach the device
  // unchanged.
  Write("good.dds", ddsfile::Make(2, 2, ddsfile::Argb32(), fourPixels));
  TRefPtr<TResTexture> good = TResManager::Get<TResTexture>("good.dds");
  ASSERT_TRUE(good && good->GetTexture() != nullptr);
  EXPECT_EQ(good->GetFormat(), TEXFMT_A8R8G8B8);
  EXPECT_EQ(*gpu->TextureBytes(good->GetTexture()->GetHandle()), fourPixels);
}

}  // namespace
}  // namespace nulltest
