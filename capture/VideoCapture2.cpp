/*
 * Connects to the first camera that takes the wanted 24-bit mode and passes its newest picture
 * from the kit's thread to the reader through two buffers. The constructor does all the
 * connecting: it starts the kit, tries the devices in index order, sizes the buffers, and gives
 * the kit up when no device fits. Start then registers the callback; deliveries fill
 * captureBuffer, and GetFrame copies that into frameCopy. Kit results are first turned into 32-bit
 * status codes, so one sign test decides failure and one table supplies the names for the log.
 */
#include "capture/VideoCapture2.h"

#include <cstring>
#include <string>

#include "core/Log.h"

namespace {

using platform::TCameraResult;

// Status codes rise by one within each group, from the group's first code.
struct TStatusGroup {
  uint32 first;
  const char* const* names;
  // The group covers the codes first to first + count - 1.
  int32 count;
};

// In these tables a name's position is its offset from the group's first code. Inserting or
// removing a name in the middle renames all later codes of that group and parts them from the
// constants below.
constexpr const char* kSuccessNames[] = {"CVRES_SUCCESS", "CVRES_STATUS"};
constexpr const char* kVidCapStatusNames[] = {"CVRES_VIDCAP_STATUS",
                                              "CVRES_VIDCAP_RUNNING",
                                              "CVRES_VIDCAP_ALREADY_INITIALIZED",
                                              "CVRES_VIDCAP_ALREADY_CONNECTED",
                                              "CVRES_VIDCAP_NOT_INITIALIZED",
                                              "CVRES_VIDCAP_NOT_CONNECTED",
                                              "CVRES_VIDCAP_ALREADY_STOPPED"};
constexpr const char* kImageStatusNames[] = {"CVRES_IMAGE_STATUS"};
constexpr const char* kFileStatusNames[] = {"CVRES_FILE_STATUS", "CVRES_FILE_ALREADY_CLOSED", "CVRES_FILE_EOF"};
constexpr const char* kDllStatusNames[] = {"CVRES_DLL_STATUS"};
constexpr const char* kErrorNames[] = {"CVRES_ERROR",          "CVRES_NOT_IMPLEMENTED", "CVRES_OUT_OF_MEMORY",
                                       "CVRES_OUT_OF_HANDLES", "CVRES_OUT_OF_THREADS",  "CVRES_INVALID_PARAMETER"};
constexpr const char* kVidCapErrorNames[] = {
    "CVRES_VIDCAP_ERROR",
    "CVRES_VIDCAP_COM_ERR",
    "CVRES_VIDCAP_ENUM_NO_CALLBACK",
    "CVRES_VIDCAP_ENUM_ERR",
    "CVRES_VIDCAP_NO_ENUMERATOR",
    "CVRES_VIDCAP_MUST_INITIALIZE_ERR",
    "CVRES_VIDCAP_MUST_CONNECT_ERR",
    "CVRES_VIDCAP_STOP_BEFORE_GRABS_ERR",
    "CVRES_VIDCAP_NO_FILTER_GRAPH",
    "CVRES_VIDCAP_NO_CAPTURE_EVENT",
    "CVRES_VIDCAP_NO_CAPTURE_CONTROL",
    "CVRES_VIDCAP_NO_SAMPLE_GRABBER",
    "CVRES_VIDCAP_ADD_GRABBER_ERR",
    "CVRES_VIDCAP_NO_NULL_RENDERER",
    "CVRES_VIDCAP_NO_VIDEO_RENDERER",
    "CVRES_VIDCAP_ADD_RENDER_ERR",
    "CVRES_VIDCAP_NO_ISAMPLEGRABBER",
    "CVRES_VIDCAP_MEDIATYPE_SET_ERR",
    "CVRES_VIDCAP_CONNECT_ERR",
    "CVRES_VIDCAP_NOT_CONNECTED_ERR",
    "CVRES_VIDCAP_START_ERR",
    "CVRES_VIDCAP_STOP_ERR",
    "CVRES_VIDCAP_FORMAT_ERR",
    "CVRES_VIDCAP_GET_BUFFER_ERR",
    "CVRES_VIDCAP_TIMEOUT",
    "CVRES_VIDCAP_PROPERTY_NOT_SUPPORTED",
    "CVRES_VIDCAP_MODE_NOT_SUPPORTED",
    "CVRES_VIDCAP_CAPTURE_ERROR",
    "CVRES_VIDCAP_CAPTURE_DEVICE_DISCONNECTED",
    "CVRES_VIDCAP_CAPTURE_STOP_IN_USE",
    "CVRES_VIDCAP_CAPTURE_STOPPING",
    "CVRES_VIDCAP_SYNC_TIMEOUT",
    "CVRES_VIDCAP_NO_DEVICES",
    "CVRES_VIDCAP_INVALID_DEVICE_INDEX",
    "CVRES_VIDCAP_NAME_BUFFER_TOO_SMALL",
    "CVRES_VIDCAP_CAPTURE_ADD_FAILED",
    "CVRES_VIDCAP_CAPTURE_BIND_FAILED",
    "CVRES_VIDCAP_CAPTURE_NO_AVAILABLE_PIN",
    "CVRES_VIDCAP_CAPTURE_GRABBER_CONNECT_FAILED",
    "CVRES_VIDCAP_GRABBER_CONNECT_FAILED",
    "CVRES_VIDCAP_VIDEO_FORMAT_NOT_SUPPORTED",
    "CVRES_VIDCAP_CAPABILITY_CHECK_FAILED",
};
constexpr const char* kImageErrorNames[] = {
    "CVRES_IMAGE_ERROR",
    "CVRES_IMAGE_INVALID_SIZE",
    "CVRES_IMAGE_MUST_INITIALIZE_ERR",
    "CVRES_IMAGE_EMPTY_ERR",
    "CVRES_IMAGE_ALREADY_EXISTS",
    "CVRES_IMAGE_UNKNOWN_TYPE",
    "CVRES_IMAGE_UNSUPPORTED_TYPE",
    "CVRES_IMAGE_UNSUPPORTED_FORMAT",
    "CVRES_IMAGE_INVALID_DATA",
    "CVRES_IMAGE_CONVERSION_NOT_SUPPORTED",
    "CVRES_IMAGE_OPERATION_INVALID_ON_ROOT",
    "CVRES_IMAGE_INVALID_SUB_POSITION",
    "CVRES_IMAGE_FILE_CORRUPTED",
    "CVRES_IMAGE_OUT_OF_RANGE",
    "CVRES_IMAGE_INVALID_CALLBACK",
};
constexpr const char* kFileErrorNames[] = {
    "CVRES_FILE_ERROR",      "CVRES_FILE_DOES_NOT_EXIST", "CVRES_FILE_CREATE_ERROR", "CVRES_FILE_OPEN_ERROR",
    "CVRES_FILE_READ_ERROR", "CVRES_FILE_WRITE_ERROR",    "CVRES_FILE_MUST_BE_OPEN", "CVRES_FILE_ALREADY_OPEN",
    "CVRES_FILE_SEEK_ERROR", "CVRES_FILE_INVALID_BUFFER",
};
constexpr const char* kDllErrorNames[] = {"CVRES_DLL_ERROR"};

// N is deduced from the array, so a group's count follows its table when names are added.
template <int32 N>
constexpr TStatusGroup Group(uint32 first, const char* const (&names)[N]) {
  return {first, names, N};
}

// Groups start 0x1000 apart, far more than the longest table needs, so their ranges do not
// overlap. The groups from 0x80000000 up have the top bit set, which makes their codes negative as
// int32.
constexpr TStatusGroup kStatusGroups[] = {
    Group(0x0u, kSuccessNames),
    Group(0x1000u, kVidCapStatusNames),
    Group(0x2000u, kImageStatusNames),
    Group(0x3000u, kFileStatusNames),
    Group(0x4000u, kDllStatusNames),
    Group(0x80000000u, kErrorNames),
    Group(0x80001000u, kVidCapErrorNames),
    Group(0x80002000u, kImageErrorNames),
    Group(0x80003000u, kFileErrorNames),
    Group(0x80004000u, kDllErrorNames),
};

// The code of a name in its group, for the kit results below.
constexpr int32 Code(uint32 first, int32 index) { return static_cast<int32>(first + static_cast<uint32>(index)); }

// The second argument repeats a position in the name tables by hand and must move with it. For
// example, kConnectError is 0x80001000 + 18 = 0x80001012, and entry 18 of kVidCapErrorNames is
// CVRES_VIDCAP_CONNECT_ERR.
constexpr int32 kError = Code(0x80000000u, 0);
constexpr int32 kOutOfMemory = Code(0x80000000u, 2);
constexpr int32 kOutOfThreads = Code(0x80000000u, 4);
constexpr int32 kInvalidParameter = Code(0x80000000u, 5);
constexpr int32 kVidCapError = Code(0x80001000u, 0);
constexpr int32 kMustInitialize = Code(0x80001000u, 5);
constexpr int32 kMustConnect = Code(0x80001000u, 6);
constexpr int32 kStopBeforeGrabs = Code(0x80001000u, 7);
constexpr int32 kConnectError = Code(0x80001000u, 18);
constexpr int32 kStartError = Code(0x80001000u, 20);
constexpr int32 kStopError = Code(0x80001000u, 21);
constexpr int32 kModeNotSupported = Code(0x80001000u, 26);
constexpr int32 kCaptureError = Code(0x80001000u, 27);
constexpr int32 kDeviceDisconnected = Code(0x80001000u, 28);
constexpr int32 kNoDevices = Code(0x80001000u, 32);
constexpr int32 kInvalidDeviceIndex = Code(0x80001000u, 33);
constexpr int32 kFormatNotSupported = Code(0x80001000u, 40);
constexpr int32 kImageInvalidData = Code(0x80002000u, 8);
constexpr int32 kFileDoesNotExist = Code(0x80003000u, 1);

// The one mode format the game takes: 24-bit colour.
constexpr int32 kFormatRgb24 = 22;

// Any other format becomes 0, which differs from kFormatRgb24, so the mode search passes over it.
int32 FormatCode(platform::TCameraFormat format) { return format == platform::TCameraFormat::Rgb24 ? kFormatRgb24 : 0; }

// Logs a failed kit call; true when it succeeded.
bool Succeeded(int32 status, const char* operation) {
  // The status groups from 0x1000 to 0x4000 are positive and therefore count as success too; only
  // codes with the top bit set are logged.
  if (status >= 0) {
    return true;
  }
  LogPrintf("TVideoCapture2: VidCap::%s failed: %s.", operation, VidCapResultName(status));
  return false;
}

// Some callers ignore the returned value and use this only to get a failure into the log.
bool Succeeded(TCameraResult result, const char* operation) { return Succeeded(VidCapStatus(result), operation); }

}  // namespace

