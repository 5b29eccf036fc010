#pragma once
// The connection to the webcam: finds the first camera that offers 640 x 480
// in 24-bit colour, and keeps the newest frame it delivers for the game
// thread.
//
// The camera kit delivers frames on its own thread to ImageCallback, which
// copies each into the capture buffer under the lock; GetFrame copies the
// newest out under the same lock, so the game thread always sees a whole
// frame. The kit's thread logs only on failures.
//
// Frames in both buffers: 640 x 480 pixels of red, green, blue bytes, buffer
// row 0 at the bottom of the picture (buffer row i is kit row 479 - i), which
// is the order the dot detector and the texture upload expect.
#include <memory>

#include "core/Array.h"
#include "core/Thread.h"
#include "core/Types.h"
#include "platform/Camera.h"

// The kit's status codes: negative ones are failures.
constexpr int32 kVidCapSuccess = 0;

// The status code of a kit result.
int32 VidCapStatus(platform::TCameraResult result);

// The name of a status code ("CVRES_SUCCESS" and so on), "UNKNOWN" for a code
// that has none.
const char* VidCapResultName(int32 status);

// Registered with the kit: hands each delivery to the TVideoCapture2 given as
// user value.
bool VidCapImageCallback(platform::TCameraResult status, const platform::TCameraFrame* image, void* user);

class TVideoCapture2 {
 public:
  struct TFrameBytes {
    const uint8* bytes = nullptr;
    int32 count = 0;
  };

  // Acquires the program's camera kit and connects the first device that
  // offers the game's mode.
  TVideoCapture2();
  // The same with a kit given; null stands for a kit that could not be
  // acquired.
  explicit TVideoCapture2(std::unique_ptr<platform::TCameraKit> kit);
  ~TVideoCapture2();
  TVideoCapture2(const TVideoCapture2&) = delete;
  TVideoCapture2& operator=(const TVideoCapture2&) = delete;

  // Connects device index in the mode w x h, 24-bit; on failure the device is
  // left disconnected.
  bool ConnectDevice(int32 index, platform::TCameraKit& kit, int32 w, int32 h);

  // Starts and stops the kit's frame delivery; each does nothing unless
  // connected, and unless capture is stopped or running respectively.
  void Start();
  void Stop();

  // A delivery on the kit's thread. False ends the delivery.
  bool ImageCallback(int32 status, const platform::TCameraFrame* image);

  // The newest frame, copied for the game thread: {null, 0} when not
  // connected. Black until the first frame arrives. The bytes stay valid
  // until the next call.
  TFrameBytes GetFrame();

  int32 width = 640;
  int32 height = 480;
  int32 bytesPerPixel = 3;
  bool capturing = false;
  bool connected = false;
  std::unique_ptr<platform::TCameraKit> kitCapture;
  TArray<uint8> captureBuffer;  // written by the kit's thread under lock
  TArray<uint8> frameCopy;      // the game thread's copy
  TCriticalSection lock;
};
