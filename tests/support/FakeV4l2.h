#pragma once
// A fake Video4Linux2 device set behind the webcam backend's system calls:
// devices with their capabilities, formats and frame sizes, memory-mapped
// buffers, frames painted on demand, and an unplug at any moment.
//
// It answers as libv4l2 does for a device it converts: setting RGB24 on a
// device whose own formats are YUYV or MJPEG succeeds, and the frames come
// out as RGB24.
#include <errno.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/CameraV4l2.h"

namespace testcamera {

struct FakeFormat {
  uint32_t pixelFormat = V4L2_PIX_FMT_YUYV;
  std::vector<std::pair<uint32_t, uint32_t>> sizes;  // discrete frame sizes
  bool stepwise = false;                             // sizes[0] and sizes[1] are then the range's ends
  uint32_t step = 8;
};

struct FakeDevice {
  std::string path = "/dev/video0";
  std::string card = "Fake Camera";
  uint32_t caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
  std::vector<FakeFormat> formats;
  // What S_FMT turns into RGB24 (the device's own RGB24 or a format libv4l2
  // converts); otherwise the request comes back with the device's first
  // format.
  bool convertsToRgb = true;
  // Bytes per row of the delivered frames; 0 for width * 3.
  uint32_t bytesPerLine = 0;
  // Frames after which the device disappears by itself; -1 never.
  int32_t unplugAfterFrames = -1;
};

// Pixel (x, y) of frame n, rows from the top.
inline void PaintPixel(int32_t n, uint32_t x, uint32_t y, uint8_t* rgb) {
  rgb[0] = static_cast<uint8_t>(y);                    // red: the row
  rgb[1] = static_cast<uint8_t>((y >> 8) | (n << 2));  // green: high row bits and the frame number
  rgb[2] = static_cast<uint8_t>(x);                    // blue: the column
}

class FakeV4l2 : public platform::TV4l2Calls {
 public:
  explicit FakeV4l2(std::vector<FakeDevice> devices) {
    for (FakeDevice& device : devices) {
      State state;
      state.device = std::move(device);
      m_devices.push_back(std::move(state));
    }
  }

  // Makes every later call on the device fail as an unplugged one does.
  void Unplug(size_t device) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_devices[device].gone = true;
  }

