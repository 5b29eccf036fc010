#include "platform/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

int Refuse(TOpenFailure* failure, TOpenFailure why) {
  if (failure != nullptr) {
    *failure = why;
  }
  return -1;
}

TOpenFailure FromErrno(int error) {
  return error == ENOENT || error == ENOTDIR ? TOpenFailure::Missing : TOpenFailure::Other;
}

}  // namespace

int OpenRegularFile(const char* path, TOpenFailure* failure, int64_t* size) {
  // Looked at before it is opened, so that no device is opened at all; and
  // opened without blocking, so that a pipe put in the file's place between
  // the two cannot hold the game up before the second look refuses it.
  struct stat info;
  if (::stat(path, &info) != 0) {
    return Refuse(failure, FromErrno(errno));
  }
  if (!S_ISREG(info.st_mode)) {
    return Refuse(failure, TOpenFailure::NotRegular);
  }
  const int descriptor = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) {
    return Refuse(failure, FromErrno(errno));
  }
  if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(descriptor);
    return Refuse(failure, TOpenFailure::NotRegular);
  }
  if (::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(descriptor);
    return Refuse(failure, TOpenFailure::Other);
  }
  if (failure != nullptr) {
    *failure = TOpenFailure::None;
  }
  if (size != nullptr) {
    *size = int64_t(info.st_size);
  }
  return descriptor;
}

}  // namespace platform
