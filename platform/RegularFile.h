#pragma once
// Opening a file that can be read to its end. Pictures, videos and the
// game's own files are read only from regular files: a pipe would hold the
// game in open() until something writes to it, and a device such as
// /dev/zero never ends. Anything else is refused before it is read.
#include <cstdint>

namespace platform {

enum class TOpenFailure : int32_t {
  None,
  Missing,     // nothing by that name (or a path through a missing folder)
  NotRegular,  // a folder, pipe, device or socket
  Other,       // no permission, too many open files...
};

// The descriptor (blocking reads, closed on exec) of the regular file at the
// path, opened for reading, or -1 with the reason in `failure`. `size`, when
// given, receives the file's size in bytes at the time it was opened. The
// caller closes the descriptor.
int OpenRegularFile(const char* path, TOpenFailure* failure = nullptr, int64_t* size = nullptr);

}  // namespace platform
