#pragma once
// TCollisionWorld: moves the level's spherical bodies once per fixed step by
// collide-and-slide against the static collision grid, the moving box
// colliders (elevators) and each other, and answers segment, probe and
// line-of-sight queries.
//
// Moves are double-buffered. During step k the entities submit their next
// moves into the collecting buffer while reading back what step k resolved
// from the other one; step k + 1 starts by resolving the collecting buffer
// and swapping the two:
//
//   world.SetStaticGeometry(&levelGrid);
//   ... each fixed step:
//   world.Step(0.017f);                       // resolve last step's moves
//   ... entities: body.Step(world, 0.017f);   // read back, submit the next
//       elevators: world.AddMover(transform, size, velocity);
//
// Nothing is allocated per step once the buffers have grown to the level's
// needs (64 body moves and 8 movers to begin with).
#include "core/Array.h"
#include "core/Matrix.h"
#include "core/Types.h"
#include "core/Vector.h"

class TResSceneCollision;
struct TCollisionPacket;

class TCollisionWorld {
 public:
  static constexpr int32 kMaxBodyContacts = 4;
  static constexpr int32 kMaxSlides = 4;
  static constexpr int32 kInitialBodyMoves = 64;
  static constexpr int32 kInitialMovers = 8;
  // A mover held back by a body pushes the bodies again by what it has left,
  // at most this many times in all.
  static constexpr int32 kMaxPushRounds = 4;
  // Bodies start each sweep this far behind themselves and stop this far off
  // what they hit, so a resting contact is found again the next step instead
  // of being started inside.
  static constexpr float kSkin = 0.001f;
  // A contact whose centre lies this far (in radii) above its contact point
  // holds the body up.
  static constexpr float kStandingHeight = 0.6f;

  enum : int32 {
    kFlagTouchedBody = 1,
    kFlagTouchedStatic = 2,  // static geometry or a mover
    kFlagStanding = 4,
    kFlagOnMover = 8,
  };

  // One body move: submitted with position, velocity, radius and ghost; the
  // step writes the resolved position and velocity, flags and contacts.
  struct TBodyMove {
    TVec3 position;
    TVec3 velocity;
    float radius = 0.0f;
    bool ghost = false;  // neither collides with bodies nor is hit by them
    int32 flags = 0;
    // Bodies touched in this step, in order of contact. They point into the
    // buffer that holds this move and stay valid until the next step.
    TBodyMove* contacts[kMaxBodyContacts] = {};
    int32 contactCount = 0;
  };

  // One moving box collider for one step: the unit box scaled by the size
  // along the transform's local axes and placed by the transform.
  struct TMover {
    TMatrix transform;
    TVec3 size;
    TVec3 velocity;  // world units per second
  };

  struct TMoveBuffer {
    int32 stamp = 0;
    int32 bodyMoveCount = 0;
    TArray<TBodyMove> bodyMoves;  // grown, never shrunk; the count says what is used
    int32 moverCount = 0;
    TArray<TMover> movers;
  };

  enum : int32 { kHitNothing = 0, kHitBody = 1, kHitStatic = 2 };

  struct THit {
    int32 kind = kHitNothing;
    TVec3 centre;        // the sphere's centre at the contact; the end when nothing was hit
    TVec3 contactPoint;  // nothing hit: the end moved on by the radius
    TVec3 normal;        // nothing hit: the reversed direction
  };

  // Where a submission went: its index in the collecting buffer and that
  // buffer's stamp at the time.
  struct TSubmission {
    int32 index = -1;
    int32 stamp = 0;
  };

  TCollisionWorld();
  TCollisionWorld(const TCollisionWorld&) = delete;
  TCollisionWorld& operator=(const TCollisionWorld&) = delete;

  // A NaN in the position or velocity sets the check flag; the move is still
  // added and resolved as it is.
  TSubmission AddBodyMove(const TVec3& position, const TVec3& velocity, float radius, bool ghost);
  // A NaN in the velocity sets the check flag.
  TSubmission AddMover(const TMatrix& transform, const TVec3& size, const TVec3& velocity);

  // Resolves the collecting buffer (bodies, then movers) and swaps buffers.
  void Step(float dt);

  // Forgets every body move and mover of both buffers, for a level that
  // starts: nothing of the level before may be hit by a spawn probe or read
  // back by a body. Moves submitted before no longer match any stamp.
  void Clear();

  // Sweeps a sphere from start to end against the static geometry, the
  // movers and (when asked) the bodies as the last step resolved them.
  THit SegmentQuery(const TVec3& start, const TVec3& end, float radius, bool includeBodies);
  // SegmentQuery straight down by length, bodies included.
  THit ProbeDown(const TVec3& point, float length, float radius);
  // True when a ray from start to end hits no static geometry or mover.
  bool LineOfSight(const TVec3& start, const TVec3& end);

  // The level's collision grid; null for none.
  void SetStaticGeometry(TResSceneCollision* grid) { m_static = grid; }
  TResSceneCollision* GetStaticGeometry() const { return m_static; }

  const TMoveBuffer& GetCollecting() const { return *m_collecting; }
  const TMoveBuffer& GetResolved() const { return *m_resolved; }

 private:
  struct TBoxTriangle {
    TVec3 corners[3];
    TVec3 normal;
  };
  static constexpr int32 kUnitBoxTriangles = 12;

  void BuildUnitBox();
  // Tests the packet against the static geometry, the movers and (when
  // bodies count) the bodies of the buffer except `skip` and ghosts; the
  // packet keeps the nearest hit. Returns the body hit, or null when the
  // nearest hit (if any) is not a body.
  TBodyMove* Query(TCollisionPacket& packet, TMoveBuffer& buffer, const TBodyMove* skip, bool bodies);
  // The mover's box against the packet; true when it recorded a nearer hit.
  bool TestMoverBox(TCollisionPacket& packet, const TMover& mover) const;
  // Collide-and-slide of one body by the displacement.
  void SweepBody(TMoveBuffer& buffer, TBodyMove& move, const TVec3& displacement);
  // Pushes the bodies in the mover's way by the displacement; returns the
  // displacement left after the bodies that could not be pushed held the
  // box back.
  TVec3 PushBodies(TMoveBuffer& buffer, const TMover& mover, const TVec3& displacement);
  // Pushes the bodies in the mover's way, moves it and carries the bodies
  // riding it down or sideways.
  void MoveMover(TMoveBuffer& buffer, TMover& mover, float dt);
  static TSubmission Reserve(TMoveBuffer& buffer, bool body);

  TMoveBuffer m_buffers[2];
  TMoveBuffer* m_collecting;
  TMoveBuffer* m_resolved;
  TBoxTriangle m_unitBox[kUnitBoxTriangles];
  TResSceneCollision* m_static = nullptr;
  // The body moves as they were before a mover's pushes, to push again by
  // the displacement a held-back mover really makes. Grown, never shrunk.
  TArray<TBodyMove> m_pushStart;
  // The newest stamp given to either buffer. Stamps only grow, so a move
  // submitted two steps ago, or before a Clear, never matches again.
  int32 m_lastStamp = 0;
};
