#pragma once
// The page straightened on the processor, for tests and the scan harness.
//
// It draws what the capture process draws on the graphics card: the camera
// frame staged in the top-left of a 1024 x 512 texture, mapped onto a 10 x 10
// grid of quads whose vertices take their texture coordinates from the
// projective map of the pose's four image corners; the coordinates are
// interpolated affinely across each quad's two triangles, with bilinear
// filtering.
#include "core/Array.h"
#include "core/Types.h"

class TPagePose;

namespace pagesim {

// frame: frameWidth * frameHeight RGB pixels in the camera connection's row
// order (row 0 at the bottom of the picture). out: size * size words of
// bytes blue, green, red, alpha (a render-target read-back), rows from the
// top of the page, corner 0 at the top left. False, with out untouched, while
// the pose has no accepted fit or the frame is too small for its size.
bool RectifyPage(const TPagePose& pose, const uint8* frame, int32 frameWidth, int32 frameHeight, int32 size,
                 TArray<uint32>& out);

}  // namespace pagesim
