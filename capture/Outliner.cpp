#include "capture/Outliner.h"

#include <cstring>

#include "core/Log.h"
#include "core/Memory.h"

namespace {

// Moore neighbourhood, y downwards: 0 is down-right, then counter-clockwise
// on the page image through right, up, left and down.
constexpr int32 kStepX[8] = {1, 1, 1, 0, -1, -1, -1, 0};
constexpr int32 kStepY[8] = {1, 0, -1, -1, -1, 0, 1, 1};

// Neighbours averaged on each side of a contour point when looking for tips.
constexpr int32 kEndWindow = 20;
// The longer window that finds blunt stroke ends.
constexpr int32 kBluntEndWindow = 2 * kEndWindow;
// The window that finds the ends of a wide stroke, per pixel of its width.
constexpr float kFatEndWindowsPerWidth = 3.0f;
// Traced contours of 21..100 points are dots, longer ones strokes.
constexpr int32 kMinBlobPoints = 21;
constexpr int32 kMaxBlobPoints = 100;
// Tips whose contour indices lie this close together are one end.
constexpr int32 kEndRunGap = 5;
// A pair of candidates joins when its cost stays below this.
constexpr float kMaxBridgeCost = 50.0f;
constexpr float kAngleCost = 25.0f;

constexpr float kSimplifyTolerance = 2.5f;

void Fill(TArray<uint8>& image, uint8 value) {
  if (image.Count() > 0) {
    std::memset(image.Data(), value, size_t(image.Count()));
  }
}

}  // namespace

TOutliner::TOutliner(std::span<const uint8> mask, int32 width, int32 height) { Init(mask, width, height); }

void TOutliner::Init(std::span<const uint8> mask, int32 width, int32 height) {
  m_mask = mask;
  m_width = width;
  m_height = height;
  Check(width == 1024 && height == 1024);

  const bool hasData = Check(mask.data() != nullptr && !mask.empty());
  // Packed positions hold 16 bits a coordinate.
  const bool fits = width > 0 && height > 0 && width <= 0x10000 && height <= 0x10000;
  const bool matches = fits && Check(int64(width) * height == int64(mask.size()));
  if (!hasData || !matches) {
    LogPrintf("TOutliner::Init(): a mask of %zu bytes does not match %i x %i pixels; nothing will be found",
              mask.size(), width, height);
    m_mask = {};
    m_width = 0;
    m_height = 0;
  }

  const int32 bytes = m_width * m_height;
  m_source.SetCount(bytes);
  m_work.SetCount(bytes);
  m_mark.SetCount(bytes);
  CopyMaskInto(m_source);
}

void TOutliner::CopyMaskInto(TArray<uint8>& image) const {
  if (image.Count() > 0 && size_t(image.Count()) == m_mask.size()) {
    std::memcpy(image.Data(), m_mask.data(), m_mask.size());
  }
}

void TOutliner::CloseGaps() {
  if (m_work.IsEmpty()) {
    return;
  }
  CopyMaskInto(m_work);
  Fill(m_mark, kMarkNone);
  TArray<TBridge> bridges;
  FindStrokeEnds(bridges);
  CopyMaskInto(m_work);
  for (const TBridge& bridge : bridges) {
    DrawLine(PackPoint(bridge.fromX, bridge.fromY), PackPoint(bridge.toX, bridge.toY), 1);
  }
}

void TOutliner::FindOutlines(TOutline& node) {
  node.children.Clear();
  Fill(m_mark, kMarkNone);
  if (m_work.IsEmpty()) {
    node.Simplify(kSimplifyTolerance);
    return;
  }

  // Where shapes can start: everything for the root, else the node's bounds
  // (the work image is clear outside them).
  TOutlineRect scan{0, 0, uint16(m_width - 1), uint16(m_height - 1)};
  if (node.points.IsEmpty()) {
    std::memcpy(m_work.Data(), m_source.Data(), size_t(m_source.Count()));
  } else {
    scan = ClampedBounds(node);
    for (uint32 p : node.points) {
      Put(m_mark, PointX(p), PointY(p), kMarkSplit);
    }
    Fill(m_work, 0);
    MarkInside(node, kMarkSplit);
    for (int32 y = scan.minY; y <= scan.maxY; ++y) {
      const int32 row = y * m_width;
      for (int32 x = scan.minX; x <= scan.maxX; ++x) {
        if (m_mark[row + x] == kMarkSplit) {
          m_work[row + x] = m_source[row + x];
        }
      }
    }
    // The paper around the shape joins its ink, then both go: what stays is
    // ink inside the node that does not touch the node's own ink.
    FloodFromBorder(m_work, scan, 0, 1);
    FloodFromBorder(m_work, scan, 1, 0);
    Fill(m_mark, kMarkNone);
  }

  for (int32 y = scan.minY; y <= scan.maxY; ++y) {
    const int32 row = y * m_width;
    for (int32 x = scan.minX; x <= scan.maxX; ++x) {
      if (m_work[row + x] == 0 || m_mark[row + x] == kMarkDone) {
        continue;
      }
      TOutline& child = node.children.AppendNew();
      child.parent = &node;
      bool keep = false;
      if (TraceOutline(child, PackPoint(uint32(x), uint32(y)))) {
        // Marked before the area test, so a shape too small to keep is
        // skipped together with everything drawn inside it.
        MarkInside(child, kMarkDone);
        keep = child.Area() >= kMinArea;
      }
      if (!keep) {
        node.children.RemoveIndex(node.children.Count() - 1);
      }
    }
  }

  for (TOutline& child : node.children) {
    FindOutlines(child);
  }
  node.Simplify(kSimplifyTolerance);
}

