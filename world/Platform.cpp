// One platform: its place in the nesting, its heights and ramp, and the page
// to world rules. The mesh and raise are in PlatformMesh.cpp.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/Log.h"
#include "core/Scalar.h"
#include "core/Segment.h"
#include "world/Platforms.h"

void TPlatforms::TPlatform::Init(const TMarker& newMarker, const TOutline* newRegion, const TPlatforms& platforms) {
  marker = newMarker;
  region = newRegion;
  pageMatrix = platforms.pageMatrix;
  inversePageMatrix = platforms.inversePageMatrix;
  width = platforms.width;
  height = platforms.height;
  heightUnit = platforms.heightUnit;
  perimeter = region != nullptr ? region->Perimeter() : 0.0f;
  childCount = 0;
  parent = nullptr;
  minHeight = 0;
  maxHeight = 0;
  ringSize = 0;
  failure = "";
}

void TPlatforms::TPlatform::SetParent(TPlatform* p) {
  if (parent != nullptr) {
    for (int32 i = 0; i < parent->childCount; ++i) {
      if (parent->children[i] == this) {
        parent->children[i] = parent->children[parent->childCount - 1];
        parent->children[--parent->childCount] = nullptr;
        break;
      }
    }
  }
  parent = p;
  if (p != nullptr && Check(p->childCount < kMaxChildren)) {
    p->children[p->childCount++] = this;
  }
}

void TPlatforms::TPlatform::ComputeHeights() {
  const bool ramp = marker.type == MARKER_PLATFORM_RAMP_ABS || marker.type == MARKER_PLATFORM_RAMP_REL;
  if (ramp) {
    minHeight = std::min(marker.height0, marker.height1);
    maxHeight = std::max(marker.height0, marker.height1);
  } else {
    minHeight = maxHeight = marker.height0;
  }
  // Heights are as a file wrote them: a sum of two extreme ones stays at the
  // end of the range instead of overflowing.
  if (IsRelativePlatformMarker(marker.type) && parent != nullptr) {
    minHeight = SaturatingAdd(minHeight, parent->minHeight);
    maxHeight = SaturatingAdd(maxHeight, parent->maxHeight);
  }
  // A surface below the ground would leave the laser intro raising the
  // platform toward a height it never reaches; the ground is the floor.
  if (minHeight < 0) {
    LogPrintf("TPlatform::ComputeHeights(): the platform at (%.3f, %.3f) reaches %i height units below the ground; "
              "clamped to 0",
              double(marker.x), double(marker.y), minHeight);
    minHeight = 0;
    maxHeight = std::max(maxHeight, 0);
  }
  for (int32 i = 0; i < childCount; ++i) {
    children[i]->ComputeHeights();
  }
  if (ramp && region != nullptr) {
    const TVec2 d{std::cos(-marker.angle), std::sin(-marker.angle)};
    const TVec2 m = MarkerPixel();
    float smin = FLT_MAX;
    float smax = -FLT_MAX;
    for (uint32 packed : region->points) {
      const TVec2 p{float(PointX(packed)), float(PointY(packed))};
      const float s = Vec2Dot(p - m, d);
      smin = std::min(smin, s);
      smax = std::max(smax, s);
    }
    if (smin > smax) {
      smin = smax = 0.0f;  // a region without points: the ramp collapses onto the marker
    }
    rampStart = m + d * smin;
    rampEnd = m + d * smax;
  }
}

float TPlatforms::TPlatform::SurfaceHeight(const TVec2& q) const {
  float h = float(marker.height0);
  if (marker.type == MARKER_PLATFORM_RAMP_ABS || marker.type == MARKER_PLATFORM_RAMP_REL) {
    const TVec3 a{rampStart.x, rampStart.y, 0.0f};
    const TVec3 b{rampEnd.x, rampEnd.y, 0.0f};
    TVec3 closest;
    TVec3 foot;
    ClosestPointOnSegment(a, b, TVec3{q.x, q.y, 0.0f}, closest, foot);
    const float length = Vec3Distance(a, b);
    // A ramp whose region has no extent along its angle stays at height0.
    const float t = length > 0.0f ? Vec3Distance(closest, a) / length : 0.0f;
    h = float(marker.height0) + (float(marker.height1) - float(marker.height0)) * t;
  }
  h *= heightUnit;
  if (IsRelativePlatformMarker(marker.type) && parent != nullptr) {
    h += parent->GetHeightAt(q);
  }
  return h;
}

float TPlatforms::TPlatform::GetHeightAt(const TVec2& q) const {
  // ComputeHeights logged the clamp once for the platform.
  return std::max(SurfaceHeight(q), 0.0f);
}

TVec3 TPlatforms::TPlatform::PageToWorld(const TVec2& q, float h) const {
  return Vec3TransformCoord(TVec3{(q.x / width - 0.5f) * 2.0f, h, (q.y / height - 0.5f) * -2.0f}, pageMatrix);
}

TVec3 TPlatforms::TPlatform::GetAttachPoint(float a) const {
  if (a < 0.0f) {
    return Vec3TransformCoord(TVec3{(marker.x - 0.5f) * 2.0f, attach.y + 1.5f, (marker.y - 0.5f) * -2.0f},
                              pageMatrix);
  }
  if (region == nullptr) {
    return attach;
  }
  const TVec2 q = region->PointAt(a);
  return PageToWorld(q, GetHeightAt(q));
}

bool TPlatforms::TPlatform::IsLow() const {
  const TPlatform* top = this;
  while (top->parent != nullptr) {
    top = top->parent;
  }
  return top->maxHeight < 3;
}
