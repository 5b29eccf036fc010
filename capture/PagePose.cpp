#include "capture/PagePose.h"

#include <cmath>

#include "capture/DotDetector.h"

namespace {

// A usable blob as the search sees it: centre and radius in image units.
struct TCandidateDot {
  TVec2 p;
  float r;
};

float FieldOfView(float focalLength) { return 2.0f * std::atan(std::sqrt(2.0f) / focalLength); }

void ProjectionFor(TMatrix& out, float fieldOfView, float aspect) {
  MatrixPerspectiveFovLH(out, fieldOfView / 2.0f, 1.0f / aspect, 1.0f, 1000.0f);
}

// How far the candidate is from a page of the given size seen through a
// pinhole of focal length f. The corners are placed on their viewing rays at
// the depths the side lengths give; from each corner in turn a page of the
// printed size is laid along its two edges (the first edge kept, the second
// made square to it in the plane of the three corners) and its far corner
// projected back. The sum of the four misses, in half-image units both ways:
// a true page fits to within the dot centres' noise wherever it lies in the
// picture, while four points that are not a page of that shape miss.
float PinholeFitError(const float x[4], const float y[4], const float scale[4], float f, float w, float h,
                      float aspect) {
  TVec3 p[4];
  for (int32 i = 0; i < 4; ++i) {
    p[i] = {x[i] * scale[i], y[i] * scale[i], f * scale[i]};
  }
  float error = 0.0f;
  for (int32 k = 0; k < 4; ++k) {
    const int32 next = (k + 1) % 4, prev = (k + 3) % 4, far = (k + 2) % 4;
    // Edges 0-1 and 2-3 are the page's width, 1-2 and 3-0 its height.
    const float alongLength = k % 2 == 0 ? w : h;
    const float sideLength = k % 2 == 0 ? h : w;
    TVec3 along = p[next] - p[k];
    const TVec3 toPrev = p[prev] - p[k];
    Vec3Normalize(along);
    TVec3 side = toPrev - along * Vec3Dot(toPrev, along);
    Vec3Normalize(side);
    const TVec3 corner = p[k] + along * alongLength + side * sideLength;
    if (!(corner.z > 0.0f)) {
      return TPagePose::kNoFit;
    }
    const float dx = f * corner.x / corner.z - x[far];
    const float dy = (f * corner.y / corner.z - y[far]) / aspect;
    error += std::sqrt(dx * dx + dy * dy);
  }
  return error;
}

// The same measure at the focal length that fits the candidate best,
// within the range of webcams (about 90 down to 20 degrees across). The
// focal length the pose carries hardly moves from its start, and a camera
// whose lens differs from it would otherwise make a tilted page miss by
// more than any icon does; a page fits at its own focal length, and four
// points that are no page fit at none. r and e are the depth ratios and
// image-plane parts of Solve.
float BestFitError(const float x[4], const float y[4], const float r[4][4], const float e[4][4], float w, float h,
                   float aspect) {
  auto errorAt = [&](float f) {
    auto length = [&](int32 j, int32 k) {
      const float one = 1.0f - r[j][k];
      return std::sqrt(e[j][k] + f * f * one * one);
    };
    const float scale[4] = {w / length(1, 0), h / length(2, 1), w / length(3, 2), h / length(0, 3)};
    return PinholeFitError(x, y, scale, f, w, h, aspect);
  };
  // A coarse sweep in even steps of the logarithm, then golden sections
  // around the best step.
  constexpr float kLowest = 1.0f, kHighest = 5.5f;
  constexpr int32 kSteps = 16;
  const float ratio = std::pow(kHighest / kLowest, 1.0f / float(kSteps));
  int32 bestStep = 0;
  float best = errorAt(kLowest);
  float f = kLowest;
  for (int32 i = 1; i <= kSteps; ++i) {
    f *= ratio;
    const float error = errorAt(f);
    if (error < best) {
      best = error;
      bestStep = i;
    }
  }
  float lo = kLowest * std::pow(ratio, float(bestStep - 1));
  float hi = kLowest * std::pow(ratio, float(bestStep + 1));
  constexpr float kGolden = 0.618034f;
  float a = hi - kGolden * (hi - lo), b = lo + kGolden * (hi - lo);
  float errorA = errorAt(a), errorB = errorAt(b);
  for (int32 i = 0; i < 16; ++i) {
    if (errorA < errorB) {
      hi = b;
      b = a;
      errorB = errorA;
      a = hi - kGolden * (hi - lo);
      errorA = errorAt(a);
    } else {
      lo = a;
      a = b;
      errorA = errorB;
      b = lo + kGolden * (hi - lo);
      errorB = errorAt(b);
    }
  }
  best = errorA < best ? errorA : best;
  best = errorB < best ? errorB : best;
  return best;
}

// The spread of dot sizes the first pruning allows: wider than the x2 in
// which one page's dots measure alike. On a page tilted 60 to 65
// degrees the far dots are foreshortened and blurred into the threshold's
// rim and measure under half the near ones; such a quadruple must then be
// borne out by its own perspective (SizesAgree).
bool WithinSteep(float value, float reference) { return 0.4f * reference <= value && value <= 2.5f * reference; }

// How far the quarter dot lies from the line of the two top corner dots, as
// a share of the distance between them; picture rows are counted in
// widths, as the pixels are square.
float QuarterDotMiss(const TVec2& end, const TVec2& quarter, const TVec2& otherEnd) {
  const float aspect = TPagePose::kImageAspect;
  const TVec2 along{otherEnd.x - end.x, (otherEnd.y - end.y) * aspect};
  const TVec2 toQuarter{quarter.x - end.x, (quarter.y - end.y) * aspect};
  const float length = std::sqrt(along.x * along.x + along.y * along.y);
  if (!(length > 0.0f)) {
    return TPagePose::kNoFit;
  }
  return std::fabs(Vec2Cross(along, toQuarter)) / (length * length);
}

// Within `factor` of each other in the pairing order of the search: the
// second dot against the first, the third against the mean of two, the
// fourth against the mean of three and the fifth against the mean of four.
bool ChainWithin(const float r[5], float factor) {
  float sum = r[0];
  for (int32 k = 1; k < 5; ++k) {
    const float reference = sum / float(k);
    if (r[k] < reference / factor || r[k] > reference * factor) {
      return false;
    }
    sum += r[k];
  }
  return true;
}

// How much the candidate's projective map enlarges the page around page
// point (s, t): the square root of its Jacobian's determinant, in image
// widths per page unit (picture rows counted in widths too).
float LocalScale(const TVec2 corners[4], float s, float t) {
  constexpr float h = 0.01f;
  const TVec2 ds = TPagePose::PageToImage(corners, s + h, t) - TPagePose::PageToImage(corners, s - h, t);
  const TVec2 dt = TPagePose::PageToImage(corners, s, t + h) - TPagePose::PageToImage(corners, s, t - h);
  const float aspect = TPagePose::kImageAspect;
  const float det = std::fabs(ds.x * dt.y * aspect - ds.y * aspect * dt.x) / (4.0f * h * h);
  return std::sqrt(det);
}

// The five dots' radii (in the search's pairing order, with their page
// positions) agree with one page: within x2 as they stand, or within x1.6
// once each is divided by the size the candidate's perspective gives its
// place. A steep page's far dots pass the second way (with perspective
// taken out, blur and the threshold's rim spread one page's dots by a
// fifth or so); a blob more than twice a dot's size beside it passes
// neither, since the page around it gives it no reason to be larger.
bool SizesAgree(const TVec2 corners[4], const float radius[5], const TVec2 pagePosition[5]) {
  if (ChainWithin(radius, 2.0f)) {
    return true;
  }
  float normalised[5];
  for (int32 k = 0; k < 5; ++k) {
    const float scale = LocalScale(corners, pagePosition[k].x, pagePosition[k].y);
    if (!(scale > 0.0f) || !std::isfinite(scale)) {
      return false;
    }
    normalised[k] = radius[k] / scale;
  }
  return ChainWithin(normalised, 1.6f);
}

}  // namespace