// The switch has no default, so a compiler can warn about an enumerator without a case. A value
// that matches none ends as the general kVidCapError, which is still a failure.
int32 VidCapStatus(TCameraResult result) {
  switch (result) {
    case TCameraResult::Ok:
      return kVidCapSuccess;
    case TCameraResult::Failed:
      return kError;
    case TCameraResult::NoDevices:
      return kNoDevices;
    case TCameraResult::InvalidDeviceIndex:
      return kInvalidDeviceIndex;
    case TCameraResult::NotInitialized:
      return kMustInitialize;
    case TCameraResult::NotConnected:
      return kMustConnect;
    case TCameraResult::ConnectFailed:
      return kConnectError;
    case TCameraResult::InvalidMode:
      return kModeNotSupported;
    case TCameraResult::FormatNotSupported:
      return kFormatNotSupported;
    case TCameraResult::StillCapturing:
      return kStopBeforeGrabs;
    case TCameraResult::InvalidParameter:
      return kInvalidParameter;
    case TCameraResult::StartFailed:
      return kStartError;
    case TCameraResult::StopFailed:
      return kStopError;
    case TCameraResult::CaptureError:
      return kCaptureError;
    case TCameraResult::DeviceGone:
      return kDeviceDisconnected;
    case TCameraResult::OutOfMemory:
      return kOutOfMemory;
    case TCameraResult::OutOfThreads:
      return kOutOfThreads;
    case TCameraResult::FileNotFound:
      return kFileDoesNotExist;
    case TCameraResult::ImageUnreadable:
      return kImageInvalidData;
  }
  return kVidCapError;
}

