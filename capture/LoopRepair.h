#pragma once
// Loop repair: a drawn outline made ready for meshing.
//
// Thin strokes and shapes that touch themselves give outlines that the
// mesher refuses or fills with a flood of tiny triangles: a point given twice,
// a one-pixel pinch where the loop meets itself, a limb two pixels wide that
// resampling turns into a spike going out and straight back. Rather than lose
// the whole shape, the loop is repaired: repeated points merge, a pinch opens
// into two loops, and spikes too thin to inflate are cut off at their root.
#include "core/Array.h"
#include "core/Types.h"
#include "core/Vector.h"

class TLoopRepair {
 public:
  // Points closer than this (page pixels) are one point.
  static constexpr float kMergeDistance = 0.75f;
  // A loop that comes back within this distance of itself is pinched there.
  static constexpr float kPinchDistance = 1.5f;
  // A spike whose two sides lie closer than this is too thin to inflate.
  static constexpr float kSpikeWidth = 5.0f;
  // Loops smaller than this (square pixels) or of fewer than three points are
  // dropped.
  static constexpr float kMinArea = 4.0f;

  // Repairs one closed loop (page pixels) into zero or more loops fit for
  // meshing, appended to loops. Returns the number appended.
  static int32 Repair(const TArray<TVec2>& loop, TArray<TArray<TVec2>>& loops);

  // The single steps, for tests.
  static void MergeRepeatedPoints(TArray<TVec2>& loop);
  static void DropSpikes(TArray<TVec2>& loop);
  // Splits at the first pinch; false when the loop has none.
  static bool SplitAtPinch(TArray<TVec2>& loop, TArray<TVec2>& other);
};