bool TOutliner::TraceOutline(TOutline& outline, uint32 start) {
  const int32 startX = PointX(start);
  const int32 startY = PointY(start);
  if (startX >= m_width || startY >= m_height) {
    Check(false);
    return false;
  }
  const uint8* work = m_work.Data();
  const int32 width = m_width;
  const int32 height = m_height;
  // The neighbour in direction d of (x, y) is ink: steps off the image are
  // skipped, the x part tested first.
  auto inkAt = [&](int32 x, int32 y, int32 d) {
    const int32 sx = kStepX[d];
    const int32 sy = kStepY[d];
    if ((sx < 0 && x == 0) || (sx > 0 && x == width - 1)) {
      return false;
    }
    if ((sy < 0 && y == 0) || (sy > 0 && y == height - 1)) {
      return false;
    }
    return work[(y + sy) * width + x + sx] == 1;
  };

  // A start that is not ink has no boundary to come back along; it stays a
  // lone point (and a failed trace) instead of a walk that never returns.
  const bool startIsInk = work[startY * width + startX] == 1;

  int32 x = startX;
  int32 y = startY;
  int32 direction = 0;
  for (;;) {
    outline.points.Append(PackPoint(uint32(x), uint32(y)));
    m_mark[y * width + x] = kMarkDone;
    if (!startIsInk) {
      break;
    }
    for (int32 k = 0; k < 8; ++k) {
      const int32 d = (direction + 6 + k) % 8;
      if (inkAt(x, y, d)) {
        x += kStepX[d];
        y += kStepY[d];
        direction = d;
        break;
      }
    }
    if (x != startX || y != startY) {
      continue;
    }
    // Back at the start: a shape that runs on through it (a junction at its
    // first pixel) is traced on; otherwise the outline is closed.
    bool goesOn = false;
    for (int32 d = (direction + 6) % 8; d <= 1; ++d) {
      if (inkAt(x, y, d)) {
        goesOn = true;
        break;
      }
    }
    if (!goesOn) {
      break;
    }
  }
  return outline.points.Count() >= 4;
}

bool TOutliner::FloodFill(TArray<uint8>& image, uint32 seed, const TOutlineRect& rect, uint8 value) {
  if (!Check(image.Count() == m_width * m_height && image.Count() > 0)) {
    return false;
  }
  const int32 minX = rect.minX;
  const int32 minY = rect.minY;
  const int32 maxX = rect.maxX < m_width ? rect.maxX : m_width - 1;
  const int32 maxY = rect.maxY < m_height ? rect.maxY : m_height - 1;
  const int32 seedX = PointX(seed);
  const int32 seedY = PointY(seed);
  if (!Check(seedX >= minX && seedX <= maxX && seedY >= minY && seedY <= maxY)) {
    return false;
  }
  uint8* pixels = image.Data();
  const int32 width = m_width;
  const uint8 seedValue = pixels[seedY * width + seedX];
  if (!Check(seedValue != value)) {
    return false;
  }

  int32 top = 0;
  auto push = [&](int32 x, int32 y) {
    if (top == m_stack.Count()) {
      m_stack.SetCount(top < 8192 ? 8192 : top * 2);
    }
    m_stack.Data()[top++] = PackPoint(uint32(x), uint32(y));
  };

  push(seedX, seedY);
  while (top > 0) {
    const uint32 p = m_stack.Data()[--top];
    const int32 x = PointX(p);
    int32 y = PointY(p);
    while (y > minY && pixels[(y - 1) * width + x] == seedValue) {
      --y;
    }
    bool inLeftRun = false;
    bool inRightRun = false;
    while (y <= maxY && pixels[y * width + x] == seedValue) {
      const int32 index = y * width + x;
      pixels[index] = value;
      ++m_filled;
      if (x > minX) {
        if (pixels[index - 1] == seedValue) {
          if (!inLeftRun) {
            push(x - 1, y);
            inLeftRun = true;
          }
        } else {
          inLeftRun = false;
        }
      }
      if (x < maxX) {
        if (pixels[index + 1] == seedValue) {
          if (!inRightRun) {
            push(x + 1, y);
            inRightRun = true;
          }
        } else {
          inRightRun = false;
        }
      }
      ++y;
    }
  }
  return true;
}