TPagePose::TPagePose() {
  // Without a fit there is still a camera: the one of the initial focal
  // length, so that nothing drawn through the pose meets an empty matrix.
  ProjectionFor(projection, FieldOfView(focalLength), kImageAspect);
}

bool TPagePose::Search(const TDotDetector& detector, float a, float b) {
  fitError = kNoFit;
  TCandidateDot dots[TDotDetector::kMaxBlobs];
  int32 n = 0;
  const int32 count = detector.blobCount < TDotDetector::kMaxBlobs ? detector.blobCount : TDotDetector::kMaxBlobs;
  for (int32 k = 1; k <= count; ++k) {
    const TDotBlob& blob = detector.blobs[k];
    if (blob.rejected == 0) {
      dots[n++] = {{blob.x, blob.y}, blob.radius};
    }
  }
  if (n <= 4) {
    return false;
  }

  for (int32 c = 0; c < 4; ++c) {
    prevImageCorners[c] = imageCorners[c];
    prevCorners[c] = corners[c];
  }
  prevImageCornerCount = imageCornerCount;
  prevCornerCount = cornerCount;

  float best = kNoFit;
  acceptableCount = 0;
  for (int32 i = 0; i < n; ++i) {
    for (int32 j = i + 1; j < n; ++j) {
      if (!WithinSteep(dots[j].r, dots[i].r)) {
        continue;
      }
      const float m2 = (dots[i].r + dots[j].r) / 2.0f;
      for (int32 k = j + 1; k < n; ++k) {
        if (!WithinSteep(dots[k].r, m2)) {
          continue;
        }
        const float m3 = (dots[i].r + dots[j].r + dots[k].r) / 3.0f;
        const TVec2 p[3] = {dots[i].p, dots[j].p, dots[k].p};
        // Side s lies opposite point s; the longest one (the lower index on a
        // tie) is the top edge, and the point opposite it the quarter dot.
        const float side[3] = {Vec2Distance(p[1], p[2]), Vec2Distance(p[2], p[0]), Vec2Distance(p[0], p[1])};
        int32 apex = 0;
        for (int32 s = 1; s < 3; ++s) {
          if (side[s] > side[apex]) {
            apex = s;
          }
        }
        const TVec2 mid = p[apex];
        const TVec2 kEnd = p[(apex + 2) % 3];
        const TVec2 eEnd = p[(apex + 1) % 3];
        const float d1 = Vec2Distance(kEnd, mid);
        const float d2 = Vec2Distance(kEnd, eEnd);
        if (d1 < 0.1f * d2 || d1 > 0.9f * d2) {
          continue;
        }
        // The middle dot must lie on the line between the ends. A sheet held
        // by one edge bows: its top edge curves by 1 to 3 % of the width,
        // and seen from above or below the quarter dot leaves the chord by up
        // to about 1.7 % of it, so 2 % is allowed; the fit error of the whole
        // quadruple (which counts the quarter dot's miss too) stays the
        // judge.
        // Measured in widths both ways: in image units a row is a height,
        // and a bow seen from above or below (across the rows) would count
        // a third more than the same bow seen from the side.
        if (QuarterDotMiss(kEnd, mid, eEnd) > kMaxQuarterDotMiss) {
          continue;
        }
        // The end nearer the quarter dot is the top-left corner.
        const bool eNearer = Vec2Distance(eEnd, mid) <= Vec2Distance(kEnd, mid);
        const TVec2 topLeft = eNearer ? eEnd : kEnd;
        const TVec2 topRight = eNearer ? kEnd : eEnd;

        // Page positions of the three top dots, in the pairing order.
        TVec2 topPositions[3];
        topPositions[apex] = {0.25f, 0.0f};
        topPositions[eNearer ? (apex + 1) % 3 : (apex + 2) % 3] = {0.0f, 0.0f};
        topPositions[eNearer ? (apex + 2) % 3 : (apex + 1) % 3] = {1.0f, 0.0f};

        for (int32 l = 0; l < n; ++l) {
          if (l == i || l == j || l == k || !WithinSteep(dots[l].r, m3)) {
            continue;
          }
          const float m4 = (dots[l].r + dots[i].r + dots[j].r + dots[k].r) * 0.25f;
          for (int32 m = l + 1; m < n; ++m) {
            if (m == i || m == j || m == k || !WithinSteep(dots[m].r, m4)) {
              continue;
            }
            // With buffer row 0 at the bottom of the picture the bottom-right
            // corner turns clockwise from the bottom-left one as seen from
            // the top-left.
            const float cross = Vec2Cross(dots[l].p - topLeft, dots[m].p - topLeft);
            const TVec2 candidate[4] = {topLeft, topRight, cross > 0.0f ? dots[m].p : dots[l].p,
                                        cross > 0.0f ? dots[l].p : dots[m].p};
            const float radius[5] = {dots[i].r, dots[j].r, dots[k].r, dots[l].r, dots[m].r};
            const TVec2 bottomRight{1.0f, 1.0f}, bottomLeft{0.0f, 1.0f};
            const TVec2 positions[5] = {topPositions[0], topPositions[1], topPositions[2],
                                        cross > 0.0f ? bottomLeft : bottomRight,
                                        cross > 0.0f ? bottomRight : bottomLeft};
            if (!SizesAgree(candidate, radius, positions)) {
              continue;
            }
            const int32 used[5] = {i, j, k, l, m};
            Consider(best, candidate, mid, a, b, used);
          }
        }
      }
    }
  }
  fitError = best;
  TakeLargestOfTheBest(best);
  Steady();
  return true;
}

