/*
 * Draws diagnostic circles and text as single line segments sent to the renderer. Colour and world
 * matrix are renderer state: the begin call sets both, and the drawing functions use whatever is
 * bound at that moment, so another material set in between changes their look. Circles send points
 * of a unit circle through a scaled basis. Text turns each byte into a row of the stroke table and
 * places that row's segments in the plane of the writing direction and its up vector.
 */
#include "media/DebugDraw.h"

#include <cstring>

#include "core/Matrix.h"
#include "core/Scalar.h"
#include "media/Material.h"
#include "media/Renderer.h"

namespace {

// The stroke font's grid: (height fraction, width fraction) of points 0..8,
// rows from the top.
const float kGlyphPoints[9][2] = {
    {1.0f, 0.0f}, {1.0f, 0.5f}, {1.0f, 1.0f},  //
    {0.5f, 0.0f}, {0.5f, 0.5f}, {0.5f, 1.0f},  //
    {0.0f, 0.0f}, {0.0f, 0.5f}, {0.0f, 1.0f},
};

// One row per glyph from "(" to "_": each pair of digits is a segment between
// two grid points.
const char* const kGlyphs[] = {
    "1337",           "1557",         "082635",     "3517",       "46",         "35",  // ( ) * + , -
    "45586836",       "62",                                                         // . /
    "0228680662",     "176801",       "0225533668", "02288645",   "033528",           // 0 1 2 3 4
    "0203358568",     "0206688553",   "0228",       "0228866035", "0228860335",       // 5 6 7 8 9
    "3164",                                                                          // :
    "15583635111111", "15583635111111", "15583635111111", "15583635111111",          // ; < = >
    "15583635111111", "15583635",                                                     // ? @
    "1558363513",     "022448866034", "020668",     "0115577660", "02346806",         // A B C D E
    "023406",         "0206688545",   "063528",     "021768",     "286836",           // F G H I J
    "062338",         "0668",         "06044228",   "060828",     "02286806",         // K L M N O
    "06022535",       "0228680648",   "02233806",   "0203355868", "0217",             // P Q R S T
    "066828",         "0727",         "06644882",   "0862",       "044247",           // U V W X Y
    "022668",                                                                        // Z
    "68",             "68",           "68",         "68",         "68",               // [ \ ] ^ _
};
// "(" is 40 and "_" is 95, so 56 rows are needed. With a row missing, later characters would draw
// the wrong glyph and "_" would read past the end. The order of the rows is not checked.
static_assert(sizeof(kGlyphs) / sizeof(kGlyphs[0]) == kDebugGlyphCount, "one row per glyph");

}  // namespace

void DebugBegin() {
  DebugSetColour(TColor(1.0f, 0.0f, 0.0f, 0.0f));
  TRenderer::Instance().SetWorldMatrix(g_identityMatrix);
}

void DebugSetColour(const TColor& colour) {
  TRenderer& renderer = TRenderer::Instance();
  const TResSceneMaterial* description = renderer.GetDefaultMaterial(TRenderer::MATERIAL_DEBUG_WIRE);
  // Without the default material the call does nothing, and the material bound before stays in
  // use.
  if (description == nullptr) {
    return;
  }
  TMaterial material;
  material.Init(*description, renderer.GetDefaultMaterialsScene());
  // A material without parameters is still bound, with its own look instead of the colour.
  if (material.parameterCount > 0) {
    TMaterialParameterSlot& slot = material.parameters[0];
    slot.value[0] = colour.r;
    slot.value[1] = colour.g;
    slot.value[2] = colour.b;
    slot.value[3] = colour.a;
  }
  renderer.SetMaterial(material);
}