void TOutliner::FloodFromBorder(TArray<uint8>& image, const TOutlineRect& rect, uint8 match, uint8 value) {
  if (!Check(image.Count() == m_width * m_height && image.Count() > 0)) {
    return;
  }
  const int32 maxX = rect.maxX < m_width ? rect.maxX : m_width - 1;
  const int32 maxY = rect.maxY < m_height ? rect.maxY : m_height - 1;
  auto visit = [&](int32 x, int32 y) {
    if (image[y * m_width + x] == match) {
      FloodFill(image, PackPoint(uint32(x), uint32(y)), rect, value);
    }
  };
  for (int32 x = rect.minX; x <= maxX; ++x) {
    visit(x, rect.minY);
    visit(x, maxY);
  }
  for (int32 y = rect.minY; y <= maxY; ++y) {
    visit(rect.minX, y);
    visit(maxX, y);
  }
}

void TOutliner::MarkInside(const TOutline& outline, uint8 value) {
  if (m_mark.IsEmpty() || outline.points.IsEmpty()) {
    return;
  }
  const TOutlineRect rect = ClampedBounds(outline);
  if (rect.minX > rect.maxX || rect.minY > rect.maxY) {
    return;
  }
  FloodFromBorder(m_mark, rect, kMarkNone, kMarkOutside);
  for (int32 y = rect.minY; y <= rect.maxY; ++y) {
    uint8* row = m_mark.Data() + y * m_width;
    for (int32 x = rect.minX; x <= rect.maxX; ++x) {
      if (row[x] == kMarkNone) {
        row[x] = value;
      } else if (row[x] == kMarkOutside) {
        row[x] = kMarkNone;
      }
    }
  }
}

void TOutliner::FindStrokeEnds(TArray<TBridge>& bridges) {
  TArray<TStrokeEnd> candidates;
  CollectCandidates(candidates);
  PairCandidates(candidates, bridges);
}

void TOutliner::CollectCandidates(TArray<TStrokeEnd>& candidates) {
  TOutline contour;
  for (int32 y = 0; y < m_height; ++y) {
    for (int32 x = 0; x < m_width; ++x) {
      if (m_work[y * m_width + x] == 0) {
        continue;
      }
      contour.points.SetCount(0);
      const bool traced = TraceOutline(contour, PackPoint(uint32(x), uint32(y)));
      const int32 n = contour.points.Count();
      if (traced && n >= kMinBlobPoints && n <= kMaxBlobPoints) {
        float sumX = 0.0f, sumY = 0.0f;
        for (uint32 p : contour.points) {
          sumX += float(PointX(p));
          sumY += float(PointY(p));
        }
        TStrokeEnd& blob = candidates.AppendNew();
        blob.x = sumX / float(n);
        blob.y = sumY / float(n);
        blob.isBlob = true;
      }
      // Erase the whole shape so the scan meets it only once, counting its
      // pixels on the way.
      TOutlineRect bounds;
      contour.Bounds(bounds);
      m_filled = 0;
      for (uint32 p : contour.points) {
        if (m_work[PointY(p) * m_width + PointX(p)] != 0) {
          FloodFill(m_work, p, bounds, 0);
        }
      }
      if (traced && n > kMaxBlobPoints) {
        // A stroke's outline runs along both its sides, so its pixels over
        // half the outline's length are its width.
        CollectStrokeEnds(contour, 2.0f * float(m_filled) / float(n), candidates);
      }
    }
  }
}

