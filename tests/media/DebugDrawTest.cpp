// Debug drawing on the null device, whose recorded lines show exactly which
// segments were drawn.
#include <cmath>
#include <string>
#include <vector>

#include "core/Scalar.h"
#include "media/DebugDraw.h"
#include "media/NullRenderer.h"

namespace nulltest {
namespace {

struct TSegment {
  TVec3 from;
  TVec3 to;
};

class DebugDraw : public NullRendererTest {
 protected:
  void SetUp() override {
    NullRendererTest::SetUp();
    TRenderer::Instance().SetCamera(g_identityCamera);
    gpu->ClearDraws();
  }

  // The lines drawn since the last call.
  std::vector<TSegment> TakeLines() {
    std::vector<TSegment> lines;
    for (const platform::TNullDraw& draw : gpu->Draws()) {
      if (draw.kind == platform::TNullDraw::Line) {
        lines.push_back({{draw.line[0], draw.line[1], draw.line[2]}, {draw.line[3], draw.line[4], draw.line[5]}});
      }
    }
    gpu->ClearDraws();
    return lines;
  }

  static void ExpectNear(const TVec3& a, const TVec3& b, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, 1e-5f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-5f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-5f) << what;
  }
};

TEST_F(DebugDraw, BeginSetsTheDefaultColourAndTheIdentityWorld) {
  TRenderer& renderer = TRenderer::Instance();
  TMatrix moved = g_identityMatrix;
  moved.m[3][0] = 3.0f;
  renderer.SetWorldMatrix(moved);
  DebugBegin();
  EXPECT_EQ(renderer.GetWorldMatrix(), g_identityMatrix);
  const TMaterial& material = renderer.GetCurrentMaterial();
  ASSERT_TRUE(material.effect);
  EXPECT_TRUE(material.effect->GetName() == "debug-wire.fx");
  ASSERT_GE(material.parameterCount, 1);
  const float red[4] = {1.0f, 0.0f, 0.0f, 0.0f};
  EXPECT_TRUE(std::equal(red, red + 4, material.parameters[0].value));

  DebugSetColour(TColor(0.0f, 1.0f, 1.0f, 1.0f));
  const float cyan[4] = {0.0f, 1.0f, 1.0f, 1.0f};
  EXPECT_TRUE(std::equal(cyan, cyan + 4, renderer.GetCurrentMaterial().parameters[0].value));
}

TEST_F(DebugDraw, CircleSegmentsStepByAFullTurnOverNMinusOne) {
  const struct {
    int32 n;
    bool spokes;
    size_t lines;
  } cases[] = {
      {13, false, 13}, {13, true, 26}, {2, false, 2}, {1, false, 0}, {1, true, 0}, {0, false, 0}, {-4, true, 0},
  };
  const TVec3 centre{1.0f, 2.0f, 3.0f};
  const float radius = 0.5f;
  for (const auto& c : cases) {
    const std::string name = "n = " + std::to_string(c.n) + (c.spokes ? " with spokes" : "");
    DebugDrawCircle({0.0f, 0.0f, 1.0f}, centre, radius, c.n, c.spokes);
    const std::vector<TSegment> lines = TakeLines();
    ASSERT_EQ(lines.size(), c.lines) << name;
    if (c.lines == 0) {
      continue;
    }
    const size_t stride = c.spokes ? 2 : 1;
    const float step = 2.0f * kPi / float(c.n - 1);
    for (int32 i = 0; i < c.n; ++i) {
      const TSegment& rim = lines[size_t(i) * stride];
      // Around the z axis the basis is x and y: segment i starts at angle
      // i x step and ends where the next one starts.
      const TVec3 start = centre + TVec3{std::cos(i * step), std::sin(i * step), 0.0f} * radius;
      const TVec3 end = centre + TVec3{std::cos((i + 1) * step), std::sin((i + 1) * step), 0.0f} * radius;
      ExpectNear(rim.from, start, name + " segment " + std::to_string(i));
      ExpectNear(rim.to, end, name + " segment " + std::to_string(i));
      if (c.spokes) {
        ExpectNear(lines[size_t(i) * 2 + 1].from, centre, name + " spoke");
        ExpectNear(lines[size_t(i) * 2 + 1].to, start, name + " spoke");
      }
    }
    // The last segment lies over the first.
    ExpectNear(lines[size_t(c.n - 1) * stride].from, lines.front().from, name + " last");
  }
}

TEST_F(DebugDraw, CircleAroundAnyAxisLiesInThePlaneAcrossIt) {
  for (const TVec3 axis : {TVec3{0, 1, 0}, TVec3{1, 0, 0}, TVec3{1, 1, 1}}) {
    DebugDrawCircle(axis, {0, 0, 0}, 2.0f, 9, false);
    TVec3 unit = axis;
    Vec3Normalize(unit);
    for (const TSegment& line : TakeLines()) {
      EXPECT_NEAR(Vec3Length(line.from), 2.0f, 1e-5f);
      EXPECT_NEAR(Vec3Dot(line.from, unit), 0.0f, 1e-5f);
    }
  }
}

TEST_F(DebugDraw, GlyphsForEveryByte) {
  const struct {
    char c;
    char glyph;
  } cases[] = {
      {'(', '('}, {'_', '_'}, {'A', 'A'}, {'a', 'A'}, {'z', 'Z'}, {'0', '0'},
      {'{', '_'}, {'~', '_'}, {'\xff', '_'}, {'!', '('}, {'\x01', '('},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DebugGlyphIndex(c.c), c.glyph - kDebugFirstGlyph) << int(c.c);
  }
  EXPECT_EQ(DebugGlyphIndex(' '), -1);
}

