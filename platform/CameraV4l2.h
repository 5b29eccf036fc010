#pragma once
// The webcam backend of the camera kit: Video4Linux2 through libv4l2.
//
// The devices are the /dev/video* nodes that capture video and stream; a
// device's name is its card name. Its modes are its frame sizes; a size is
// offered in 24-bit RGB whenever the device delivers it in RGB or in any
// format libv4l2 converts (YUYV, MJPEG and the like), and libv4l2 then does
// the conversion. Frames are streamed through memory-mapped buffers on the
// kit's own thread.
//
// The few system calls the backend makes go through TV4l2Calls, so tests
// can put a fake device behind it.
#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/Camera.h"

namespace platform {

// Each call returns what its system call returns and sets errno the same way
// on failure. Open, Close, Ioctl, Mmap and Munmap are libv4l2's wrappers in
// the real backend; Poll waits on the descriptor Open returned. Calls come
// from the owner's thread and from the kit's thread.
class TV4l2Calls {
 public:
  virtual ~TV4l2Calls() = default;
  // The paths of the video nodes present, "/dev/video0" and so on.
  virtual std::vector<std::string> ListNodes() = 0;
  virtual int Open(const char* path, int flags) = 0;
  virtual int Close(int fd) = 0;
  virtual int Ioctl(int fd, unsigned long request, void* arg) = 0;
  virtual void* Mmap(size_t length, int prot, int flags, int fd, off_t offset) = 0;
  virtual int Munmap(void* start, size_t length) = 0;
  // Waits up to timeoutMs for the descriptor; revents receives what happened.
  virtual int Poll(int fd, short events, int timeoutMs, short* revents) = 0;
};

// The real calls: libv4l2 and the /dev folder.
std::unique_ptr<TV4l2Calls> CreateSystemV4l2Calls();

std::unique_ptr<TCameraKit> CreateV4l2CameraKit(std::unique_ptr<TV4l2Calls> calls);

}  // namespace platform