namespace {

// The convex tips of a counter-clockwise contour seen over `window` points
// on either side: prev and next are the means of the window's points before
// and after, and a point is a tip when both lie ahead of it within 60
// degrees of each other. Running sums move by one point per step.
void FindTips(const TArray<uint32>& points, int32 window, TArray<TOutliner::TStrokeEnd>& ends) {
  const int32 n = points.Count();
  auto at = [&](int32 i) { return points[((i % n) + n) % n]; };
  int32 prevX = 0, prevY = 0, nextX = 0, nextY = 0;
  for (int32 k = 1; k <= window; ++k) {
    prevX += PointX(at(-k));
    prevY += PointY(at(-k));
    nextX += PointX(at(k));
    nextY += PointY(at(k));
  }
  for (int32 i = 0; i < n; ++i) {
    const uint32 packed = points[i];
    const TVec2 p{float(PointX(packed)), float(PointY(packed))};
    const TVec2 prev{float(prevX / double(window)), float(prevY / double(window))};
    const TVec2 next{float(nextX / double(window)), float(nextY / double(window))};
    const TVec2 u1 = Vec2Normalize(prev - p);
    const TVec2 u2 = Vec2Normalize(next - p);
    if (Vec2Dot(u1, u2) > 0.5f && u1.x * u2.y - u1.y * u2.x > 0.0f) {
      TOutliner::TStrokeEnd& end = ends.AppendNew();
      end.x = p.x;
      end.y = p.y;
      end.dx = -0.5f * (u1.x + u2.x);
      end.dy = -0.5f * (u1.y + u2.y);
      end.contourIndex = i;
    }
    const uint32 leaving = at(i - window);
    const uint32 entering = at(i + window + 1);
    const uint32 following = at(i + 1);
    prevX += PointX(packed) - PointX(leaving);
    prevY += PointY(packed) - PointY(leaving);
    nextX += PointX(entering) - PointX(following);
    nextY += PointY(entering) - PointY(following);
  }
}

// A tip is seen at several neighbouring contour points: keep the middle one
// of each run, walking back from the end so the untouched front of the list
// keeps its order.
void MergeRuns(TArray<TOutliner::TStrokeEnd>& ends) {
  int32 j = ends.Count() - 1;
  while (j >= 0) {
    const int32 last = j;
    while (j > 0) {
      const int32 gap = ends[j].contourIndex - ends[j - 1].contourIndex;
      if (gap > kEndRunGap || gap < -kEndRunGap) {
        break;
      }
      --j;
    }
    const int32 first = j;
    const int32 middle = (first + last) / 2;
    for (int32 k = last; k >= first; --k) {
      if (k != middle) {
        ends.RemoveIndex(k);
      }
    }
    j = first - 1;
  }
}

}  // namespace

namespace {

// The tips over a window long enough for blunt ends. Such an end is wide,
// and the contour starts at a shape's first pixel, often the corner of an
// end: its run is let go on across the start, or the end would be seen
// twice and its halves would join each other instead of the stroke across
// the gap.
void FindBluntTips(const TArray<uint32>& points, int32 window, TArray<TOutliner::TStrokeEnd>& blunt) {
  const int32 n = points.Count();
  FindTips(points, window, blunt);
  int32 wrapped = 0;
  if (blunt.Count() > 1 && blunt[0].contourIndex + n - blunt[blunt.Count() - 1].contourIndex <= kEndRunGap) {
    wrapped = 1;
    while (wrapped < blunt.Count() - 1 &&
           blunt[blunt.Count() - wrapped].contourIndex - blunt[blunt.Count() - 1 - wrapped].contourIndex <=
               kEndRunGap) {
      ++wrapped;
    }
  }
  TArray<TOutliner::TStrokeEnd> ordered;
  for (int32 k = blunt.Count() - wrapped; k < blunt.Count(); ++k) {
    TOutliner::TStrokeEnd& end = ordered.AppendNew();
    end = blunt[k];
    end.contourIndex -= n;
  }
  for (int32 k = 0; k < blunt.Count() - wrapped; ++k) {
    ordered.Append(blunt[k]);
  }
  MergeRuns(ordered);
  blunt.Clear();
  for (TOutliner::TStrokeEnd& end : ordered) {
    end.contourIndex = (end.contourIndex + n) % n;
    blunt.Append(end);
  }
}

// Appends the ends of `found` that lie more than `apartLimit` contour
// points from every end of `seen` (both on a contour of n points).
void AppendUnseen(const TArray<TOutliner::TStrokeEnd>& found, const TArray<TOutliner::TStrokeEnd>& seen,
                  int32 apartLimit, int32 n, TArray<TOutliner::TStrokeEnd>& out) {
  for (const TOutliner::TStrokeEnd& end : found) {
    bool near = false;
    for (const TOutliner::TStrokeEnd& other : seen) {
      int32 apart = end.contourIndex - other.contourIndex;
      apart = apart < 0 ? -apart : apart;
      apart = apart < n - apart ? apart : n - apart;
      near = near || apart <= apartLimit;
    }
    if (!near) {
      out.Append(end);
    }
  }
}

}  // namespace