void TPagePose::Consider(float& best, const TVec2 candidate[4], const TVec2& quarterDot, float a, float b,
                         const int32 dots[5]) {
  TPoseSolution solution;
  const float error = Evaluate(candidate, quarterDot, a, b, solution);
  best = error < best ? error : best;
  // Every acceptable fit is kept, not only those that beat the best so far:
  // the page held up may be weighed after a far one that fits better.
  if (error >= kMaxAcceptedFit) {
    return;
  }
  // Full: the worst one kept makes room, when this one is better.
  int32 slot = acceptableCount;
  if (slot == kMaxAcceptable) {
    slot = 0;
    for (int32 k = 1; k < kMaxAcceptable; ++k) {
      slot = acceptable[k].solution.error > acceptable[slot].solution.error ? k : slot;
    }
    if (acceptable[slot].solution.error <= error) {
      return;
    }
  } else {
    ++acceptableCount;
  }
  TAcceptable& kept = acceptable[slot];
  for (int32 c = 0; c < 4; ++c) {
    kept.imageCorners[c] = candidate[c];
  }
  kept.solution = solution;
  for (int32 k = 0; k < 5; ++k) {
    kept.dots[k] = dots[k];
  }
  // The shoelace area, picture rows counted in widths.
  float twice = 0.0f;
  for (int32 c = 0; c < 4; ++c) {
    const TVec2& p = candidate[c];
    const TVec2& q = candidate[(c + 1) % 4];
    twice += p.x * q.y - q.x * p.y;
  }
  kept.area = std::fabs(twice) * 0.5f * kImageAspect;
}

