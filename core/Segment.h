#pragma once
// Segment queries: the closest point of a 3D segment and the 2D intersection
// of two segments, used by the outline and medial-axis code.
#include "core/Vector.h"

// Closest point to p on the segment a-b: writes the closest point (a, b or
// the foot, whichever is nearest) and the foot of p on the infinite line, and
// returns |p - closest|^2. A zero-length segment gives a itself.
float ClosestPointOnSegment(const TVec3& a, const TVec3& b, const TVec3& p, TVec3& closest, TVec3& foot);

// Intersection of segment A (a0 to a1) with segment B (b0 to b1), x and y only.
// On true, s is the parameter on A and t the parameter on B of the reported
// point: a0 + (a1 - a0) s == b0 + (b1 - b0) t. For collinear overlapping
// segments the reported point is the start of the overlap along A; an A of
// zero length is a point, reported (s = 0) only where it lies on B. When the
// segments are not parallel, s and t are written even when the result is
// false; parallel segments that miss leave them untouched.
bool IntersectSegments2D(const TVec2& a0, const TVec2& a1, const TVec2& b0, const TVec2& b1, float& s, float& t);
