#pragma once
// Scalar helpers shared by the maths: float wrappers over the C library and
// the smooth step used by fades and animation blends.
#include "core/Types.h"

constexpr float kPi = 3.14159265358979323846f;
constexpr float kTwoPi = 2.0f * kPi;

// Computed by the C library in double precision and rounded to float, so the
// results match on every compiler regardless of its float intrinsics.
float SqrtF(float x);
float SinF(float x);
float CosF(float x);
float FAbsF(float x);

// 0 below a, 1 from b on, the cubic t^2 (3 - 2t) in between. a == b == x gives 1.
float SmoothStep(float a, float b, float x);

// x truncated toward zero as an integer held within [low, high]: a float
// beyond the range of the integer has no defined conversion. Not a number
// gives low.
int32 TruncateClamped(float x, int32 low, int32 high);

// a + b, held at the ends of int32 instead of overflowing.
int32 SaturatingAdd(int32 a, int32 b);

// Milliseconds of the millisecond clock taken once before the program entry
// runs; effect time counts from it.
uint64 ProgramStartTime();