// The search runs on the unsigned value. 0x80001014 lies outside the earlier groups, then gives
// offset 20 in the one starting at 0x80001000, hence CVRES_VIDCAP_START_ERR. The result points to
// a string literal, so the caller must not free it.
const char* VidCapResultName(int32 status) {
  const uint32 code = static_cast<uint32>(status);
  for (const TStatusGroup& group : kStatusGroups) {
    // With the lower bound tested first, the unsigned difference is a true offset and cannot have
    // wrapped.
    if (code >= group.first && code - group.first < static_cast<uint32>(group.count)) {
      return group.names[code - group.first];
    }
  }
  return "UNKNOWN";
}

// The user value is the object that Start passed as this, so that object must outlive the
// delivery; the destructor stops the kit for that reason.
bool VidCapImageCallback(TCameraResult status, const platform::TCameraFrame* image, void* user) {
  return static_cast<TVideoCapture2*>(user)->ImageCallback(VidCapStatus(status), image);
}

TVideoCapture2::TVideoCapture2() : TVideoCapture2(platform::AcquireCameraKit()) {}

TVideoCapture2::TVideoCapture2(std::unique_ptr<platform::TCameraKit> kit) : kitCapture(std::move(kit)) {
  // The test must use the member: the parameter has been moved from and is null by now.
  if (!kitCapture) {
    LogLine("TVideoCapture2::TVideoCapture2(): No devices found.");
    return;
  }
  if (!Succeeded(kitCapture->Init(), "Init")) {
    LogLine("TVideoCapture2::TVideoCapture2(): No devices found.");
  } else {
    int32_t deviceCount = 0;
    if (Succeeded(kitCapture->GetDeviceCount(&deviceCount), "GetNumDevices")) {
      for (int32 index = 0; index < deviceCount; ++index) {
        // A device that fails is left disconnected, so the next index can be tried on the same
        // kit.
        if (ConnectDevice(index, *kitCapture, width, height)) {
          // Black until the first frame arrives, so an early fetch shows no
          // leftover memory.
          const int32 bytes = width * height * bytesPerPixel;
          // 640 x 480 x 3 gives 921600 bytes. ImageCallback compares the buffer's count with this
          // product and drops frames while they differ, so the sizing has to come before Start.
          captureBuffer.SetCount(bytes);
          frameCopy.SetCount(bytes);
          std::memset(captureBuffer.Data(), 0, static_cast<size_t>(bytes));
          std::memset(frameCopy.Data(), 0, static_cast<size_t>(bytes));
          connected = true;
          break;
        }
      }
    }
  }
  // From here on, connected implies that a kit is held; Start and Stop use kitCapture on the
  // strength of that flag alone.
  if (!connected) {
    kitCapture.reset();
  }
}

