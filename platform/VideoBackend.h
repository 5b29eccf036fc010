#pragma once
// The entry point of the video module: the FFmpeg player and writer live in
// a shared module of their own, loaded when a video is first opened, so
// that a start without the kiosk trailer never loads the video libraries.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Video.h"

namespace platform {

struct TVideoBackend {
  // Opens an already checked local file (see TVideoPlayer::Open).
  std::unique_ptr<TVideoPlayer> (*openPlayer)(const char* path, TVideoSink* sink, TVideoOpenResult* result,
                                              int32_t* code, std::string* error);
  // See TVideoWriter::Create.
  std::unique_ptr<TVideoWriter> (*createWriter)(const char* path, int32_t width, int32_t height,
                                                int32_t framesPerSecond, int32_t bitsPerSecond, std::string* error);
};

// The module's file name, and the one symbol it exports: a function taking
// nothing and returning the module's TVideoBackend.
constexpr const char* kVideoModuleName = "libzephrane_video.so";
constexpr const char* kVideoBackendSymbol = "ZephraneVideoBackend";

}  // namespace platform
