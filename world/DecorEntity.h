#pragma once
// TDecorEntity: the drawn designs that decorate a level. A Flower decor drops
// 15 flowers in clumps onto whatever lies below them (platforms or ground), a
// Tree decor stands 15 trees on a ring around the page, farther ones smaller,
// and a Statue decor places the statue on its fixed line, sized by the task's
// statue distance, changing its pose every 10 to 20 seconds.
//
//   new TDecorEntity(&world, DESIGN_FLOWER, characterScenes, -1.0f);
//
// Flowers and trees draw only the design's mesh "Body", once per instance
// (on the screen a coarser copy of it where an instance looks small); the
// statue draws the design's whole character instance. Build the decor
// after the level's collision grid is set, since flowers probe it.
#include "core/Matrix.h"
#include "core/Types.h"
#include "core/Vector.h"
#include "media/DynamicMesh.h"
#include "world/Entity.h"

class TCharacterScene;
class TDynamicMesh;
class TSceneInstance;

class TDecorEntity : public TEntity {
 public:
  static const TEntityType kType;
  static constexpr int32 kMaxInstances = 15;
  // On the screen an instance whose body's sphere looks smaller than this
  // radius is drawn from the coarse copy, whose cubes are this part of the
  // sphere's radius: a few pixels at most.
  static constexpr float kCoarseBelowPixels = 32.0f;
  static constexpr float kCoarseCell = 0.1f;
  // The statue's line: statue distance 0 stands at A, 1 at B.
  static constexpr TVec3 kStatueA{316.0f, -35.0f, 600.0f};
  static constexpr TVec3 kStatueB{170.0f, -20.0f, 500.0f};

  // kind: DESIGN_FLOWER, DESIGN_TREE or DESIGN_STATUE; characterScenes:
  // the seven characters, of which the kind's is drawn (none: nothing is
  // drawn); statueDist: the task's "statueDist" (the Statue's place and size
  // along its line).
  TDecorEntity(TEntityWorld* world, int32 kind, TCharacterScene* characterScenes, float statueDist);
  ~TDecorEntity() override = default;

  void Update() override;
  void Render(int32 pass) override;

  int32 GetKind() const { return m_kind; }
  int32 GetInstanceCount() const { return m_instanceCount; }
  const TMatrix& GetInstance(int32 index) const { return m_instances[index]; }
  // Whether the body at this world matrix looks smaller on the screen than
  // kCoarseBelowPixels, with the renderer's camera.
  bool LooksSmall(const TMatrix& world) const;
  // The coarse copy of the body, made again whenever the body changed.
  const TDynamicMesh& CoarseBody();
  double GetNextPoseTime() const { return m_nextPoseTime; }

 private:
  void BuildFlowers();
  void BuildTrees();
  void BuildStatue(float statueDist);
  // Shows a random pose of the statue and picks when the next comes.
  void Pose(double now);
  void AddInstance(const TVec3& position, float yaw, float scale);
  double Now() const;

  int32 m_kind;
  TSceneInstance* m_design;
  TDynamicMesh* m_mesh = nullptr;
  TDynamicMesh m_coarse;
  uint64 m_coarseStamp = 0;
  TMatrix m_instances[kMaxInstances];
  int32 m_instanceCount = 0;
  double m_nextPoseTime = 0.0;
};
