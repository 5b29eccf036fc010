#include "platform/Video.h"

#include <dlfcn.h>
#include <unistd.h>

#include "platform/Executable.h"
#include "platform/RegularFile.h"
#include "platform/VideoBackend.h"

namespace platform {
namespace {

// The folder the build put the module in: a copy of a program made by this
// build (tests and benchmarks run copies from folders of their own) finds it
// there when it is not beside the program.
#ifdef ZEPHRANE_VIDEO_MODULE_DIR
constexpr const char* kBuildModuleFolder = ZEPHRANE_VIDEO_MODULE_DIR;
#else
constexpr const char* kBuildModuleFolder = "";
#endif

struct TLoadedBackend {
  const TVideoBackend* backend = nullptr;
  std::string error;  // why it is missing
};

const TVideoBackend* LoadFrom(const std::string& folder, std::string* error) {
  const std::string path = folder + "/" + kVideoModuleName;
  // Never unloaded: the players and writers it makes run its code until the
  // program ends.
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* reason = ::dlerror();
    *error += std::string(error->empty() ? "" : "; ") + (reason != nullptr ? reason : path.c_str());
    return nullptr;
  }
  using TEntry = const TVideoBackend* (*)();
  const auto entry = reinterpret_cast<TEntry>(::dlsym(module, kVideoBackendSymbol));
  if (entry == nullptr) {
    *error += std::string(error->empty() ? "" : "; ") + path + " has no " + kVideoBackendSymbol;
    return nullptr;
  }
  return entry();
}

// Loads the module on first use, beside the program first, then where the
// build put it; the outcome is kept for the rest of the run.
const TLoadedBackend& Backend() {
  static const TLoadedBackend loaded = [] {
    TLoadedBackend result;
    const std::string program = ExecutablePath();
    const std::string folder = program.substr(0, program.find_last_of('/'));
    if (!program.empty()) {
      result.backend = LoadFrom(folder, &result.error);
    }
    if (result.backend == nullptr && kBuildModuleFolder[0] != '\0' && folder != kBuildModuleFolder) {
      result.backend = LoadFrom(kBuildModuleFolder, &result.error);
    }
    if (result.backend == nullptr) {
      result.error = "the video module cannot be loaded: " + result.error;
    }
    return result;
  }();
  return loaded;
}

}  // namespace

std::unique_ptr<TVideoPlayer> TVideoPlayer::Open(const char* path, TVideoSink* sink, TVideoOpenResult* result,
                                                 int32_t* code, std::string* error) {
  *code = 0;
  *result = TVideoOpenResult::Unreadable;
  // The library would open a pipe and wait for a writer, or read a device
  // without end: only a regular file goes to it, and the very file looked at
  // (through its descriptor), whatever takes its name meanwhile.
  TOpenFailure failure = TOpenFailure::None;
  const int descriptor = OpenRegularFile(path, &failure);
  if (descriptor < 0) {
    if (failure == TOpenFailure::Missing) {
      *result = TVideoOpenResult::FileNotFound;
      *error = "no such file";
    } else {
      *error = failure == TOpenFailure::NotRegular ? "not a regular file (a folder, pipe or device)"
                                                   : "the file cannot be opened";
    }
    return nullptr;
  }
  const TLoadedBackend& loaded = Backend();
  std::unique_ptr<TVideoPlayer> player;
  if (loaded.backend == nullptr) {
    *error = loaded.error;
  } else {
    const std::string opened = "/proc/self/fd/" + std::to_string(descriptor);
    player = loaded.backend->openPlayer(opened.c_str(), sink, result, code, error);
  }
  ::close(descriptor);
  return player;
}

std::unique_ptr<TVideoWriter> TVideoWriter::Create(const char* path, int32_t width, int32_t height,
                                                   int32_t framesPerSecond, int32_t bitsPerSecond, std::string* error) {
  const TLoadedBackend& loaded = Backend();
  if (loaded.backend == nullptr) {
    *error = loaded.error;
    return nullptr;
  }
  return loaded.backend->createWriter(path, width, height, framesPerSecond, bitsPerSecond, error);
}

}  // namespace platform
