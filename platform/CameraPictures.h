#pragma once
// The picture-file backend of the camera kit: plays pictures as a camera, for
// tests and for players who have photos of their pages but no webcam.
//
// The path names one picture or a folder of them (PNG or JPEG, taken in name
// order). It is the kit's one device, named by the path, with one mode:
// 640 x 480 in 24-bit RGB. Every picture is scaled to that size, and the
// pictures are delivered one a frame, in order and over and over, at 30
// frames a second on the kit's own thread. Connecting decodes the first
// picture; the others are decoded as they come to be played, so a folder of
// thousands costs the memory of a few frames.
#include <cstddef>
#include <memory>
#include <string>

#include "platform/Camera.h"

namespace platform {

std::unique_ptr<TCameraKit> CreatePictureCameraKit(const std::string& path);

// How many pictures a kit made by CreatePictureCameraKit holds decoded now
// (0 for any other kit). Read while the kit is not capturing.
size_t DecodedPictureCount(const TCameraKit& pictureKit);

}  // namespace platform