TVideoCapture2::~TVideoCapture2() {
  if (kitCapture) {
    // Stopping first guarantees the kit's thread no longer writes into the
    // buffers freed below.
    kitCapture->Stop();
    // The teardown mirrors the setup, undoing StartCapture, Connect and Init in reverse order.
    kitCapture->Disconnect();
    kitCapture->Uninit();
    kitCapture.reset();
  }
}

bool TVideoCapture2::ConnectDevice(int32 index, platform::TCameraKit& kit, int32 w, int32 h) {
  std::string name;
  if (!Succeeded(kit.GetDeviceName(index, &name), "GetDeviceInfo")) {
    // The name serves only the log line, so failing to read it does not stop the connection.
    name.clear();
  }
  LogPrintf("TVideoCapture2::TVideoCapture2(): Connecting to device \"%s\"", name.c_str());

  if (!Succeeded(kit.Connect(index), "Connect")) {
    LogLine("TVideoCapture2::TVideoCapture2(): Failed to connect.");
    return false;
  }

  int32_t modeCount = 0;
  if (!Succeeded(kit.GetModeCount(&modeCount), "GetNumSupportedModes")) {
    // An unreadable count is treated as no modes: the loop is skipped and the device is
    // disconnected below.
    modeCount = 0;
  }
  for (int32 i = 0; i < modeCount; ++i) {
    platform::TCameraMode mode;
    if (!Succeeded(kit.GetMode(i, &mode), "GetModeInfo")) {
      continue;
    }
    // Only an exact match will do, because frames are copied without scaling or conversion. The
    // first matching mode in index order is taken.
    if (mode.width != w || mode.height != h || FormatCode(mode.format) != kFormatRgb24) {
      continue;
    }
    // A refusal gives up the whole device, without looking at its remaining modes.
    if (!Succeeded(kit.SetMode(i), "SetMode")) {
      Succeeded(kit.Disconnect(), "Disconnect");
      return false;
    }
    LogPrintf("TVideoCapture2::TVideoCapture2(): Connected at %ix%i 24bit.", w, h);
    return true;
  }
  LogPrintf("TVideoCapture2::TVideoCapture2(): No modes found matching %ix%i 24bit.", w, h);
  Succeeded(kit.Disconnect(), "Disconnect");
  return false;
}

