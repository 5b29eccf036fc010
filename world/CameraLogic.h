#pragma once
// Camera behaviours. TFollowCameraLogic is the game camera: it stays behind
// and above the player, orbits it with the turn action and lags smoothly
// behind its movement. The player owns one, resets it when it appears and
// updates it once per fixed step, then copies the matrix into the world's
// camera:
//
//   camera.Reset(bodyPosition, 1.0f, markerAngle);
//   ... every step: camera.Update({position, previous, facing, 1.0f, groundDistance, world});
//       world->cameraMatrix = camera.matrix;
#include "core/Matrix.h"
#include "core/Types.h"
#include "core/Vector.h"

class TEntityWorld;

// What the player tells its camera every step.
struct TFollowTarget {
  TVec3 position;
  TVec3 previousPosition;
  TVec3 facing;
  float heightFactor = 1.0f;    // the eye settles 12 x this above the target
  float groundDistance = 0.0f;  // from the target down to the ground
  TEntityWorld* world = nullptr;  // for the turn action; none turns nothing
};

class TCameraLogic {
 public:
  TCameraLogic() = default;
  virtual ~TCameraLogic() = default;

  // Places the camera for a target that just appeared, facing along yaw
  // (radians; the target's facing is (cos yaw, 0, sin yaw)).
  virtual void Reset(const TVec3& target, float heightFactor, float yaw);
  // One fixed step of following.
  virtual void Update(const TFollowTarget& target);

  TMatrix matrix = g_identityMatrix;  // camera-to-world, position in row 3
  float fieldOfView = 1.5707964f;
  float nearPlane = 0.01f;
  float farPlane = 1000.0f;
};

class TFollowCameraLogic : public TCameraLogic {
 public:
  static constexpr float kDistance = 22.0f;  // behind the target, horizontally
  static constexpr float kHeight = 12.0f;    // above it, times the height factor
  static constexpr float kTurnStep = 0.05f;  // radians per step at full turn input
  static constexpr float kTurnDecay = 0.9f;  // of the turn rate per step without input
  static constexpr float kFollow = 0.08f;    // of the distance error made up per step
  static constexpr float kRise = 0.05f;      // of the height error made up per step
  static constexpr float kTilt = 0.3f;       // radians the view looks down

  void Reset(const TVec3& target, float heightFactor, float yaw) override;
  void Update(const TFollowTarget& target) override;

  // The eye's position is the matrix's row 3.
  TVec3 GetEye() const { return matrix.GetRow(3); }

  float yaw = 0.0f;        // about y, from +z towards +x: where the camera looks
  float eyeHeight = 0.0f;  // world y of the eye
  float turnRate = 0.0f;   // the turn input, easing out after release

 private:
  // Looks from the eye towards the target horizontally, tilted down.
  void BuildMatrix(const TVec3& eye, const TVec3& target);
};
