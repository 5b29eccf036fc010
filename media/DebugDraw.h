#pragma once
// Line drawing for diagnostic overlays: the capture view's dots, circles and
// labels, the command center's outline of the page mask, the entity world's
// debug pass. Everything is single segments through TRenderer::DrawLine in
// the "debug-wire" default material with one colour; text uses a stroke font
// on a 3 x 3 point grid.
//
// Works with whatever camera is set: a scene camera for 3D, or
// g_identityCamera / g_screenCamera for clip or screen space.
//
//   DebugBegin();                                   // red, identity world
//   DebugSetColour(TColor(0, 1, 1, 1));
//   TRenderer::Instance().DrawLine(a, b);
//   DebugDrawCircle({0, 0, 1}, centre, 0.1f, 16, false);
//   DebugDrawText3D("3", corner, {1, 0, 0}, 0.05f);
//
// "debug-wire" draws its lines opaque whatever the colour's alpha, so the
// default colour (1, 0, 0, 0) shows. Game thread only.
#include "core/Color.h"
#include "core/Types.h"
#include "core/Vector.h"

// The stroke font covers "(" to "_"; other bytes draw as the nearest end.
constexpr char kDebugFirstGlyph = '(';
constexpr char kDebugLastGlyph = '_';
constexpr int32 kDebugGlyphCount = kDebugLastGlyph - kDebugFirstGlyph + 1;

// The colour (1, 0, 0, 0) and the identity world matrix.
void DebugBegin();
// Binds a fresh copy of "debug-wire" whose parameter slot 0 is the colour.
void DebugSetColour(const TColor& colour);
// A circle of n segments around `axis` through the centre; with spokes also a
// line from the centre to each segment's start. Segment i runs from angle
// i x 360 / (n - 1) degrees to the next, so the last segment lies over the
// first. Nothing for n < 2: one segment has no angle step.
void DebugDrawCircle(const TVec3& axis, const TVec3& centre, float radius, int32 n, bool spokes);
// Text of height `size` centred on `position`, running along `direction`
// (reversed when it points against the camera's right axis, so it reads left
// to right). Letters draw as capitals.
void DebugDrawText3D(const char* text, const TVec3& position, const TVec3& direction, float size);

// The glyph row a byte draws with (0 for "(", kDebugGlyphCount - 1 for "_"),
// or -1 for a space.
int32 DebugGlyphIndex(char c);