TEST_F(DebugDraw, TextLaysGlyphsOutOnTheGrid) {
  // "T" of height 1 at the origin along x: one advance of 0.7, so the glyph
  // starts at x = -0.35 and spans half its height in width (0.5).
  DebugDrawText3D("T", {0, 0, 0}, {1, 0, 0}, 1.0f);
  const std::vector<TSegment> t = TakeLines();
  ASSERT_EQ(t.size(), 2u);
  ExpectNear(t[0].from, {-0.35f, 0.5f, 0.0f}, "top bar");
  ExpectNear(t[0].to, {0.15f, 0.5f, 0.0f}, "top bar");
  ExpectNear(t[1].from, {-0.1f, 0.5f, 0.0f}, "stem");
  ExpectNear(t[1].to, {-0.1f, -0.5f, 0.0f}, "stem");

  // Lower case draws capitals; a space takes its place but draws nothing.
  DebugDrawText3D("hi", {0, 0, 0}, {1, 0, 0}, 1.0f);
  const std::vector<TSegment> lower = TakeLines();
  DebugDrawText3D("HI", {0, 0, 0}, {1, 0, 0}, 1.0f);
  const std::vector<TSegment> upper = TakeLines();
  ASSERT_EQ(lower.size(), upper.size());
  for (size_t i = 0; i < lower.size(); ++i) {
    ExpectNear(lower[i].from, upper[i].from, "lower case");
  }
  DebugDrawText3D("H I", {0, 0, 0}, {1, 0, 0}, 1.0f);
  const std::vector<TSegment> spaced = TakeLines();
  EXPECT_EQ(spaced.size(), upper.size());
  // Three advances wide now: the H starts 0.7 further left.
  ExpectNear(spaced[0].from, upper[0].from - TVec3{0.35f, 0.0f, 0.0f}, "spaced");
}

TEST_F(DebugDraw, TextAgainstTheCameraRightIsTurnedToReadLeftToRight) {
  DebugDrawText3D("L7", {0, 0, 0}, {1, 0, 0}, 0.2f);
  const std::vector<TSegment> forward = TakeLines();
  DebugDrawText3D("L7", {0, 0, 0}, {-1, 0, 0}, 0.2f);
  const std::vector<TSegment> backward = TakeLines();
  ASSERT_EQ(forward.size(), backward.size());
  for (size_t i = 0; i < forward.size(); ++i) {
    ExpectNear(backward[i].from, forward[i].from, "reversed");
    ExpectNear(backward[i].to, forward[i].to, "reversed");
  }

  // With a camera turned round (its right axis is -x) the same text runs
  // the other way.
  TCamera turned = g_identityCamera;
  turned.matrix.m[0][0] = -1.0f;
  turned.matrix.m[2][2] = -1.0f;
  TRenderer::Instance().SetCamera(turned);
  DebugDrawText3D("L7", {0, 0, 0}, {1, 0, 0}, 0.2f);
  const std::vector<TSegment> turnedLines = TakeLines();
  ASSERT_FALSE(turnedLines.empty());
  // L's stem starts at the left edge in the camera's view: +x in the world.
  EXPECT_GT(turnedLines[0].from.x, 0.0f);
  EXPECT_LT(forward[0].from.x, 0.0f);
}

}  // namespace
}  // namespace nulltest