void DebugDrawCircle(const TVec3& axis, const TVec3& centre, float radius, int32 n, bool spokes) {
  // The angle step divides by n - 1: a single segment would divide by zero.
  if (n < 2) {
    return;
  }
  TMatrix basis = g_identityMatrix;
  MatrixFromDirection(axis, ChooseUpAxis(axis), basis);
  // Rows 0 and 1 span the circle's plane, so scaling them sets the radius and row 3 moves the
  // result to the centre. Row 2 keeps its length because the points have z = 0.
  basis.SetRow(0, basis.GetRow(0) * radius);
  basis.SetRow(1, basis.GetRow(1) * radius);
  basis.SetRow(3, centre);

  TRenderer& renderer = TRenderer::Instance();
  // With n = 5 the step is 90 degrees: four segments close a square and the fifth repeats the
  // first.
  const float step = 2.0f * kPi / float(n - 1);
  for (int32 i = 0; i < n; ++i) {
    const float a0 = float(i) * step;
    const float a1 = float(i + 1) * step;
    const TVec3 p0 = Vec3TransformCoord({CosF(a0), SinF(a0), 0.0f}, basis);
    const TVec3 p1 = Vec3TransformCoord({CosF(a1), SinF(a1), 0.0f}, basis);
    renderer.DrawLine(p0, p1);
    if (spokes) {
      renderer.DrawLine(centre, p0);
    }
  }
}

int32 DebugGlyphIndex(char c) {
  // Unsigned, so that bytes above 127 clamp to the last glyph; as negative values they would clamp
  // to the first.
  unsigned char byte = static_cast<unsigned char>(c);
  if (byte == ' ') {
    return -1;
  }
  // Capitals must come before the clamp, or every small letter would end up as "_". Thus "a"
  // becomes "A", 65 - 40 = row 25, while "!" clamps to row 0.
  if (byte >= 'a' && byte <= 'z') {
    byte = static_cast<unsigned char>(byte - 'a' + 'A');
  }
  if (byte < static_cast<unsigned char>(kDebugFirstGlyph)) {
    byte = static_cast<unsigned char>(kDebugFirstGlyph);
  }
  if (byte > static_cast<unsigned char>(kDebugLastGlyph)) {
    byte = static_cast<unsigned char>(kDebugLastGlyph);
  }
  return int32(byte) - kDebugFirstGlyph;
}

void DebugDrawText3D(const char* text, const TVec3& position, const TVec3& direction, float size) {
  if (text == nullptr) {
    return;
  }
  TRenderer& renderer = TRenderer::Instance();
  TVec3 along = direction;
  // Row 0 of the camera matrix is its right axis.
  if (Vec3Dot(along, renderer.GetCameraMatrix().GetRow(0)) < 0.0f) {
    along = -along;
  }
  TMatrix basis = g_identityMatrix;
  MatrixFromDirection(along, ChooseUpAxis(along), basis);
  const TVec3 up = basis.GetRow(1) * size;
  // Glyphs are half as wide as they are high, and row 2 runs along the text.
  const TVec3 wide = basis.GetRow(2) * (size / 2.0f);
  // Half the height for the glyph and a fifth for the gap: 0.7 per character at size 1. The step
  // is multiplied by the direction as given, so this spacing holds for a unit vector.
  const float advance = size / 2.0f + size / 5.0f;
  const int32 length = int32(std::strlen(text));
  // Moves back half the text's length and down half its height. Three characters at size 1 start
  // 1.05 before the position.
  const TVec3 start = position - along * (advance * float(length) / 2.0f) - up * 0.5f;

  for (int32 i = 0; i < length; ++i) {
    const int32 glyph = DebugGlyphIndex(text[i]);
    if (glyph < 0) {
      // A space draws nothing but still takes its place, since each origin is computed from i.
      continue;
    }
    const TVec3 origin = start + along * (float(i) * advance);
    // Takes two digits at a time up to the terminator. "L" is "0668": 0 to 6 down the left side,
    // then 6 to 8 along the bottom.
    for (const char* segment = kGlyphs[glyph]; segment[0] != 0 && segment[1] != 0; segment += 2) {
      const float* a = kGlyphPoints[segment[0] - '0'];
      const float* b = kGlyphPoints[segment[1] - '0'];
      renderer.DrawLine(origin + up * a[0] + wide * a[1], origin + up * b[0] + wide * b[1]);
    }
  }
}