void TOutliner::CollectStrokeEnds(const TOutline& contour, float strokeWidth, TArray<TStrokeEnd>& candidates) const {
  const TArray<uint32>& points = contour.points;
  const int32 n = points.Count();
  TArray<TStrokeEnd> ends;
  FindTips(points, kEndWindow, ends);
  MergeRuns(ends);

  // A felt-tip stroke ends bluntly: across a square end 10 or more pixels
  // wide, twenty points on either side reach only a little way back along
  // the stroke and the tip test falls just short, so a gap there would stay
  // open. Seen over a window twice as long, the same end is a clear tip.
  // Such an end counts where the short window found none nearby; sharp
  // corners look the same over both windows, and the ends found above are
  // kept as they are.
  TArray<TStrokeEnd> blunt;
  if (n > 2 * kBluntEndWindow + 1) {
    FindBluntTips(points, kBluntEndWindow, blunt);
  }
  TArray<TStrokeEnd> found = ends;
  AppendUnseen(blunt, ends, kEndWindow, n, found);

  // A marker pen (or a blurred photo) draws strokes 30 to 40 pixels wide,
  // whose ends even forty points do not see round: the test needs the
  // window to reach back along the stroke about three times its width
  // before the end looks like a tip. Such strokes are looked at over a
  // window of their own width's scale, kept to a quarter of the outline so
  // that a round fat dot never looks like a tip of itself.
  const int32 fatWindow = int32(kFatEndWindowsPerWidth * strokeWidth);
  if (fatWindow > kBluntEndWindow && n >= 4 * fatWindow) {
    TArray<TStrokeEnd> fat;
    FindBluntTips(points, fatWindow, fat);
    AppendUnseen(fat, found, fatWindow / 2, n, found);
  }
  for (const TStrokeEnd& end : found) {
    candidates.Append(end);
  }
}

namespace {

// What joining two candidates costs: their distance plus how little they
// face each other. a is the one earlier in the list (the sums are the same
// either way, but the same operands in the same order give the same bits).
float PairCost(const TOutliner::TStrokeEnd& a, const TOutliner::TStrokeEnd& b) {
  const TVec2 posA{a.x, a.y};
  const TVec2 dirA{a.dx, a.dy};
  const TVec2 posB{b.x, b.y};
  const TVec2 dirB{b.dx, b.dy};
  const float distance = Vec2Distance(posA, posB);
  float facing = 0.0f;
  if (!a.isBlob && !b.isBlob) {
    facing = -Vec2Dot(dirA, Vec2Normalize(posB - posA)) - Vec2Dot(dirB, Vec2Normalize(posA - posB));
  } else if (b.isBlob) {
    facing = -2.0f * Vec2Dot(dirA, Vec2Normalize(posB - posA));
  } else {
    facing = -2.0f * Vec2Dot(dirB, Vec2Normalize(posA - posB));
  }
  return distance + kAngleCost * (facing + 1.0f);
}

// Pairing stroke ends in the order an all-pairs search gives them (lowest
// cost first; of equal costs the pair earlier in the list, i before j), at a
// cost that grows about linearly with the candidates.
//
// No pair that can cost less than kMaxBridgeCost is further apart than
// kMaxBridgeCost + 2 kAngleCost (75 pixels): candidates are kept in a grid of
// cells wider than that, so every possible partner lies in the 3 x 3 cells
// around. Each candidate knows its best partner later in the list, and a
// tournament tree over those gives the next pair. Joining a pair changes a
// few candidates (a dot turned end, one or two removed, the list's last
// candidate moved into each freed slot); only their neighbours can see
// their best partner change, and most of them need to weigh just the
// changed candidate against the partner they have.
class TPairing {
 public:
  explicit TPairing(TArray<TOutliner::TStrokeEnd>& candidates) : m_candidates(candidates) {
    float maxX = 0.0f, maxY = 0.0f;
    for (const TOutliner::TStrokeEnd& c : candidates) {
      maxX = c.x > maxX ? c.x : maxX;
      maxY = c.y > maxY ? c.y : maxY;
    }
    m_columns = CellOf(maxX) + 1;
    m_rows = CellOf(maxY) + 1;
    m_cells[0].SetCount(m_columns * m_rows);
    m_cells[1].SetCount(m_columns * m_rows);
    const int32 n = candidates.Count();
    m_cellOf.SetCount(n);
    m_bestCost.SetCount(n);
    m_bestPartner.SetCount(n);
    m_dirty.SetCount(n);
    for (int32 k = 0; k < n; ++k) {
      m_cellOf[k] = CellIndex(candidates[k]);
      Cell(k).Append(k);
      m_dirty[k] = 0;
    }
    m_leaves = 1;
    while (m_leaves < n) {
      m_leaves *= 2;
    }
    m_tree.SetCount(2 * m_leaves);
    for (int32 k = 0; k < n; ++k) {
      FindBestPartner(k);
    }
    for (int32 k = 0; k < m_leaves; ++k) {
      m_tree[m_leaves + k] = k < n ? k : -1;
    }
    for (int32 node = m_leaves - 1; node >= 1; --node) {
      m_tree[node] = Better(m_tree[2 * node], m_tree[2 * node + 1]);
    }
  }

