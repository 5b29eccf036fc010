#include "capture/LoopRepair.h"

#include <cmath>

namespace {

// How many pieces a pinched loop may open into: each opening costs a pass
// over the loop, and a drawing that pinches more often than this is noise.
constexpr int32 kMaxPieces = 64;

float SignedArea(const TArray<TVec2>& loop) {
  float twice = 0.0f;
  const int32 n = loop.Count();
  for (int32 i = 0; i < n; ++i) {
    twice += Vec2Cross(loop[i], loop[(i + 1) % n]);
  }
  return twice * 0.5f;
}

float Perimeter(const TArray<TVec2>& loop) {
  float length = 0.0f;
  const int32 n = loop.Count();
  for (int32 i = 0; i < n; ++i) {
    length += Vec2Distance(loop[i], loop[(i + 1) % n]);
  }
  return length;
}

}  // namespace

void TLoopRepair::MergeRepeatedPoints(TArray<TVec2>& loop) {
  TArray<TVec2> kept;
  for (const TVec2& p : loop) {
    if (kept.IsEmpty() || Vec2Distance(kept.Last(), p) >= kMergeDistance) {
      kept.Append(p);
    }
  }
  while (kept.Count() > 1 && Vec2Distance(kept.Last(), kept[0]) < kMergeDistance) {
    kept.SetCount(kept.Count() - 1);
  }
  loop = std::move(kept);
}

void TLoopRepair::DropSpikes(TArray<TVec2>& loop) {
  // A point where the outline turns back on itself between two neighbours
  // that lie close together is the tip of a spike; removing it makes the next
  // point the tip, so the loop is swept until no tip is left.
  bool removed = true;
  while (removed && loop.Count() > 3) {
    removed = false;
    TArray<TVec2> kept;
    const int32 n = loop.Count();
    for (int32 i = 0; i < n; ++i) {
      const TVec2 a = kept.IsEmpty() ? loop[n - 1] : kept.Last();
      const TVec2 b = loop[i];
      const TVec2 c = loop[(i + 1) % n];
      const TVec2 in = b - a;
      const TVec2 out = c - b;
      const bool turnsBack = Vec2Dot(in, out) < 0.0f;
      // How far the way back runs from the way out: the height of the
      // triangle a, b, c over its longer side.
      const float longer = std::fmax(Vec2Length(in), Vec2Length(out));
      const float apart = longer > 0.0f ? std::fabs(Vec2Cross(in, out)) / longer : 0.0f;
      if (turnsBack && (apart < kSpikeWidth || Vec2Distance(a, c) < kSpikeWidth) && n - (i - kept.Count()) > 3) {
        removed = true;
        continue;
      }
      kept.Append(b);
    }
    loop = std::move(kept);
  }
}

bool TLoopRepair::SplitAtPinch(TArray<TVec2>& loop, TArray<TVec2>& other) {
  const int32 n = loop.Count();
  for (int32 i = 0; i < n; ++i) {
    // Points next to each other along the loop are not a pinch; at least two
    // points must lie between on both sides for both pieces to be loops.
    for (int32 j = i + 3; j < n; ++j) {
      if (n - (j - i) < 3 || Vec2Distance(loop[i], loop[j]) >= kPinchDistance) {
        continue;
      }
      TArray<TVec2> first;
      for (int32 k = i; k < j; ++k) {
        first.Append(loop[k]);
      }
      other.Clear();
      for (int32 k = j; k < n + i; ++k) {
        other.Append(loop[k % n]);
      }
      loop = std::move(first);
      return true;
    }
  }
  return false;
}

int32 TLoopRepair::Repair(const TArray<TVec2>& loop, TArray<TArray<TVec2>>& loops) {
  TArray<TArray<TVec2>> pending;
  pending.Append(loop);
  int32 added = 0;
  int32 pieces = 1;
  while (!pending.IsEmpty()) {
    TArray<TVec2> piece = std::move(pending.Last());
    pending.SetCount(pending.Count() - 1);
    MergeRepeatedPoints(piece);
    DropSpikes(piece);
    TArray<TVec2> other;
    if (pieces < kMaxPieces && SplitAtPinch(piece, other)) {
      ++pieces;
      pending.Append(std::move(other));
      pending.Append(std::move(piece));
      continue;
    }
    // A piece thinner on average than a spike (twice its area over its
    // perimeter) is a sliver of a thin stroke: nothing to inflate.
    const float area = std::fabs(SignedArea(piece));
    if (piece.Count() < 3 || area < kMinArea || 2.0f * area < kSpikeWidth * Perimeter(piece)) {
      continue;
    }
    loops.Append(std::move(piece));
    ++added;
  }
  return added;
}