void TPagePose::TakeLargestOfTheBest(float best) {
  if (acceptableCount == 0) {
    return;
  }
  int32 fittest = 0;
  for (int32 k = 1; k < acceptableCount; ++k) {
    fittest = acceptable[k].solution.error < acceptable[fittest].solution.error ? k : fittest;
  }
  // With two pages in view a small far one may fit a little better than the
  // large near one the player holds up: corners a few pixels apart leave
  // less room for the curl, the lens and the print to show. The best fit
  // among the blobs the fittest page does not use is the other page; when
  // it fits within a few times as well (or within the noise of the dot
  // centres) and is larger in the picture, it is the one held up. A
  // quadruple sharing a dot with the fittest is the same page with a stray
  // blob for one of its dots, never a page of its own.
  const float reach = kSameFitRatio * best > best + kFitNoise ? kSameFitRatio * best : best + kFitNoise;
  auto shares = [&](const TAcceptable& a, const TAcceptable& b) {
    for (const int32 p : a.dots) {
      for (const int32 q : b.dots) {
        if (p == q) {
          return true;
        }
      }
    }
    return false;
  };
  int32 other = -1;
  for (int32 k = 0; k < acceptableCount; ++k) {
    const TAcceptable& c = acceptable[k];
    if (c.solution.error <= reach && !shares(c, acceptable[fittest]) &&
        (other < 0 || c.solution.error < acceptable[other].solution.error)) {
      other = k;
    }
  }
  const int32 chosen = other >= 0 && acceptable[other].area > acceptable[fittest].area ? other : fittest;
  Take(acceptable[chosen].imageCorners, acceptable[chosen].solution);
  acceptableCount = 0;
}