  // The next pair to join; false when no pair costs less than the limit.
  bool Next(int32& i, int32& j) const {
    const int32 k = m_tree[1];
    if (k < 0 || m_bestPartner[k] < 0) {
      return false;
    }
    i = k;
    j = m_bestPartner[k];
    return true;
  }

  // The dot at k has just been turned into an end (its direction set).
  void BecameEnd(int32 k) {
    RemoveFromCell(k, m_cellOf[k], true);
    Cell(k).Append(k);
    // Pairs (m, k) with m before k cost something else now, and dots may
    // pair with it; pairs (k, m) are k's own to find again.
    ForNeighbours(k, [&](int32 m) {
      if (m >= k) {
        return;
      }
      if (m_bestPartner[m] == k) {
        MarkDirty(m);
      } else {
        Weigh(m, k);
      }
    });
    MarkDirty(k);
  }

  // Removes candidate k the way the list does it: the last one moves into
  // the freed slot.
  void Remove(int32 k) {
    ForNeighbours(k, [&](int32 m) {
      if (m_bestPartner[m] == k) {
        MarkDirty(m);
      }
    });
    RemoveFromCell(k, m_cellOf[k], m_candidates[k].isBlob);
    const int32 last = m_candidates.Count() - 1;
    if (k != last) {
      // Renamed in its cell, and weighed again by its neighbours: those
      // before its new place may take it, those after it lose it.
      TArray<int32>& cell = m_cells[m_candidates[last].isBlob ? 1 : 0][m_cellOf[last]];
      for (int32& index : cell) {
        index = index == last ? k : index;
      }
      m_cellOf[k] = m_cellOf[last];
      m_candidates[k] = m_candidates[last];
      m_dirty[k] = 0;
      ForNeighbours(k, [&](int32 m) {
        if (m == k) {
          return;
        }
        if (m_bestPartner[m] == last) {
          if (m < k) {
            m_bestPartner[m] = k;  // the same cost, and no equal one lies before it
            Update(m);
          } else {
            MarkDirty(m);
          }
        } else if (m < k) {
          Weigh(m, k);
        }
      });
      MarkDirty(k);
    }
    m_candidates.RemoveIndex(last);
    m_dirty[last] = 0;
    m_bestPartner[last] = -1;
    Update(last);
  }

  // After the list changed: candidates whose best partner went or changed
  // look again.
  void Refresh() {
    for (const int32 k : m_dirtyList) {
      if (k < m_candidates.Count() && m_dirty[k]) {
        m_dirty[k] = 0;
        FindBestPartner(k);
        Update(k);
      }
    }
    m_dirtyList.SetCount(0);
  }

 private:
  static constexpr float kCellSide = 80.0f;  // wider than kReach

  // Too far apart to join: facing each other squarely takes at most
  // 2 kAngleCost off the distance, so beyond 76 pixels (75 and a margin
  // for rounding) no pair costs less than kMaxBridgeCost.
  static bool Beyond(const TOutliner::TStrokeEnd& a, const TOutliner::TStrokeEnd& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy > kReach * kReach;
  }
  static constexpr float kReach = kMaxBridgeCost + 2.0f * kAngleCost + 1.0f;

  static int32 CellOf(float v) {
    const int32 c = int32(v / kCellSide);
    return c < 0 ? 0 : c;
  }
  int32 CellIndex(const TOutliner::TStrokeEnd& c) const {
    int32 x = CellOf(c.x), y = CellOf(c.y);
    x = x < m_columns ? x : m_columns - 1;
    y = y < m_rows ? y : m_rows - 1;
    return y * m_columns + x;
  }
  TArray<int32>& Cell(int32 k) { return m_cells[m_candidates[k].isBlob ? 1 : 0][m_cellOf[k]]; }

  void RemoveFromCell(int32 k, int32 cellIndex, bool blob) {
    TArray<int32>& cell = m_cells[blob ? 1 : 0][cellIndex];
    for (int32 at = 0; at < cell.Count(); ++at) {
      if (cell[at] == k) {
        cell.RemoveIndex(at);
        return;
      }
    }
  }

