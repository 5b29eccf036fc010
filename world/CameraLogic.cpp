#include "world/CameraLogic.h"

#include <cmath>

#include "core/Quaternion.h"
#include "core/Scalar.h"
#include "media/Input.h"
#include "world/EntityWorld.h"

void TCameraLogic::Reset(const TVec3&, float, float) {}

void TCameraLogic::Update(const TFollowTarget&) {}

void TFollowCameraLogic::Reset(const TVec3& target, float heightFactor, float facingYaw) {
  TVec3 offset = {-CosF(facingYaw), 0.0f, -SinF(facingYaw)};
  Vec3Normalize(offset);
  const TVec3 eye = target + offset * kDistance;
  eyeHeight = target.y + kHeight * heightFactor;
  turnRate = 0.0f;
  // The first frame already looks at the target, exactly as every following
  // step will, so the view does not swing round on the second frame.
  BuildMatrix(eye, target);
}

void TFollowCameraLogic::Update(const TFollowTarget& target) {
  const TInputSystem* input = target.world != nullptr ? target.world->GetInput() : nullptr;
  const float turn = input != nullptr ? input->actions[0] : 0.0f;
  if (turn == 0.0f) {
    turnRate *= kTurnDecay;
  } else {
    turnRate = turn;
  }
  const TVec3& t = target.position;

  // Orbit the eye around the target by this step's turn, about y.
  const TVec3 eye = GetEye();
  const TVec3 offset = {eye.x - t.x, 0.0f, eye.z - t.z};
  const TMatrix turnMatrix = MatrixRotationAxis(TVec3{0.0f, 1.0f, 0.0f}, turnRate * kTurnStep);
  const TVec4 turned = Vec3Transform(offset, turnMatrix);
  const TVec3 rotated = {t.x + turned.x, 0.0f, t.z + turned.z};

  // Keep the bearing, ease the distance back to kDistance.
  TVec3 bearing = {rotated.x - t.x, 0.0f, rotated.z - t.z};
  Vec3Normalize(bearing);
  const TVec3 desired = TVec3{t.x, 0.0f, t.z} + bearing * kDistance;
  const TVec3 next = rotated + (desired - rotated) * kFollow;

  eyeHeight += (t.y + kHeight * target.heightFactor - eyeHeight) * kRise;
  BuildMatrix(next, t);
}

void TFollowCameraLogic::BuildMatrix(const TVec3& eye, const TVec3& target) {
  // Plain atan2: a target straight along x from the eye gives +-pi/2 by the
  // side it lies on, and a target on the eye gives 0.
  yaw = std::atan2(target.x - eye.x, target.z - eye.z);
  matrix = MatrixRotationAxis(TVec3{0.0f, 1.0f, 0.0f}, yaw);
  matrix = matrix * MatrixRotationAxis(matrix.GetRow(0), kTilt);
  matrix.SetRow(3, TVec3{eye.x, eyeHeight, eye.z});
  matrix.m[3][3] = 1.0f;
}
