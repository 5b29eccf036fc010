/*
 * Finds the V4L2 capture devices of a Linux system and streams one of them as tightly packed
 * 24-bit RGB frames, leaving pixel conversion to libv4l2. The calls build on each other: Init
 * lists the nodes, Connect opens one and lists its modes, SetMode fixes the format, and
 * StartCapture maps the driver's buffers and starts StreamLoop through m_delivery. StreamLoop then
 * takes filled buffers from the driver, copies each into m_frame, sends it and queues the buffer
 * again. The buffers, the frame and the chosen mode are shared with that loop, so Stop ends the
 * delivery before releasing them. System calls go through TV4l2Calls, so the kit can run on
 * another implementation of it.
 */
#include "platform/CameraV4l2.h"

#include <dirent.h>
#include <fcntl.h>
#include <libv4l2.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/CameraDelivery.h"

namespace platform {
namespace {

// A request, not a guarantee: the driver may grant another number, and StartCapture goes on with
// what it gets as long as there are at least two.
constexpr int32_t kBufferCount = 4;
// How long the kit's thread waits for a frame before looking at its stop
// flag again: the longest Stop can wait for it.
constexpr int kPollMilliseconds = 100;
// Consecutive transient failures (EIO, broken buffers) after which the
// stream counts as failed.
constexpr int32_t kMaxTransientFailures = 50;
// The size the game asks for; listed for devices whose sizes come as ranges.
constexpr uint32_t kPreferredWidth = 640;
constexpr uint32_t kPreferredHeight = 480;

// Formats libv4l2 converts to RGB24 (its own included).
constexpr uint32_t kConvertibleFormats[] = {
    V4L2_PIX_FMT_RGB24,  V4L2_PIX_FMT_BGR24,  V4L2_PIX_FMT_RGB565, V4L2_PIX_FMT_ABGR32, V4L2_PIX_FMT_XBGR32,
    V4L2_PIX_FMT_ARGB32, V4L2_PIX_FMT_XRGB32, V4L2_PIX_FMT_YUYV,   V4L2_PIX_FMT_YVYU,   V4L2_PIX_FMT_UYVY,
    V4L2_PIX_FMT_YUV420, V4L2_PIX_FMT_YVU420, V4L2_PIX_FMT_NV12,   V4L2_PIX_FMT_NV16,   V4L2_PIX_FMT_MJPEG,
    V4L2_PIX_FMT_JPEG,   V4L2_PIX_FMT_SBGGR8, V4L2_PIX_FMT_SGBRG8, V4L2_PIX_FMT_SGRBG8, V4L2_PIX_FMT_SRGGB8,
    V4L2_PIX_FMT_GREY,
};

bool IsConvertible(uint32_t pixelFormat) {
  return std::find(std::begin(kConvertibleFormats), std::end(kConvertibleFormats), pixelFormat) !=
         std::end(kConvertibleFormats);
}

// The number at the end of "/dev/videoN", for sorting the nodes.
long NodeNumber(const std::string& path) {
  // For "/dev/video10" the last non-digit is the "o" at index 9, so the number is read from index
  // 10 and gives 10. A path that ends without digits gives -1 and sorts first.
  const size_t digits = path.find_last_not_of("0123456789");
  return digits + 1 < path.size() ? std::strtol(path.c_str() + digits + 1, nullptr, 10) : -1;
}

// Descriptors from v4l2_open have to go through the matching v4l2_ calls, since that is where
// libv4l2 does its format conversion. Poll is the exception and uses the plain system call, as
// libv4l2 has no version of it.
class TSystemV4l2Calls : public TV4l2Calls {
 public:
  std::vector<std::string> ListNodes() override {
    std::vector<std::string> nodes;
    DIR* dev = opendir("/dev");
    if (dev == nullptr) {
      return nodes;
    }
    while (const dirent* entry = readdir(dev)) {
      const char* name = entry->d_name;
      // The test for an empty rest is needed because a bare "video" would otherwise pass: strspn
      // and strlen of an empty string are both 0. Names such as "video0a" fail, since the digits
      // span 1 of 2 characters.
      if (std::strncmp(name, "video", 5) == 0 && name[5] != '\0' &&
          std::strspn(name + 5, "0123456789") == std::strlen(name + 5)) {
        nodes.push_back(std::string("/dev/") + name);
      }
    }
    closedir(dev);
    return nodes;
  }
  int Open(const char* path, int flags) override { return v4l2_open(path, flags); }
  int Close(int fd) override { return v4l2_close(fd); }
  int Ioctl(int fd, unsigned long request, void* arg) override { return v4l2_ioctl(fd, request, arg); }
  void* Mmap(size_t length, int prot, int flags, int fd, off_t offset) override {
    return v4l2_mmap(nullptr, length, prot, flags, fd, static_cast<int64_t>(offset));
  }
  int Munmap(void* start, size_t length) override { return v4l2_munmap(start, length); }
  int Poll(int fd, short events, int timeoutMs, short* revents) override {
    // The returned events start at 0, so the caller reads no events after a timeout.
    pollfd entry{fd, events, 0};
    const int result = ::poll(&entry, 1, timeoutMs);
    *revents = entry.revents;
    return result;
  }
};

// The position of an entry in m_devices is the device index callers use, so an index holds until
// the next Init or Uninit. The path opens the device; the name is the text its driver reports.
struct TDevice {
  std::string path;
  std::string name;
};

// A mode and the pixel format that gives it.
struct TDeviceMode {
  TCameraMode mode;
  uint32_t pixelFormat = 0;
};

// The length is kept because unmapping needs the same length the buffer was mapped with.
struct TMappedBuffer {
  void* start = nullptr;
  size_t length = 0;
};

class TV4l2CameraKit : public TCameraKit {
 public:
  explicit TV4l2CameraKit(std::unique_ptr<TV4l2Calls> calls) : m_calls(std::move(calls)) {}
  ~TV4l2CameraKit() override { Uninit(); }