void TPagePose::Steady() {
  if (cornerCount <= 0) {
    return;
  }
  float moved = 0.0f;
  for (int32 c = 0; c < cornerCount; ++c) {
    moved += Vec3Distance(corners[c], prevCorners[c]);
  }
  // A jump (or a page found somewhere new) is taken at once; small movements
  // are smoothed so the rectified page does not shiver with sensor noise.
  if (moved >= 1.0f) {
    return;
  }
  for (int32 c = 0; c < cornerCount; ++c) {
    corners[c] = prevCorners[c] + (corners[c] - prevCorners[c]) * 0.1f;
    imageCorners[c] = prevImageCorners[c] + (imageCorners[c] - prevImageCorners[c]) * 0.1f;
  }
}

void TPagePose::TryQuad(float& best, const TVec2 candidate[4], float a, float b) {
  // Without a middle dot, the one the candidate's corners put a quarter of
  // the way along the top edge.
  TryQuad(best, candidate, PageToImage(candidate, 0.25f, 0.0f), a, b);
}

void TPagePose::TryQuad(float& best, const TVec2 candidate[4], const TVec2& quarterDot, float a, float b) {
  TPoseSolution solution;
  const float error = Evaluate(candidate, quarterDot, a, b, solution);
  if (!(error <= best)) {
    return;
  }
  best = error;
  if (error >= kMaxAcceptedFit) {
    return;
  }
  Take(candidate, solution);
}

float TPagePose::Evaluate(const TVec2 candidate[4], const TVec2& quarterDot, float a, float b,
                          TPoseSolution& solution) const {
  const float pageHeight = b * kPageWidth / a;
  solution = Solve(kPageWidth, pageHeight, candidate, kImageAspect, focalLength);
  if (!solution.valid) {
    return kNoFit;
  }
  // The middle dot must sit where a quarter of the top edge lands in the
  // picture, whatever the focal length: a line of three blobs with the
  // middle one elsewhere is not the top edge, even when the four corners
  // are a page (the bottom edge with a printed icon beside a bottom dot
  // would otherwise turn the page upside down). Counted in the error's
  // half-image units.
  solution.error += 2.0f * Vec2Distance(PageToImage(candidate, 0.25f, 0.0f), quarterDot);
  // Three points of the candidate on one line have no projective map: that
  // is no page, and a NaN must not become the best.
  if (!std::isfinite(solution.error)) {
    return kNoFit;
  }
  return solution.error;
}

void TPagePose::Take(const TVec2 candidate[4], const TPoseSolution& solution) {
  for (int32 c = 0; c < 4; ++c) {
    imageCorners[c] = candidate[c];
    corners[c] = solution.corners[c];
  }
  imageCornerCount = 4;
  cornerCount = 4;
  projection = solution.projection;
  focalLength = solution.focalLength;
  fitAccepted = true;
}