  // Calls visit with every candidate (ends and dots) in the 3 x 3 cells
  // around candidate k's.
  template <typename TVisit>
  void ForNeighbours(int32 k, const TVisit& visit) {
    const int32 cx = m_cellOf[k] % m_columns, cy = m_cellOf[k] / m_columns;
    for (int32 y = cy - 1; y <= cy + 1; ++y) {
      for (int32 x = cx - 1; x <= cx + 1; ++x) {
        if (x < 0 || y < 0 || x >= m_columns || y >= m_rows) {
          continue;
        }
        for (int32 type = 0; type < 2; ++type) {
          const TArray<int32>& cell = m_cells[type][y * m_columns + x];
          for (int32 at = 0; at < cell.Count(); ++at) {
            visit(cell[at]);
          }
        }
      }
    }
  }

  void MarkDirty(int32 k) {
    if (!m_dirty[k]) {
      m_dirty[k] = 1;
      m_dirtyList.Append(k);
    }
  }

  // Candidate k (before m in the list) takes m when m is a better partner
  // than the one it has.
  void Weigh(int32 k, int32 m) {
    if (m_dirty[k] || (m_candidates[k].isBlob && m_candidates[m].isBlob) || Beyond(m_candidates[k], m_candidates[m])) {
      return;
    }
    const float cost = PairCost(m_candidates[k], m_candidates[m]);
    if (cost < m_bestCost[k] || (cost == m_bestCost[k] && m_bestPartner[k] >= 0 && m < m_bestPartner[k])) {
      m_bestCost[k] = cost;
      m_bestPartner[k] = m;
      Update(k);
    }
  }

  // The lowest cost below the limit of a pair (k, m) with m after k, the
  // earliest m of equal costs.
  void FindBestPartner(int32 k) {
    const TOutliner::TStrokeEnd& a = m_candidates[k];
    float bestCost = kMaxBridgeCost;
    int32 best = -1;
    const int32 cx = m_cellOf[k] % m_columns, cy = m_cellOf[k] / m_columns;
    for (int32 y = cy - 1; y <= cy + 1; ++y) {
      for (int32 x = cx - 1; x <= cx + 1; ++x) {
        if (x < 0 || y < 0 || x >= m_columns || y >= m_rows) {
          continue;
        }
        // Two dots never join: a dot looks only among the ends.
        for (int32 type = 0; type < (a.isBlob ? 1 : 2); ++type) {
          for (const int32 m : m_cells[type][y * m_columns + x]) {
            if (m <= k || Beyond(a, m_candidates[m])) {
              continue;
            }
            const float cost = PairCost(a, m_candidates[m]);
            if (cost < bestCost || (cost == bestCost && best >= 0 && m < best)) {
              bestCost = cost;
              best = m;
            }
          }
        }
      }
    }
    m_bestCost[k] = bestCost;
    m_bestPartner[k] = best;
  }

  // The better of two leaves: a lower cost, or of equal costs the earlier
  // candidate; leaves without a partner lose.
  int32 Better(int32 a, int32 b) const {
    const bool hasA = a >= 0 && m_bestPartner[a] >= 0;
    const bool hasB = b >= 0 && m_bestPartner[b] >= 0;
    if (!hasA || !hasB) {
      return hasA ? a : (hasB ? b : (a >= 0 ? a : b));
    }
    if (m_bestCost[a] != m_bestCost[b]) {
      return m_bestCost[a] < m_bestCost[b] ? a : b;
    }
    return a < b ? a : b;
  }

  void Update(int32 k) {
    for (int32 node = (m_leaves + k) / 2; node >= 1; node /= 2) {
      m_tree[node] = Better(m_tree[2 * node], m_tree[2 * node + 1]);
    }
  }

  TArray<TOutliner::TStrokeEnd>& m_candidates;
  int32 m_columns = 1;
  int32 m_rows = 1;
  TArray<TArray<int32>> m_cells[2];  // candidate indices per cell: [0] ends, [1] dots
  TArray<int32> m_cellOf;
  TArray<float> m_bestCost;
  TArray<int32> m_bestPartner;  // -1: none below the limit
  TArray<uint8> m_dirty;        // to look for its best partner again
  TArray<int32> m_dirtyList;
  int32 m_leaves = 1;
  TArray<int32> m_tree;  // node 1 the root; leaf m_leaves + k holds candidate k (or -1)
};

}  // namespace

