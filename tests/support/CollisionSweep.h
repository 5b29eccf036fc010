#pragma once
// A packet swept against a collision grid the way the collision world tests
// static geometry (every triangle the query yields), and the same against
// every triangle of the grid for comparison.
#include "media/CollisionQuery.h"
#include "media/SceneCollision.h"
#include "media/SweptSphere.h"

namespace collisiontest {

// Returns how many triangles were tested.
inline int SweepGrid(TResSceneCollision& grid, TCollisionPacket& packet) {
  TCollisionQuery query;
  query.Begin(grid, packet.start, packet.start + packet.velocity, packet.radius);
  int tested = 0;
  while (query.NextCell()) {
    TCollisionCursor cursor = query.CellCursor();
    while (TCollisionQuery::NextTriangle(cursor)) {
      const TCollisionTriangle& t = *cursor.triangle;
      SweptSphereTriangle(t.normal, packet, *t.vertices[0], *t.vertices[1], *t.vertices[2]);
      ++tested;
    }
  }
  return tested;
}

inline void SweepEveryTriangle(const TResSceneCollision& grid, TCollisionPacket& packet) {
  for (const TCollisionTriangle& t : grid.triangles) {
    SweptSphereTriangle(t.normal, packet, *t.vertices[0], *t.vertices[1], *t.vertices[2]);
  }
}

}  // namespace collisiontest