void TVideoCapture2::Start() {
  if (!connected || capturing) {
    return;
  }
  // The flag is set only once the kit has accepted, so a failed start can be tried again. Frames
  // may arrive before it is set, which does no harm as ImageCallback does not read it.
  if (Succeeded(kitCapture->StartCapture(platform::TCameraImageType::Rgb24, VidCapImageCallback, this),
                "StartImageCap")) {
    capturing = true;
  }
}

void TVideoCapture2::Stop() {
  if (!connected || !capturing) {
    return;
  }
  Succeeded(kitCapture->Stop(), "Stop");
  // Cleared even when the kit reports a failure, so a later Start asks the kit again.
  capturing = false;
}

bool TVideoCapture2::ImageCallback(int32 status, const platform::TCameraFrame* image) {
  if (status < 0) {
    LogPrintf("TVideoCapture2::ImageCallback(): Failed: %s", VidCapResultName(status));
    return false;
  }
  // The copy below reads height x rowBytes bytes on the strength of these fields, so a mismatch
  // must be turned away here. Returning true drops just this frame and keeps the delivery going,
  // unlike a failed status.
  if (image == nullptr || image->pixels == nullptr || image->type != platform::TCameraImageType::Rgb24 ||
      image->width != width || image->height != height || image->bytesPerPixel != bytesPerPixel) {
    LogLine("TVideoCapture2::ImageCallback(): Incorrect format");
    return true;
  }
  const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(bytesPerPixel);
  if (captureBuffer.Count() != width * height * bytesPerPixel) {
    return true;  // no device connected: nowhere to keep a frame
  }
  lock.Enter();
  // Rows are copied one at a time to turn the picture upside down. The kit's rows are taken as
  // packed, 640 x 3 = 1920 bytes apart: buffer row 0 comes from byte offset 479 x 1920 = 919680.
  for (int32 i = 0; i < height; ++i) {
    std::memcpy(captureBuffer.Data() + static_cast<size_t>(i) * rowBytes,
                image->pixels + static_cast<size_t>(height - 1 - i) * rowBytes, rowBytes);
  }
  lock.Leave();
  return true;
}

// The second buffer lets the caller read after the lock is released while the kit's thread
// overwrites the first. Nothing marks a frame as new, so two calls between deliveries return the
// same picture.
TVideoCapture2::TFrameBytes TVideoCapture2::GetFrame() {
  if (!connected) {
    return {};
  }
  lock.Enter();
  // The constructor gives both buffers the same size, so this matters only if captureBuffer has
  // been resized since; the copy below relies on equal counts.
  if (frameCopy.Count() != captureBuffer.Count()) {
    frameCopy.SetCount(captureBuffer.Count());
  }
  std::memcpy(frameCopy.Data(), captureBuffer.Data(), static_cast<size_t>(captureBuffer.Count()));
  lock.Leave();
  return {frameCopy.Data(), frameCopy.Count()};
}