TVec2 TPagePose::PageToImage(const TVec2 corners[4], float s, float t) {
  // The projective map of the unit square onto the quadrilateral (corners
  // in page order), solved in closed form.
  const TVec2 &p0 = corners[0], &p1 = corners[1], &p2 = corners[2], &p3 = corners[3];
  const float sx = p0.x - p1.x + p2.x - p3.x;
  const float sy = p0.y - p1.y + p2.y - p3.y;
  float a13 = 0.0f, a23 = 0.0f;
  if (sx != 0.0f || sy != 0.0f) {
    const float dx1 = p1.x - p2.x, dx2 = p3.x - p2.x;
    const float dy1 = p1.y - p2.y, dy2 = p3.y - p2.y;
    const float det = dx1 * dy2 - dx2 * dy1;
    if (det != 0.0f) {
      a13 = (sx * dy2 - dx2 * sy) / det;
      a23 = (dx1 * sy - sx * dy1) / det;
    }
  }
  const float a11 = p1.x - p0.x + a13 * p1.x;
  const float a21 = p3.x - p0.x + a23 * p3.x;
  const float a12 = p1.y - p0.y + a13 * p1.y;
  const float a22 = p3.y - p0.y + a23 * p3.y;
  const float wgt = a13 * s + a23 * t + 1.0f;
  return {(a11 * s + a21 * t + p0.x) / wgt, (a12 * s + a22 * t + p0.y) / wgt};
}