  TCameraResult Init() override;
  TCameraResult Uninit() override;
  TCameraResult GetDeviceCount(int32_t* count) override;
  TCameraResult GetDeviceName(int32_t index, std::string* name) override;
  TCameraResult Connect(int32_t index) override;
  TCameraResult Disconnect() override;
  TCameraResult GetModeCount(int32_t* count) override;
  TCameraResult GetMode(int32_t index, TCameraMode* mode) override;
  TCameraResult SetMode(int32_t index) override;
  TCameraResult StartCapture(TCameraImageType type, TCameraCallback callback, void* user) override;
  TCameraResult Stop() override;

 private:
  // Retries calls a signal interrupted.
  int Ioctl(unsigned long request, void* arg);
  // The result for a failed call: a lost device, or the given failure.
  TCameraResult Failure(TCameraResult otherwise);
  void ListModes();
  void AddSize(uint32_t width, uint32_t height, uint32_t pixelFormat);
  void ReleaseBuffers();
  void StreamLoop();
  // Hands one dequeued buffer to the callback; false when delivery should end.
  bool Deliver(const v4l2_buffer& buffer);

  // Owned by the kit and used until the destructor's Uninit has closed the device.
  std::unique_ptr<TV4l2Calls> m_calls;
  bool m_initialized = false;
  std::vector<TDevice> m_devices;

  // Negative means not connected; the other methods test this rather than a separate flag.
  int m_fd = -1;
  bool m_deviceGone = false;  // an unplugged device: later clean-up fails quietly
  std::vector<TDeviceMode> m_modes;
  // Stays -1 from Connect until a SetMode succeeds, and StartCapture refuses to run before that.
  int32_t m_modeIndex = -1;
  uint32_t m_bytesPerLine = 0;