void TOutliner::PairCandidates(TArray<TStrokeEnd>& candidates, TArray<TBridge>& bridges) {
  if (candidates.Count() < 2) {
    return;
  }
  TPairing pairing(candidates);
  int32 bestI = 0, bestJ = 0;
  while (pairing.Next(bestI, bestJ)) {
    TStrokeEnd& a = candidates[bestI];
    TStrokeEnd& b = candidates[bestJ];
    TBridge& bridge = bridges.AppendNew();
    bridge.fromX = uint16(int32(a.x));
    bridge.fromY = uint16(int32(a.y));
    bridge.toX = uint16(int32(b.x));
    bridge.toY = uint16(int32(b.y));

    // A joined dot becomes a stroke end pointing on, away from its partner,
    // so a chain of dots is joined one after the other.
    const TVec2 posA{a.x, a.y};
    const TVec2 posB{b.x, b.y};
    if (a.isBlob) {
      const TVec2 dir = Vec2Normalize(posA - posB);
      a.isBlob = false;
      a.dx = dir.x;
      a.dy = dir.y;
      pairing.BecameEnd(bestI);
      pairing.Remove(bestJ);
    } else if (b.isBlob) {
      const TVec2 dir = Vec2Normalize(posB - posA);
      b.isBlob = false;
      b.dx = dir.x;
      b.dy = dir.y;
      pairing.BecameEnd(bestJ);
      pairing.Remove(bestI);
    } else {
      pairing.Remove(bestJ);
      pairing.Remove(bestI);
    }
    pairing.Refresh();
  }
}

TOutlineRect TOutliner::ClampedBounds(const TOutline& outline) const {
  TOutlineRect rect;
  outline.Bounds(rect);
  if (rect.maxX >= m_width) rect.maxX = uint16(m_width - 1);
  if (rect.maxY >= m_height) rect.maxY = uint16(m_height - 1);
  return rect;
}

void TOutliner::Put(TArray<uint8>& image, int32 x, int32 y, uint8 value) {
  if (Check(x >= 0 && y >= 0 && x < m_width && y < m_height && image.Count() == m_width * m_height)) {
    image[y * m_width + x] = value;
  }
}

void TOutliner::DrawLine(uint32 from, uint32 to, uint8 value) {
  int32 fromX = PointX(from), fromY = PointY(from);
  int32 toX = PointX(to), toY = PointY(to);
  const bool yMajor = (toY > fromY ? toY - fromY : fromY - toY) > (toX > fromX ? toX - fromX : fromX - toX);
  int32 major0 = yMajor ? fromY : fromX;
  int32 minor0 = yMajor ? fromX : fromY;
  int32 major1 = yMajor ? toY : toX;
  int32 minor1 = yMajor ? toX : toY;
  if (major0 > major1) {
    std::swap(major0, major1);
    std::swap(minor0, minor1);
  }
  const int32 step = minor0 < minor1 ? 1 : -1;
  const int32 majorDelta = major1 - major0;
  const int32 minorDelta = minor1 > minor0 ? minor1 - minor0 : minor0 - minor1;
  auto plot = [&](int32 major, int32 minor) {
    if (yMajor) {
      Put(m_source, minor, major, value);
    } else {
      Put(m_source, major, minor, value);
    }
  };
  int32 err = majorDelta / 2;
  int32 minor = minor0;
  for (int32 major = major0; major <= major1; ++major) {
    plot(major, minor);
    err -= minorDelta;
    if (err < 0 && minor != minor1) {
      err += majorDelta;
      minor += step;
      // The diagonal step gets its corner pixel, so the line is 4-connected
      // and a bridge really closes a region.
      plot(major, minor);
    }
  }
}

void TOutliner::InitFromPage(const uint8* pageMask, int32 width, int32 height, uint8 inkBelow) {
  const int32 count = pageMask != nullptr && width > 0 && height > 0 ? width * height : 0;
  m_ink.SetCount(count);
  uint8* ink = m_ink.Data();
  for (int32 i = 0; i < count; ++i) {
    ink[i] = pageMask[i] < inkBelow ? 1 : 0;
  }
  Init(std::span<const uint8>(m_ink.Data(), size_t(m_ink.Count())), width, height);
}

void FindPageRegions(TOutliner& outliner, const uint8* mask, int32 width, int32 height, TOutline& root) {
  root = TOutline();
  if (mask == nullptr || width <= 0 || height <= 0) {
    return;
  }
  // Ink is what the outline finder follows.
  outliner.InitFromPage(mask, width, height, 128);
  outliner.CloseGaps();
  outliner.FindOutlines(root);
}

void FindPageRegions(const uint8* mask, int32 width, int32 height, TOutline& root) {
  // Fresh megabyte images cost a page fault every 4 KB on first touch, more
  // than finding the regions of a plain page: the thread keeps its own.
  thread_local TOutliner outliner;
  FindPageRegions(outliner, mask, width, height, root);
}
