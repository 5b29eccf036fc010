#pragma once
// TElevatorEntity: the lift an ELEVATOR marker places. A tall box collider
// (7 x 60 x 7, its top face one unit above the standing point) rises and
// sinks between the marker's two heights at 8 units a second, resting two
// seconds at each end, and carries whatever stands on it: the collision
// world moves it as a mover and pushes and carries the bodies it meets.
//
//   new TElevatorEntity(&world, topPoint, bottomPoint);   // spawn pass 0
//
// The elevator starts at its bottom point, at rest.
#include "core/Matrix.h"
#include "core/Types.h"
#include "core/Vector.h"
#include "media/SceneInstance.h"
#include "media/Sound.h"
#include "world/Entity.h"

class TElevatorEntity : public TEntity {
 public:
  static const TEntityType kType;
  static constexpr float kSpeed = 8.0f;         // units per second between the ends
  static constexpr float kRestSeconds = 2.0f;   // at each end
  // The box's centre lies this far below the standing point, so its top face
  // is one unit above it and the pillar reaches far below.
  static constexpr float kCentreDrop = 29.0f;
  static constexpr float kWidth = 7.0f;
  static constexpr float kHeight = 60.0f;
  // Each step covers half the remaining distance, at most this far.
  static constexpr float kMaxStepDistance = 8.0f;

  TElevatorEntity(TEntityWorld* world, const TVec3& top, const TVec3& bottom);
  ~TElevatorEntity() override = default;

  void Update() override;
  void Render(int32 pass) override;

  // The timetable: the standing point's fraction of the way from bottom to
  // top at s seconds after construction (0 at rest below, 1 at rest above).
  float Fraction(double seconds) const;
  // Seconds from the start of one rise to the start of the next.
  float Period() const { return 2.0f * (TravelSeconds() + kRestSeconds); }
  float TravelSeconds() const { return Vec3Length(topPoint - bottomPoint) / kSpeed; }
  // Where the standing point is now: the mover's top face minus one.
  TVec3 GetStandingPoint() const { return moverTransform.GetRow(3) + TVec3{0.0f, kCentreDrop, 0.0f}; }

  double startTime;  // world seconds at construction
  TVec3 bottomPoint;
  TVec3 topPoint;
  TMatrix moverTransform;
  TVec3 moverSize{kWidth, kHeight, kWidth};
  TVec3 moverVelocity;
  int32 moverIndex = -1;
  int32 moverStamp = 0;
  TSoundChannel liftSound;
  TSceneInstance piston;
  TSceneInstance base;
  // How many rises have started with their sound, for the tests' sake.
  int32 riseSoundCount = 0;
};