  // Entry i is the driver's buffer i, because StartCapture maps them in index order. Deliver
  // relies on this when it looks up a dequeued buffer.
  std::vector<TMappedBuffer> m_buffers;
  std::vector<uint8_t> m_frame;  // the tightly packed frame handed out
  TCameraDelivery m_delivery;
  // Separate from m_deviceGone, which is a plain bool for the owner's calls. Stop copies this flag
  // over once the delivery has ended.
  std::atomic<bool> m_lost{false};  // set by the kit's thread when the device went away
};

int TV4l2CameraKit::Ioctl(unsigned long request, void* arg) {
  int result;
  do {
    result = m_calls->Ioctl(m_fd, request, arg);
  } while (result == -1 && errno == EINTR);
  return result;
}

// Reads errno, so it must come straight after the failed call, before any clean-up that could
// overwrite it. It also sets m_deviceGone, which ReleaseBuffers looks at.
TCameraResult TV4l2CameraKit::Failure(TCameraResult otherwise) {
  if (errno == ENODEV) {
    m_deviceGone = true;
    return TCameraResult::DeviceGone;
  }
  return otherwise;
}

TCameraResult TV4l2CameraKit::Init() {
  if (m_initialized) {
    Uninit();
  }
  std::vector<std::string> nodes = m_calls->ListNodes();
  // Sorted by number because text order would put "/dev/video10" before "/dev/video2".
  std::sort(nodes.begin(), nodes.end(),
            [](const std::string& a, const std::string& b) { return NodeNumber(a) < NodeNumber(b); });
  for (const std::string& path : nodes) {
    const int fd = m_calls->Open(path.c_str(), O_RDWR | O_NONBLOCK);
    if (fd < 0) {
      continue;
    }
    v4l2_capability capability{};
    // Called on m_calls directly, since the kit's own Ioctl works on m_fd and no device is
    // connected here.
    if (m_calls->Ioctl(fd, VIDIOC_QUERYCAP, &capability) == 0) {
      // One driver can serve several nodes. The capabilities field describes the whole device,
      // while device_caps, when flagged as present, describes just the node that was opened.
      const uint32_t caps =
          (capability.capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? capability.device_caps : capability.capabilities;
      // Metadata and output nodes of the same camera are left out.
      if ((caps & V4L2_CAP_VIDEO_CAPTURE) != 0 && (caps & V4L2_CAP_STREAMING) != 0) {
        const char* card = reinterpret_cast<const char*>(capability.card);
        m_devices.push_back({path, std::string(card, strnlen(card, sizeof(capability.card)))});
      }
    }
    m_calls->Close(fd);
  }
  // Set even when no device was found: Init then returns NoDevices, but GetDeviceCount succeeds
  // with 0 and Uninit is accepted.
  m_initialized = true;
  return m_devices.empty() ? TCameraResult::NoDevices : TCameraResult::Ok;
}

TCameraResult TV4l2CameraKit::Uninit() {
  if (!m_initialized) {
    return TCameraResult::NotInitialized;
  }
  if (m_fd >= 0) {
    Disconnect();
  }
  m_devices.clear();
  m_initialized = false;
  return TCameraResult::Ok;
}

TCameraResult TV4l2CameraKit::GetDeviceCount(int32_t* count) {
  if (!m_initialized) {
    return TCameraResult::NotInitialized;
  }
  *count = static_cast<int32_t>(m_devices.size());
  return TCameraResult::Ok;
}

TCameraResult TV4l2CameraKit::GetDeviceName(int32_t index, std::string* name) {
  if (!m_initialized) {
    return TCameraResult::NotInitialized;
  }
  if (index < 0 || index >= static_cast<int32_t>(m_devices.size())) {
    return TCameraResult::InvalidDeviceIndex;
  }
  *name = m_devices[static_cast<size_t>(index)].name;
  return TCameraResult::Ok;
}

TCameraResult TV4l2CameraKit::Connect(int32_t index) {
  if (!m_initialized) {
    return TCameraResult::NotInitialized;
  }
  if (index < 0 || index >= static_cast<int32_t>(m_devices.size())) {
    return TCameraResult::InvalidDeviceIndex;
  }
  // The index is checked first, so a bad one leaves the present connection alone. A failed open
  // below does not: the old device is closed by then.
  if (m_fd >= 0) {
    Disconnect();
  }
  // Non-blocking, so that no call on a device that stopped answering can
  // hold the kit's thread or the owner.
  const int fd = m_calls->Open(m_devices[static_cast<size_t>(index)].path.c_str(), O_RDWR | O_NONBLOCK);
  if (fd < 0) {
    return TCameraResult::ConnectFailed;
  }
  m_fd = fd;
  // Both flags speak of the previous connection; left set, they would make StartCapture or Stop
  // treat the new device as unplugged.
  m_deviceGone = false;
  m_lost = false;
  ListModes();
  return TCameraResult::Ok;
}

// Keeps one entry per size, however many formats offer it. A convertible format is recorded as
// RGB24, the format SetMode will then request, and not as the device's own. If 640 x 480 was first
// listed with an unconvertible format and comes again with YUYV, the entry is upgraded from Other
// to Rgb24; the reverse order changes nothing.
void TV4l2CameraKit::AddSize(uint32_t width, uint32_t height, uint32_t pixelFormat) {
  // The upper bound keeps the casts to int32_t below from turning negative.
  if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) {
    return;
  }
  const bool rgb = IsConvertible(pixelFormat);
  for (TDeviceMode& known : m_modes) {
    if (known.mode.width == static_cast<int32_t>(width) && known.mode.height == static_cast<int32_t>(height)) {
      if (rgb && known.mode.format != TCameraFormat::Rgb24) {
        known.mode.format = TCameraFormat::Rgb24;
        known.pixelFormat = V4L2_PIX_FMT_RGB24;
      }
      return;
    }
  }
  TDeviceMode mode;
  mode.mode.width = static_cast<int32_t>(width);
  mode.mode.height = static_cast<int32_t>(height);
  mode.mode.format = rgb ? TCameraFormat::Rgb24 : TCameraFormat::Other;
  mode.pixelFormat = rgb ? V4L2_PIX_FMT_RGB24 : pixelFormat;
  m_modes.push_back(mode);
}

void TV4l2CameraKit::ListModes() {
  m_modes.clear();
  m_modeIndex = -1;
  // libv4l2 lists the formats it converts to (flagged as emulated) beside the
  // device's own; both count.
  for (uint32_t f = 0;; ++f) {
    v4l2_fmtdesc format{};
    format.index = f;
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (Ioctl(VIDIOC_ENUM_FMT, &format) != 0) {
      break;
    }
    bool listed = false;
    for (uint32_t s = 0;; ++s) {
      v4l2_frmsizeenum size{};
      size.index = s;
      size.pixel_format = format.pixelformat;
      if (Ioctl(VIDIOC_ENUM_FRAMESIZES, &size) != 0) {
        break;
      }
      listed = true;
      if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
        AddSize(size.discrete.width, size.discrete.height, format.pixelformat);
        continue;
      }
      // A range: its ends, and the game's size when the range holds it.
      const v4l2_frmsize_stepwise& range = size.stepwise;
      AddSize(range.min_width, range.min_height, format.pixelformat);
      // A step of 0 would divide by zero in the test below. With a minimum width of 160 and a step
      // of 16, 640 fits because 480 % 16 is 0; with a minimum of 48 and a step of 32 it does not,
      // because 592 % 32 is 16.
      const uint32_t stepX = std::max<uint32_t>(range.step_width, 1);
      const uint32_t stepY = std::max<uint32_t>(range.step_height, 1);
      if (kPreferredWidth >= range.min_width && kPreferredWidth <= range.max_width &&
          kPreferredHeight >= range.min_height && kPreferredHeight <= range.max_height &&
          (kPreferredWidth - range.min_width) % stepX == 0 && (kPreferredHeight - range.min_height) % stepY == 0) {
        AddSize(kPreferredWidth, kPreferredHeight, format.pixelformat);
      }
      AddSize(range.max_width, range.max_height, format.pixelformat);
      // A range is described whole by its first entry, so there is no further index to ask for.
      break;
    }
    if (!listed) {
      // A driver that does not list sizes: the size the format has now.
      v4l2_format current{};
      current.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      // The current size is taken just for the format the device is set to now; it says nothing
      // about the other formats in the list.
      if (Ioctl(VIDIOC_G_FMT, &current) == 0 && current.fmt.pix.pixelformat == format.pixelformat) {
        AddSize(current.fmt.pix.width, current.fmt.pix.height, format.pixelformat);
      }
    }
  }
}

TCameraResult TV4l2CameraKit::Disconnect() {
  if (m_fd < 0) {
    return TCameraResult::NotConnected;
  }
  // Must come before the close, since StreamLoop polls m_fd and the buffers are released through
  // it.
  Stop();
  m_calls->Close(m_fd);
  m_fd = -1;
  m_modes.clear();
  m_modeIndex = -1;
  return TCameraResult::Ok;
}

TCameraResult TV4l2CameraKit::GetModeCount(int32_t* count) {
  if (m_fd < 0) {
    return TCameraResult::NotConnected;
  }
  *count = static_cast<int32_t>(m_modes.size());
  return TCameraResult::Ok;
}

TCameraResult TV4l2CameraKit::GetMode(int32_t index, TCameraMode* mode) {
  if (m_fd < 0) {
    return TCameraResult::NotConnected;
  }
  if (index < 0 || index >= static_cast<int32_t>(m_modes.size())) {
    return TCameraResult::InvalidMode;
  }
  *mode = m_modes[static_cast<size_t>(index)].mode;
  return TCameraResult::Ok;
}

TCameraResult TV4l2CameraKit::SetMode(int32_t index) {
  if (m_fd < 0) {
    return TCameraResult::NotConnected;
  }
  if (index < 0 || index >= static_cast<int32_t>(m_modes.size())) {
    return TCameraResult::InvalidMode;
  }
  // StreamLoop and Deliver read the mode and the row length while they run, so neither may change
  // under them.
  if (m_delivery.IsDelivering()) {
    return TCameraResult::StillCapturing;
  }
  const TDeviceMode& wanted = m_modes[static_cast<size_t>(index)];
  v4l2_format format{};
  format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  format.fmt.pix.width = static_cast<uint32_t>(wanted.mode.width);
  format.fmt.pix.height = static_cast<uint32_t>(wanted.mode.height);
  format.fmt.pix.pixelformat = wanted.pixelFormat;
  format.fmt.pix.field = V4L2_FIELD_ANY;
  if (Ioctl(VIDIOC_S_FMT, &format) != 0) {
    return Failure(TCameraResult::FormatNotSupported);
  }
  // Drivers answer with the nearest they have; only the exact mode will do.
  if (format.fmt.pix.pixelformat != wanted.pixelFormat ||
      static_cast<int32_t>(format.fmt.pix.width) != wanted.mode.width ||
      static_cast<int32_t>(format.fmt.pix.height) != wanted.mode.height) {
    return TCameraResult::FormatNotSupported;
  }
  // Rows may be padded, so the driver's row length is kept, but never less than the pixels need.
  // At a width of 640, a reported 2048 stays 2048, while a reported 0 becomes 1920.
  m_bytesPerLine = std::max<uint32_t>(format.fmt.pix.bytesperline, static_cast<uint32_t>(wanted.mode.width) * 3u);
  m_modeIndex = index;
  return TCameraResult::Ok;
}

// Undoes any part of the buffer set-up, so the error paths of StartCapture use it as well as Stop.
// Unmapping comes first, because a driver can refuse to free buffers that are still mapped. A
// request for 0 buffers is what frees them; it is skipped for a device that is gone.
void TV4l2CameraKit::ReleaseBuffers() {
  for (const TMappedBuffer& buffer : m_buffers) {
    m_calls->Munmap(buffer.start, buffer.length);
  }
  m_buffers.clear();
  if (!m_deviceGone) {
    v4l2_requestbuffers none{};
    none.count = 0;
    none.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    none.memory = V4L2_MEMORY_MMAP;
    Ioctl(VIDIOC_REQBUFS, &none);
  }
}

// Sets up in the order V4L2 needs: request the buffers, map and queue each one, switch the stream
// on, then start the thread. A failure after the request succeeds releases what was obtained so
// far, and its result is worked out first because that depends on errno.
TCameraResult TV4l2CameraKit::StartCapture(TCameraImageType type, TCameraCallback callback, void* user) {
  const TCameraResult ready = m_delivery.CheckStart(m_fd >= 0, type, callback);
  if (ready != TCameraResult::Ok) {
    return ready;
  }
  if (m_deviceGone) {
    return TCameraResult::DeviceGone;
  }
  // SetMode accepts a mode whose format is Other, but such a mode cannot be captured and is turned
  // away here.
  if (m_modeIndex < 0 || m_modes[static_cast<size_t>(m_modeIndex)].mode.format != TCameraFormat::Rgb24) {
    return TCameraResult::FormatNotSupported;
  }

  v4l2_requestbuffers request{};
  request.count = kBufferCount;
  request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  request.memory = V4L2_MEMORY_MMAP;
  if (Ioctl(VIDIOC_REQBUFS, &request) != 0) {
    return Failure(TCameraResult::StartFailed);
  }
  if (request.count < 2) {
    ReleaseBuffers();
    return TCameraResult::OutOfMemory;
  }
  for (uint32_t i = 0; i < request.count; ++i) {
    v4l2_buffer buffer{};
    buffer.index = i;
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    if (Ioctl(VIDIOC_QUERYBUF, &buffer) != 0) {
      const TCameraResult result = Failure(TCameraResult::StartFailed);
      ReleaseBuffers();
      return result;
    }
    void* start = m_calls->Mmap(buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, buffer.m.offset);
    if (start == MAP_FAILED) {
      const TCameraResult result = Failure(TCameraResult::OutOfMemory);
      ReleaseBuffers();
      return result;
    }
    // Recorded before the buffer is queued, so that a failed queueing still gets this mapping
    // released.
    m_buffers.push_back({start, buffer.length});
    if (Ioctl(VIDIOC_QBUF, &buffer) != 0) {
      const TCameraResult result = Failure(TCameraResult::StartFailed);
      ReleaseBuffers();
      return result;
    }
  }
  v4l2_buf_type streamType = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (Ioctl(VIDIOC_STREAMON, &streamType) != 0) {
    const TCameraResult result = Failure(TCameraResult::StartFailed);
    ReleaseBuffers();
    return result;
  }

  const TCameraMode& mode = m_modes[static_cast<size_t>(m_modeIndex)].mode;
  // Sized before the thread starts, because Deliver writes into it without checking. For 640 x 480
  // that is 921600 bytes.
  m_frame.assign(static_cast<size_t>(mode.width) * static_cast<size_t>(mode.height) * 3u, 0);
  if (!m_delivery.Start(callback, user, [this] { StreamLoop(); })) {
    Ioctl(VIDIOC_STREAMOFF, &streamType);
    ReleaseBuffers();
    return TCameraResult::OutOfThreads;
  }
  return TCameraResult::Ok;
}

TCameraResult TV4l2CameraKit::Stop() {
  if (!m_delivery.IsDelivering()) {
    return TCameraResult::Ok;
  }
  // The delivery ends before anything is unmapped, as StreamLoop may be copying from a mapped
  // buffer.
  m_delivery.Stop();
  if (m_lost) {
    m_deviceGone = true;
  }
  TCameraResult result = TCameraResult::Ok;
  if (!m_deviceGone) {
    v4l2_buf_type streamType = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (Ioctl(VIDIOC_STREAMOFF, &streamType) != 0) {
      // A device unplugged since the last frame has nothing left to stop.
      result = Failure(TCameraResult::StopFailed);
      if (result == TCameraResult::DeviceGone) {
        result = TCameraResult::Ok;
      }
    }
  }
  // Runs even when switching the stream off failed, so a StopFailed result does not leave the
  // buffers mapped.
  ReleaseBuffers();
  return result;
}

// Copies the buffer into m_frame row by row, dropping any padding; StreamLoop sends the frame
// afterwards. False means the buffer holds too little data for a whole picture, which StreamLoop
// counts as a transient failure.
bool TV4l2CameraKit::Deliver(const v4l2_buffer& buffer) {
  const TCameraMode& mode = m_modes[static_cast<size_t>(m_modeIndex)].mode;
  const size_t rowBytes = static_cast<size_t>(mode.width) * 3u;
  // The last row needs no padding after it. For 640 x 480 with rows of 2048 bytes this is 2048 *
  // 479 + 1920 = 982912, so a buffer that ends right after the last pixel is accepted.
  const size_t needed = static_cast<size_t>(m_bytesPerLine) * static_cast<size_t>(mode.height - 1) + rowBytes;
  const TMappedBuffer& mapped = m_buffers[buffer.index];
  // A bytesused of 0 is taken as not filled in, and the mapped length stands in for it. Otherwise
  // the smaller of the two counts, so the copy stays inside the mapping.
  const size_t available = buffer.bytesused != 0 ? std::min<size_t>(buffer.bytesused, mapped.length) : mapped.length;
  if (available < needed) {
    return false;
  }
  const uint8_t* source = static_cast<const uint8_t*>(mapped.start);
  for (int32_t row = 0; row < mode.height; ++row) {
    std::memcpy(m_frame.data() + static_cast<size_t>(row) * rowBytes,
                source + static_cast<size_t>(row) * m_bytesPerLine, rowBytes);
  }
  return true;
}

// Runs on the delivery's thread until a stop is requested, the callback side ends it or the stream
// fails. The reference to the mode stays valid because m_modes is cleared or rebuilt only after
// Disconnect has stopped the delivery.
void TV4l2CameraKit::StreamLoop() {
  const TCameraMode& mode = m_modes[static_cast<size_t>(m_modeIndex)].mode;
  int32_t transientFailures = 0;
  TCameraResult failure = TCameraResult::Ok;
  while (!m_delivery.StopRequested()) {
    short revents = 0;
    const int ready = m_calls->Poll(m_fd, POLLIN, kPollMilliseconds, &revents);
    if (ready < 0 && errno != EINTR) {
      failure = errno == ENODEV ? TCameraResult::DeviceGone : TCameraResult::CaptureError;
      break;
    }
    // Covers a timeout and an interrupted poll. Neither counts as a failure, so a device that is
    // merely silent is waited on until a stop is requested.
    if (ready <= 0) {
      continue;
    }
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    if (Ioctl(VIDIOC_DQBUF, &buffer) != 0) {
      if (errno == ENODEV) {
        failure = TCameraResult::DeviceGone;
        break;
      }
      // EAGAIN after a wake-up without a frame, EIO for a lost frame; an
      // error the poll keeps reporting without frames ends the stream.
      if (errno == EAGAIN && (revents & (POLLERR | POLLHUP | POLLNVAL)) == 0) {
        continue;
      }
      // EAGAIN gets here only with an error event set. Poll would then return at once each time,
      // so without the count the loop could spin forever. The 49th failure in a row is still
      // tolerated; the 50th ends the stream.
      if ((errno == EAGAIN || errno == EIO) && ++transientFailures < kMaxTransientFailures) {
        continue;
      }
      failure = TCameraResult::CaptureError;
      break;
    }
    bool keepGoing = true;
    // The index is checked before Deliver uses it to look up the mapping. The failure count
    // restarts only once a picture has been copied whole.
    if (buffer.index < m_buffers.size() && (buffer.flags & V4L2_BUF_FLAG_ERROR) == 0 && Deliver(buffer)) {
      transientFailures = 0;
      keepGoing = m_delivery.SendFrame(mode.width, mode.height, m_frame.data());
    } else if (++transientFailures >= kMaxTransientFailures) {
      failure = TCameraResult::CaptureError;
      break;
    }
    // Broken buffers are queued again too; otherwise each one would leave the driver with one
    // buffer fewer to fill.
    if (Ioctl(VIDIOC_QBUF, &buffer) != 0) {
      failure = errno == ENODEV ? TCameraResult::DeviceGone : TCameraResult::CaptureError;
      break;
    }
    if (!keepGoing) {
      break;
    }
  }
  // A requested stop or a refused frame ends the loop without a failure, and nothing is reported
  // for it.
  if (failure == TCameraResult::Ok) {
    return;
  }
  // Said once: the stream is over until the owner starts it again.
  if (failure == TCameraResult::DeviceGone) {
    m_lost = true;
  }
  // An owner who is already stopping gets no failure report, though m_lost above is still set for
  // Stop to read.
  if (!m_delivery.StopRequested()) {
    m_delivery.SendFailure(failure);
  }
}

}  // namespace

std::unique_ptr<TV4l2Calls> CreateSystemV4l2Calls() { return std::make_unique<TSystemV4l2Calls>(); }

// The kit takes ownership of the calls. No device is touched until Init.
std::unique_ptr<TCameraKit> CreateV4l2CameraKit(std::unique_ptr<TV4l2Calls> calls) {
  return std::make_unique<TV4l2CameraKit>(std::move(calls));
}

}  // namespace platform
