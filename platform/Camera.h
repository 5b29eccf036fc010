#pragma once
// The camera kit: lists capture devices, connects one in a mode and delivers
// its frames on a thread of the kit's own.
//
// Two backends stand behind the same face: webcams through Video4Linux2 (the
// default), and a player of picture files, used when the environment
// variable ZEPHRANE_CAMERA names a file or a folder.
//
// Calling order: Init, then any of GetDeviceCount and GetDeviceName; Connect
// one device; GetModeCount, GetMode and SetMode; StartCapture and Stop, as
// often as wanted; Disconnect; Uninit. Every call but the frame callback is
// made on one thread (the owner's).
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

enum class TCameraResult : int32_t {
  Ok,
  Failed,     // any failure without a better name
  NoDevices,  // Init found nothing to capture from
  InvalidDeviceIndex,
  NotInitialized,
  NotConnected,
  ConnectFailed,       // the device could not be opened or queried
  InvalidMode,         // a mode index out of range
  FormatNotSupported,  // the device refused the mode's size or format
  StillCapturing,      // the call needs capture stopped first
  InvalidParameter,
  StartFailed,
  StopFailed,
  CaptureError,  // streaming failed for another reason than a lost device
  DeviceGone,    // the device disappeared (unplugged) while in use
  OutOfMemory,
  OutOfThreads,
  FileNotFound,
  ImageUnreadable,
};

// Formats a mode can have. Only Rgb24 frames reach the callback.
enum class TCameraFormat : int32_t { Rgb24, Other };

struct TCameraMode {
  int32_t width = 0;
  int32_t height = 0;
  TCameraFormat format = TCameraFormat::Other;
};

// Image types a capture can deliver.
enum class TCameraImageType : int32_t { Rgb24 = 1 };

// One delivered frame: width * height pixels of 3 bytes, red first, rows
// from the top of the picture, no padding between rows. The bytes belong to
// the kit and stay valid only during the callback.
struct TCameraFrame {
  TCameraImageType type = TCameraImageType::Rgb24;
  int32_t width = 0;
  int32_t height = 0;
  int32_t bytesPerPixel = 3;
  const uint8_t* pixels = nullptr;
};

// Runs on the kit's thread for every frame (status Ok), and once with a
// failure status and no frame when streaming ends by itself (DeviceGone for
// an unplugged camera). Returning false ends the delivery: no further frames
// arrive until the next StartCapture.
using TCameraCallback = bool (*)(TCameraResult status, const TCameraFrame* frame, void* user);

class TCameraKit {
 public:
  virtual ~TCameraKit() = default;

  // Finds the devices. NoDevices when there is none.
  virtual TCameraResult Init() = 0;
  // Disconnects and forgets the devices.
  virtual TCameraResult Uninit() = 0;

  virtual TCameraResult GetDeviceCount(int32_t* count) = 0;
  virtual TCameraResult GetDeviceName(int32_t index, std::string* name) = 0;

  // One device at a time: connecting another disconnects the first.
  virtual TCameraResult Connect(int32_t index) = 0;
  // Stops capture first when it runs.
  virtual TCameraResult Disconnect() = 0;

  virtual TCameraResult GetModeCount(int32_t* count) = 0;
  virtual TCameraResult GetMode(int32_t index, TCameraMode* mode) = 0;
  virtual TCameraResult SetMode(int32_t index) = 0;

  // Starts delivering frames of the mode set to the callback on the kit's
  // thread. Only Rgb24 modes can be captured.
  virtual TCameraResult StartCapture(TCameraImageType type, TCameraCallback callback, void* user) = 0;
  // Ends the delivery and waits for the kit's thread: once it returns, the
  // callback runs no more. Never blocks on a device that stopped answering.
  virtual TCameraResult Stop() = 0;
};

// The kit the program uses: the picture player when ZEPHRANE_CAMERA names an
// existing file or folder, otherwise the webcams. Never null.
std::unique_ptr<TCameraKit> AcquireCameraKit();

}  // namespace platform
