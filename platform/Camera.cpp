/*
 * Chooses the camera backend afresh on each call, from the environment alone.
 */
#include "platform/Camera.h"

#include <cstdlib>
#include <filesystem>

#include "platform/CameraPictures.h"
#include "platform/CameraV4l2.h"

namespace platform {

std::unique_ptr<TCameraKit> AcquireCameraKit() {
  const char* pictures = std::getenv("ZEPHRANE_CAMERA");
  std::error_code error;
  // Passing the error code makes a failed lookup count as absent instead of throwing.
  if (pictures != nullptr && pictures[0] != '\0' && std::filesystem::exists(pictures, error)) {
    return CreatePictureCameraKit(pictures);
  }
  return CreateV4l2CameraKit(CreateSystemV4l2Calls());
}

}  // namespace platform
