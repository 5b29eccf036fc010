#pragma once
// Video playback: a player that decodes a video file on a thread of its own
// and hands every frame, at the time it is due, to a sink of the owner's.
//
// Frames reach the sink as 24-bit pictures in the layout of a bottom-up
// bitmap: 3 bytes a pixel in the order blue, green, red, the bottom row of the
// picture first, each row padded to the format's pitch (a multiple of 4).
//
// At the end of the video the player reports completion once and waits; the
// owner rewinds it (the video then plays again from its first frame) or
// stops it. Every call but the sink's DeliverFrame is made on the owner's
// thread.
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

struct TVideoFormat {
  int32_t width = 0;
  int32_t height = 0;
  int32_t pitch = 0;  // bytes from one row to the next: width × 3 rounded up to a multiple of 4
};

// Bytes per row of a picture of that width: 3 a pixel, rounded up to a
// multiple of 4.
inline int32_t VideoRowPitch(int32_t width) { return (width * 3 + 3) & ~3; }

class TVideoSink {
 public:
  virtual ~TVideoSink() = default;
  // On the owner's thread while the file is opened, before any frame: the
  // size every delivered frame has. False refuses the video.
  virtual bool SetFormat(const TVideoFormat& format) = 0;
  // On the player's thread: pitch × height bytes of one frame, valid during
  // the call only.
  virtual void DeliverFrame(const uint8_t* pixels) = 0;
};

enum class TVideoOpenResult : int32_t {
  Ok,
  FileNotFound,
  Unreadable,   // not a file the layer can read, or it holds no decodable video
  SinkRefused,  // the sink's SetFormat said no
};

// The video libraries are loaded when a player or writer is first made, not
// at the program's start.
class TVideoPlayer {
 public:
  // Opens a file, picks its video and tells the sink its format. Nothing
  // plays until Run. Only a regular file is opened: a pipe, device or folder
  // is Unreadable. On failure: null, the reason in result, a number that
  // identifies the failure in code (0 when there is none) and a description
  // in error.
  static std::unique_ptr<TVideoPlayer> Open(const char* path, TVideoSink* sink, TVideoOpenResult* result, int32_t* code,
                                            std::string* error);

  virtual ~TVideoPlayer() = default;

  // Starts playing from where the video stands (the start after Open and
  // Rewind). False when the player's thread cannot be started.
  virtual bool Run() = 0;
  // Ends playing and waits for the player's thread: once it returns no frame
  // is delivered any more. Run starts it again.
  virtual void Stop() = 0;
  // True once for each time the video reached its end: the last frame has
  // been delivered and the player waits.
  virtual bool TakeCompleted() = 0;
  // Back to the first frame; a running player delivers it at once and goes
  // on at the video's pace.
  virtual void Rewind() = 0;

  virtual const TVideoFormat& GetFormat() const = 0;
};

// Writes a video file: VP8 in WebM for a name ending in ".webm", Theora in Ogg
// for ".ogv" or ".ogg". Frames are 24-bit pictures, red first, rows from the
// top, no padding. The same frames and settings give the same bytes.
class TVideoWriter {
 public:
  // Null, with the reason in error, when the file or the encoder cannot be
  // made (width and height must be even).
  static std::unique_ptr<TVideoWriter> Create(const char* path, int32_t width, int32_t height, int32_t framesPerSecond,
                                              int32_t bitsPerSecond, std::string* error);

  virtual ~TVideoWriter() = default;
  // Encodes one frame of width × height × 3 bytes.
  virtual bool AddFrame(const uint8_t* rgb, std::string* error) = 0;
  // Flushes the encoder and closes the file; false when anything failed on
  // the way. A writer destroyed without Finish leaves an unfinished file.
  virtual bool Finish(std::string* error) = 0;
};

}  // namespace platform
