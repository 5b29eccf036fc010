// Writes seed inputs for the sound fuzz target: a short tone in every
// container and encoding libsndfile can write and therefore read back (the
// sample loader takes whatever libsndfile reads), mono and stereo, and an
// Ogg Vorbis file for the streams.
//
//   make-sound-seeds FOLDER
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr int kFrames = 2000;

bool WriteTone(const std::string& path, int format, int channels) {
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = channels;
  info.format = format;
  if (!sf_format_check(&info)) {
    return false;
  }
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) {
    return false;
  }
  std::vector<short> pcm(static_cast<size_t>(kFrames * channels));
  for (int i = 0; i < kFrames; ++i) {
    for (int c = 0; c < channels; ++c) {
      pcm[static_cast<size_t>(i * channels + c)] = static_cast<short>(12000.0 * std::sin(0.05 * i * (c + 1)));
    }
  }
  const bool written = sf_writef_short(file, pcm.data(), kFrames) == kFrames;
  return sf_close(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-sound-seeds FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  int majorCount = 0;
  int subtypeCount = 0;
  sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &majorCount, sizeof(int));
  sf_command(nullptr, SFC_GET_FORMAT_SUBTYPE_COUNT, &subtypeCount, sizeof(int));
  int written = 0;
  for (int m = 0; m < majorCount; ++m) {
    SF_FORMAT_INFO major{};
    major.format = m;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &major, sizeof(major));
    if ((major.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RAW) {
      continue;  // no header: nothing a loader can open by itself
    }
    for (int t = 0; t < subtypeCount; ++t) {
      SF_FORMAT_INFO subtype{};
      subtype.format = t;
      sf_command(nullptr, SFC_GET_FORMAT_SUBTYPE, &subtype, sizeof(subtype));
      for (int channels = 1; channels <= 2; ++channels) {
        char name[64];
        std::snprintf(name, sizeof(name), "%08x-%d.%s", unsigned(major.format | subtype.format), channels,
                      major.extension);
        written += WriteTone(folder + "/" + name, major.format | subtype.format, channels) ? 1 : 0;
      }
    }
  }
  std::printf("%d seed files\n", written);
  return written > 0 ? 0 : 1;
}
