#include "world/PlatformProfile.h"

TPlatformProfile g_platformProfileLow;
TPlatformProfile g_platformProfileHigh;
TPlatformProfile g_collisionProfileLow;
TPlatformProfile g_collisionProfileHigh;

namespace {

constexpr uint32 kAbs = TPlatformProfile::kAbsoluteHeight;
constexpr uint32 kClosed = TPlatformProfile::kClosedToNext;
// The side rows below the rim: the lower rows carry a blue tint in their
// vertex colour so the effect can darken the underside.
constexpr uint32 kUnderside = 0x404040u;

void Fill(TPlatformProfile& profile, bool bottomCap, const TPlatformProfile::TRow* rows, int32 count) {
  profile.bottomCap = bottomCap;
  for (int32 i = 0; i < count && i < TPlatformProfile::kMaxRows; ++i) {
    profile.rows[i] = rows[i];
  }
  profile.rowCount = count;
}

}  // namespace

void FillPlatformProfiles() {
  static bool filled = false;
  if (filled) {
    return;
  }
  filled = true;

  // A bevel from the walkable top (1 above the rim, 10..20 pixels in) down
  // to the rim, a wall, and a skirt that leads back inward to the ground.
  const TPlatformProfile::TRow low[] = {
      {20.0f, 1.0f, 0, kClosed},           {10.0f, 1.0f, 0, kClosed},
      {0.0f, 0.0f, 0, kClosed},            {0.0f, -2.0f, 0, kClosed},
      {10.0f, 1.0f, kUnderside, kAbs | kClosed}, {20.0f, 0.0f, kUnderside, kAbs | kClosed},
  };
  Fill(g_platformProfileLow, false, low, 6);

  const TPlatformProfile::TRow high[] = {
      {20.0f, 1.0f, 0, kClosed},          {10.0f, 1.0f, 0, kClosed},          {0.0f, 0.0f, 0, kClosed},
      {0.0f, -3.0f, 0, kClosed},          {10.0f, -5.0f, kUnderside, kClosed}, {20.0f, -6.0f, kUnderside, kClosed},
  };
  Fill(g_platformProfileHigh, true, high, 6);

  const TPlatformProfile::TRow collisionLow[] = {
      {10.0f, 1.0f, 0, 0}, {0.0f, 0.0f, 0, 0}, {0.0f, 0.0f, 0, kAbs}};
  Fill(g_collisionProfileLow, false, collisionLow, 3);

  const TPlatformProfile::TRow collisionHigh[] = {
      {10.0f, 1.0f, 0, 0}, {0.0f, 0.0f, 0, 0}, {0.0f, -6.0f, 0, 0}};
  Fill(g_collisionProfileHigh, true, collisionHigh, 3);
}