TPoseSolution TPagePose::Solve(float pageWidth, float pageHeight, const TVec2 points[4], float aspect,
                               float previousFocalLength) {
  TPoseSolution out;
  const float w = pageWidth, h = pageHeight;

  float x[4], y[4];
  for (int32 i = 0; i < 4; ++i) {
    x[i] = 2.0f * points[i].x - 1.0f;
    y[i] = (2.0f * points[i].y - 1.0f) * aspect;
  }

  // Squared distances between the page's corners.
  const float diagonal = std::sqrt(w * w + h * h);
  const float d[4][4] = {{0.0f, w, diagonal, h}, {w, 0.0f, h, diagonal}, {diagonal, h, 0.0f, w}, {h, diagonal, w, 0.0f}};
  float s[4][4];
  for (int32 i = 0; i < 4; ++i) {
    for (int32 j = 0; j < 4; ++j) {
      s[i][j] = d[i][j] * d[i][j];
    }
  }

  // Areas of the page triangles without corner k (Heron), and the doubled
  // signed areas of the same triangles in the image.
  const int32 others[4][3] = {{1, 2, 3}, {0, 2, 3}, {0, 1, 3}, {0, 1, 2}};
  float pageArea[4], imageArea[4];
  for (int32 k = 0; k < 4; ++k) {
    const int32 a = others[k][0], b = others[k][1], c = others[k][2];
    const float sab = s[a][b], sbc = s[b][c], sca = s[c][a];
    const float sum = sab + sbc + sca;
    pageArea[k] = 0.25f * std::sqrt(sum * sum - 2.0f * (sab * sab + sbc * sbc + sca * sca));
    imageArea[k] = x[a] * (y[c] - y[b]) + y[a] * (x[b] - x[c]) + x[c] * y[b] - x[b] * y[c];
  }

  // Depth ratios of the corners, and the image-plane part of each distance.
  float r[4][4], e[4][4];
  for (int32 i = 0; i < 4; ++i) {
    for (int32 j = 0; j < 4; ++j) {
      r[i][j] = i == j ? 0.0f : (imageArea[i] * pageArea[j]) / (imageArea[j] * pageArea[i]);
    }
  }
  for (int32 j = 0; j < 4; ++j) {
    for (int32 k = 0; k < 4; ++k) {
      const float ex = x[k] - r[j][k] * x[j];
      const float ey = y[k] - r[j][k] * y[j];
      e[j][k] = ex * ex + ey * ey;
    }
  }

  // One focal estimate from every corner with two others. Seen nearly
  // face-on the twelve estimates are ill-conditioned (numerator and
  // denominator both near zero) and a single negative ratio turns up even for
  // a perfect page; since the kept focal length moves only a thousandth of the
  // way towards the mean anyway, such a set of estimates is set aside and the
  // carried focal length is used. The re-projection error below still decides
  // whether the four points are the page.
  const int32 triples[12][3] = {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 0, 2}, {1, 0, 3}, {1, 2, 3},
                                {2, 0, 1}, {2, 0, 3}, {2, 1, 3}, {3, 0, 1}, {3, 0, 2}, {3, 1, 2}};
  float sumFocal = 0.0f;
  bool consistent = true;
  for (const auto& t : triples) {
    const int32 p = t[0], q = t[1], rr = t[2];
    const float num = e[q][p] * s[rr][p] - e[rr][p] * s[q][p];
    const float oneR = 1.0f - r[rr][p];
    const float oneQ = 1.0f - r[q][p];
    const float den = oneR * oneR * s[q][p] - oneQ * oneQ * s[rr][p];
    if (num * den < 0.0f) {
      consistent = false;
      break;
    }
    sumFocal += std::sqrt(num / den);
  }
  const float meanFocal = consistent && std::isfinite(sumFocal) ? sumFocal / 12.0f : previousFocalLength;
  const float f1 = previousFocalLength + 0.001f * (meanFocal - previousFocalLength);

  auto length = [&](int32 j, int32 k) {
    const float one = 1.0f - r[j][k];
    return std::sqrt(e[j][k] + f1 * f1 * one * one);
  };
  const float scale[4] = {w / length(1, 0), h / length(2, 1), w / length(3, 2), h / length(0, 3)};
  TVec3 c[4];
  for (int32 i = 0; i < 4; ++i) {
    c[i] = {-x[i] * scale[i], -y[i] * scale[i], f1 * (scale[i] + 1.0f)};
  }

  const float f2 = previousFocalLength + 0.001f * (f1 - previousFocalLength);
  out.focalLength = f2;
  out.fieldOfView = FieldOfView(f2);
  ProjectionFor(out.projection, out.fieldOfView, aspect);

  // The page's own frame: z along the top edge, x down the left edge, y its
  // normal, origin at the top-left corner.
  TVec3 across = c[1] - c[0];
  TVec3 down = c[3] - c[0];
  Vec3Normalize(across);
  Vec3Normalize(down);
  const TVec3 normal = Vec3Cross(across, down);
  TVec3 row2 = across;
  TVec3 row0 = Vec3Cross(normal, row2);
  Vec3Normalize(row0);
  TVec3 row1 = Vec3Cross(row2, row0);
  Vec3Normalize(row1);
  Vec3Normalize(row0);
  Vec3Normalize(row1);
  Vec3Normalize(row2);
  MatrixIdentity(out.frame);
  out.frame.SetRow(0, row0);
  out.frame.SetRow(1, row1);
  out.frame.SetRow(2, row2);
  out.frame.SetRow(3, c[0]);

  // How well the four points fit a page. Projecting the page through the
  // frame and the projection above would not do: corners placed at depth
  // f (s + 1) seen through a projection whose scale is not f shrink every
  // page towards the picture's centre, so that measure favours small
  // quadrilaterals near the centre and lets a printed icon beside a dot beat
  // the dot. A pinhole camera has no such bias.
  TVec2 observed[4];
  for (int32 i = 0; i < 4; ++i) {
    observed[i] = {1.0f - 2.0f * points[i].x, 1.0f - 2.0f * points[i].y};
  }
  const float error = BestFitError(x, y, r, e, w, h, aspect);

  // Move each corner onto the page plane along its viewing ray, so the
  // corners project exactly onto the observed points.
  TMatrix inverse;
  if (MatrixInverse(inverse, out.projection)) {
    const float plane = Vec3Dot(c[0], row1);
    for (int32 i = 0; i < 4; ++i) {
      const TVec4 far = Vec3Transform({observed[i].x, observed[i].y, 1.0f}, inverse);
      const TVec3 f = {far.x / far.w, far.y / far.w, far.z / far.w};
      const float along = Vec3Dot(f, row1);
      if (along != 0.0f) {
        c[i] = f * (plane / along);
      }
    }
  }
  for (int32 i = 0; i < 4; ++i) {
    out.corners[i] = c[i];
  }
  out.error = error;
  out.valid = !std::isnan(error);
  return out;
}
