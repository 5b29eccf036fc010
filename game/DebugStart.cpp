#include "game/DebugStart.h"

#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "capture/InkThresholder.h"
#include "capture/Outliner.h"
#include "core/Log.h"
#include "media/Renderer.h"
#include "platform/Image.h"

namespace {

// The value of "key=" as a word of the command line; null when absent.
const char* FindKey(const char* commandLine, const char* key) {
  const size_t length = std::strlen(key);
  for (const char* p = commandLine; (p = std::strstr(p, key)) != nullptr; p += length) {
    // Only at the start of a word: "nolevel=3" is not a level.
    if (p == commandLine || p[-1] == ' ' || p[-1] == '\t') {
      return p + length;
    }
  }
  return nullptr;
}

}  // namespace

bool ParseDebugStart(const char* commandLine, TDebugStart& start) {
  start = TDebugStart{};
  if (commandLine == nullptr || std::strstr(commandLine, "debug") == nullptr) {
    return false;
  }
  const char* level = FindKey(commandLine, "level=");
  if (level == nullptr || *level < '0' || *level > '9') {
    return false;
  }
  char* end = nullptr;
  const long n = std::strtol(level, &end, 10);
  if ((*end != '\0' && *end != ' ' && *end != '\t') || n > 1000000) {
    return false;
  }
  start.level = int32(n);
  if (const char* page = FindKey(commandLine, "page=")) {
    const char* stop = page;
    while (*stop != '\0' && *stop != ' ' && *stop != '\t') {
      ++stop;
    }
    start.page = TString(std::string(page, stop).c_str());
  }
  return true;
}

bool LoadLevelPage(const char* path, TLevelPage& page) {
  constexpr int32 size = TLevelPage::kSize;
  page.mask.SetCount(size * size);
  for (int32 i = 0; i < size * size; ++i) {
    page.mask[i] = 255;
  }
  bool read = true;
  if (path != nullptr && path[0] != '\0') {
    std::vector<uint8_t> pixels;
    std::string error;
    if (platform::ReadImageFileScaled(path, platform::TGpuFormat::ARGB8, size, size, &pixels, &error)) {
      TArray<uint32> words;
      words.SetCount(size * size);
      std::memcpy(words.Data(), pixels.data(), size_t(size) * size * 4u);
      TInkThresholder thresholder;
      thresholder.Init(size, size);
      thresholder.Process(words, page.mask);
    } else {
      LogPrintf("LoadLevelPage(): cannot read the page \"%s\": %s; the page is blank", path, error.c_str());
      read = false;
    }
  }

  // Ink is what the outline finder follows.
  TArray<uint8> ink;
  ink.SetCount(size * size);
  for (int32 i = 0; i < size * size; ++i) {
    ink[i] = page.mask[i] < 128 ? 1 : 0;
  }
  page.regions = TOutline();
  TOutliner outliner(std::span<const uint8>(ink.Data(), size_t(ink.Count())), size, size);
  outliner.CloseGaps();
  outliner.FindOutlines(page.regions);

  TRenderer& renderer = TRenderer::Instance();
  TTexture* texture = renderer.CreateTexture(TEXFMT_L8, TEXKIND_DYNAMIC, size, size, page.mask.Data());
  page.maskTexture = texture != nullptr ? new TResTexture(texture) : nullptr;
  return read;
}