  // Makes the next request fail with an error.
  void FailNext(unsigned long request, int error) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_failures[request] = error;
  }

  int OpenCount() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return static_cast<int>(m_fds.size());
  }
  int MappedCount() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_mapped;
  }
  int FramesDelivered() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_framesDelivered;
  }
  int CallCount() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_calls;
  }
  // The pixel format and size the last S_FMT settled on.
  v4l2_pix_format LastFormat(size_t device) {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_devices[device].format;
  }

  std::vector<std::string> ListNodes() override {
    std::lock_guard<std::mutex> guard(m_mutex);
    ++m_calls;
    std::vector<std::string> nodes;
    for (const State& state : m_devices) {
      nodes.push_back(state.device.path);
    }
    // The directory's order, not the numbers'.
    std::reverse(nodes.begin(), nodes.end());
    return nodes;
  }

  int Open(const char* path, int flags) override {
    std::lock_guard<std::mutex> guard(m_mutex);
    ++m_calls;
    for (size_t i = 0; i < m_devices.size(); ++i) {
      if (m_devices[i].device.path == path) {
        if (m_devices[i].gone) {
          return Fail(ENODEV);
        }
        const int fd = m_nextFd++;
        m_fds[fd] = i;
        return fd;
      }
    }
    return Fail(ENOENT);
  }

  int Close(int fd) override {
    std::lock_guard<std::mutex> guard(m_mutex);
    ++m_calls;
    return m_fds.erase(fd) == 1 ? 0 : Fail(EBADF);
  }

  int Ioctl(int fd, unsigned long request, void* arg) override {
    std::lock_guard<std::mutex> guard(m_mutex);
    ++m_calls;
    State* state = Find(fd);
    if (state == nullptr) {
      return Fail(EBADF);
    }
    if (state->gone) {
      return Fail(ENODEV);
    }
    const auto failure = m_failures.find(request);
    if (failure != m_failures.end()) {
      const int error = failure->second;
      m_failures.erase(failure);
      return Fail(error);
    }
    switch (request) {
      case VIDIOC_QUERYCAP: {
        auto* cap = static_cast<v4l2_capability*>(arg);
        std::memset(cap, 0, sizeof(*cap));
        std::memcpy(cap->card, state->device.card.data(), std::min(state->device.card.size(), sizeof(cap->card)));
        cap->capabilities = state->device.caps | V4L2_CAP_DEVICE_CAPS;
        cap->device_caps = state->device.caps;
        return 0;
      }
      case VIDIOC_ENUM_FMT: {
        auto* desc = static_cast<v4l2_fmtdesc*>(arg);
        if (desc->index >= state->device.formats.size()) {
          return Fail(EINVAL);
        }
        desc->pixelformat = state->device.formats[desc->index].pixelFormat;
        return 0;
      }
      case VIDIOC_ENUM_FRAMESIZES: {
        auto* size = static_cast<v4l2_frmsizeenum*>(arg);
        for (const FakeFormat& format : state->device.formats) {
          if (format.pixelFormat != size->pixel_format) {
            continue;
          }
          if (format.stepwise) {
            if (size->index != 0) {
              return Fail(EINVAL);
            }
            size->type = V4L2_FRMSIZE_TYPE_STEPWISE;
            size->stepwise = {format.sizes[0].first,  format.sizes[1].first,  format.step,
                              format.sizes[0].second, format.sizes[1].second, format.step};
            return 0;
          }
          if (size->index >= format.sizes.size()) {
            return Fail(EINVAL);
          }
          size->type = V4L2_FRMSIZE_TYPE_DISCRETE;
          size->discrete = {format.sizes[size->index].first, format.sizes[size->index].second};
          return 0;
        }
        return Fail(EINVAL);
      }
      case VIDIOC_S_FMT: {
        auto* format = static_cast<v4l2_format*>(arg);
        v4l2_pix_format& pix = format->fmt.pix;
        if (pix.pixelformat != V4L2_PIX_FMT_RGB24 || !state->device.convertsToRgb) {
          pix.pixelformat = state->device.formats.empty() ? 0 : state->device.formats[0].pixelFormat;
        }
        if (!HasSize(state->device, pix.width, pix.height)) {
          // The nearest the device has: here simply its first size.
          pix.width = state->device.formats[0].sizes[0].first;
          pix.height = state->device.formats[0].sizes[0].second;
        }
        pix.bytesperline = state->device.bytesPerLine != 0 ? state->device.bytesPerLine : pix.width * 3;
        pix.sizeimage = pix.bytesperline * pix.height;
        state->format = pix;
        return 0;
      }
      case VIDIOC_REQBUFS: {
        auto* request = static_cast<v4l2_requestbuffers*>(arg);
        state->buffers.assign(request->count, std::vector<uint8_t>(state->format.sizeimage));
        state->queued.clear();
        state->done.clear();
        return 0;
      }
      case VIDIOC_QUERYBUF: {
        auto* buffer = static_cast<v4l2_buffer*>(arg);
        if (buffer->index >= state->buffers.size()) {
          return Fail(EINVAL);
        }
        buffer->length = static_cast<uint32_t>(state->buffers[buffer->index].size());
        buffer->m.offset = buffer->index * kOffsetStep;
        return 0;
      }
      case VIDIOC_QBUF: {
        auto* buffer = static_cast<v4l2_buffer*>(arg);
        if (buffer->index >= state->buffers.size()) {
          return Fail(EINVAL);
        }
        state->queued.push_back(buffer->index);
        return 0;
      }
      case VIDIOC_DQBUF: {
        auto* buffer = static_cast<v4l2_buffer*>(arg);
        if (state->done.empty()) {
          return Fail(EAGAIN);
        }
        buffer->index = state->done.front();
        buffer->bytesused = state->format.sizeimage;
        buffer->flags = 0;
        state->done.pop_front();
        return 0;
      }
      case VIDIOC_STREAMON:
        state->streaming = true;
        return 0;
      case VIDIOC_STREAMOFF:
        state->streaming = false;
        return 0;
      default:
        return Fail(ENOTTY);
    }
  }

  void* Mmap(size_t length, int prot, int flags, int fd, off_t offset) override {
    std::lock_guard<std::mutex> guard(m_mutex);
    ++m_calls;
    State* state = Find(fd);
    const size_t index = static_cast<size_t>(offset) / kOffsetStep;
    if (state == nullptr || state->gone || index >= state->buffers.size() || length > state->buffers[index].size()) {
      errno = EINVAL;
      return MAP_FAILED;
    }
    ++m_mapped;
    return state->buffers[index].data();
  }

  int Munmap(void* start, size_t length) override {
    std::lock_guard<std::mutex> guard(m_mutex);
    ++m_calls;
    --m_mapped;
    return 0;
  }

  // A frame is ready a few milliseconds after the poll starts, as long as a
  // buffer is queued.
  int Poll(int fd, short events, int timeoutMs, short* revents) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(timeoutMs, 3)));
    std::lock_guard<std::mutex> guard(m_mutex);
    ++m_calls;
    *revents = 0;
    State* state = Find(fd);
    if (state == nullptr) {
      *revents = POLLNVAL;
      return 1;
    }
    if (state->device.unplugAfterFrames >= 0 && state->frames >= state->device.unplugAfterFrames) {
      state->gone = true;
    }
    if (state->gone) {
      *revents = POLLERR | POLLHUP;
      return 1;
    }
    if (!state->streaming || state->queued.empty()) {
      return 0;
    }
    const uint32_t index = state->queued.front();
    state->queued.pop_front();
    Paint(*state, state->buffers[index]);
    state->done.push_back(index);
    ++state->frames;
    ++m_framesDelivered;
    *revents = POLLIN;
    return 1;
  }

 private:
  static constexpr size_t kOffsetStep = 0x1000000;

  struct State {
    FakeDevice device;
    bool gone = false;
    v4l2_pix_format format{};
    std::vector<std::vector<uint8_t>> buffers;
    std::deque<uint32_t> queued;
    std::deque<uint32_t> done;
    bool streaming = false;
    int32_t frames = 0;
  };

  static int Fail(int error) {
    errno = error;
    return -1;
  }

  static bool HasSize(const FakeDevice& device, uint32_t w, uint32_t h) {
    for (const FakeFormat& format : device.formats) {
      for (const auto& size : format.sizes) {
        if (size.first == w && size.second == h) {
          return true;
        }
      }
    }
    return false;
  }

  State* Find(int fd) {
    const auto it = m_fds.find(fd);
    return it == m_fds.end() ? nullptr : &m_devices[it->second];
  }

  static void Paint(const State& state, std::vector<uint8_t>& buffer) {
    std::fill(buffer.begin(), buffer.end(), uint8_t(0xEE));  // row padding stays visible
    for (uint32_t y = 0; y < state.format.height; ++y) {
      for (uint32_t x = 0; x < state.format.width; ++x) {
        PaintPixel(state.frames, x, y, buffer.data() + y * state.format.bytesperline + x * 3);
      }
    }
  }

  std::mutex m_mutex;
  std::vector<State> m_devices;
  std::map<int, size_t> m_fds;
  std::map<unsigned long, int> m_failures;
  int m_nextFd = 100;
  int m_mapped = 0;
  int m_framesDelivered = 0;
  int m_calls = 0;
};

// A format with a list of discrete sizes.
inline FakeFormat Format(uint32_t pixelFormat, std::vector<std::pair<uint32_t, uint32_t>> sizes) {
  FakeFormat format;
  format.pixelFormat = pixelFormat;
  format.sizes = std::move(sizes);
  return format;
}

// A device with the given formats, each with one list of discrete sizes.
inline FakeDevice Device(const std::string& path, const std::string& card, std::vector<FakeFormat> formats) {
  FakeDevice device;
  device.path = path;
  device.card = card;
  device.formats = std::move(formats);
  return device;
}

}  // namespace testcamera
