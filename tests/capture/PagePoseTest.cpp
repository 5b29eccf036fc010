#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "capture/DotDetector.h"
#include "capture/InkThresholder.h"
#include "capture/PagePose.h"
#include "core/Scalar.h"
#include "tools/pagesim/CpuRectifier.h"
#include "tools/pagesim/ImageFiles.h"
#include "tools/pagesim/SyntheticFrame.h"

namespace {

using pagesim::kFrameHeight;
using pagesim::kFrameWidth;

// A pose corner (image units, buffer row 0 at the bottom of the picture) in
// the picture's pixels, origin at the top left.
void ToPicture(const TVec2& corner, float& x, float& y) {
  x = corner.x * kFrameWidth;
  y = float(kFrameHeight - 1) - corner.y * kFrameHeight;
}

// A picture position as the detector reports it.
TVec2 ToImageUnits(float x, float y) { return {x / kFrameWidth, (float(kFrameHeight - 1) - y) / kFrameHeight}; }

pagesim::TFrameParams Pose(float tilt, float turn, float roll, float distance, float offsetX, float offsetY) {
  pagesim::TFrameParams p;
  p.tiltDegrees = tilt;
  p.turnDegrees = turn;
  p.rollDegrees = roll;
  p.distance = distance;
  p.offsetX = offsetX;
  p.offsetY = offsetY;
  p.ink = pagesim::DefaultInk();
  return p;
}

class PagePoseTest : public ::testing::Test {
 protected:
  // Renders the frame, hands it over as the camera connection does (rows
  // reversed unless told otherwise), detects and searches once.
  bool Find(const pagesim::TFrameParams& params, TPagePose& pose, pagesim::TSyntheticFrame& frame,
            bool reverseRows = true) {
    pagesim::RenderFrame(params, frame);
    buffer = reverseRows ? pagesim::ReverseRows(frame.rgb, kFrameWidth, kFrameHeight, 3) : frame.rgb;
    detector->Detect(buffer);
    return pose.Search(*detector, 5.0f, 6.0f);
  }

  void ExpectCornersAt(const TPagePose& pose, const pagesim::TSyntheticFrame& frame, float tolerance,
                       const char* name) {
    for (int32 c = 0; c < 4; ++c) {
      float x, y;
      ToPicture(pose.imageCorners[c], x, y);
      EXPECT_NEAR(x, frame.corners[c][0], tolerance) << name << " corner " << c;
      EXPECT_NEAR(y, frame.corners[c][1], tolerance) << name << " corner " << c;
    }
  }

  // A detector whose blobs are given directly, in this order.
  void SetBlobs(std::initializer_list<TDotBlob> blobs) {
    detector->blobCount = 0;
    for (const TDotBlob& b : blobs) {
      detector->blobs[++detector->blobCount] = b;
    }
  }

  std::unique_ptr<TDotDetector> detector = std::make_unique<TDotDetector>();
  TArray<uint8> buffer;
};

TEST_F(PagePoseTest, StartsWithoutAFitButWithAUsableProjection) {
  TPagePose pose;
  EXPECT_FALSE(pose.HasFit());
  EXPECT_EQ(pose.fitError, 1000.0f);
  EXPECT_FLOAT_EQ(pose.focalLength, 2.3561945f);
  EXPECT_EQ(pose.cornerCount, 4);
  EXPECT_EQ(pose.imageCornerCount, 4);
  for (const TVec3& c : pose.corners) {
    EXPECT_EQ(c, (TVec3{0.0f, 0.0f, 0.0f}));
  }
  // A point in front of the camera projects to a finite position.
  const TVec4 clip = Vec3Transform({0.5f, 0.25f, 10.0f}, pose.projection);
  EXPECT_GT(clip.w, 0.0f);
  EXPECT_TRUE(std::isfinite(clip.x / clip.w) && std::isfinite(clip.y / clip.w));
  TMatrix inverse;
  EXPECT_TRUE(MatrixInverse(inverse, pose.projection));

  // Nothing is drawn through the zero corners.
  TArray<uint8> frame;
  frame.SetCount(kFrameWidth * kFrameHeight * 3);
  TArray<uint32> page;
  EXPECT_FALSE(pagesim::RectifyPage(pose, frame.Data(), kFrameWidth, kFrameHeight, 256, page));
  EXPECT_EQ(page.Count(), 0);
}

TEST_F(PagePoseTest, CornersComeInPageOrderOnceTheRowsAreReversed) {
  const pagesim::TFrameParams params = Pose(20.0f, 10.0f, 5.0f, 9.0f, 0.3f, 0.2f);
  pagesim::TSyntheticFrame frame;

  // As the camera kit delivers it (row 0 at the top), the page is seen
  // mirrored and its corner rule cannot order the corners.
  TPagePose mirrored;
  Find(params, mirrored, frame, false);
  EXPECT_FALSE(mirrored.HasFit());

  // Reversed as the camera connection reverses it: top-left, top-right,
  // bottom-right, bottom-left.
  TPagePose pose;
  ASSERT_TRUE(Find(params, pose, frame));
  pagesim::WritePng("camera-frame.png", kFrameWidth, kFrameHeight, 3, frame.rgb.Data());
  ASSERT_TRUE(pose.HasFit());
  ExpectCornersAt(pose, frame, 1.0f, "reversed rows");
  float x[4], y[4];
  for (int32 c = 0; c < 4; ++c) {
    ToPicture(pose.imageCorners[c], x[c], y[c]);
  }
  EXPECT_LT(x[0], x[1]);
  EXPECT_LT(y[1], y[2]);
  EXPECT_GT(x[2], x[3]);
  EXPECT_GT(y[3], y[0]);
}

TEST_F(PagePoseTest, FindsThePageAtManyPoses) {
  const struct {
    const char* name;
    float tilt, turn, roll, distance, offsetX, offsetY;
    bool clutter;
    float light;  // scales the default lighting
  } cases[] = {
      {"slight lean", 10.0f, 4.0f, 2.0f, 9.0f, 0.0f, 0.0f, false, 1.0f},
      {"face-on", 0.0f, 0.0f, 0.0f, 9.0f, 0.0f, 0.0f, false, 1.0f},
      {"face-on and rolled", 0.0f, 0.0f, 12.0f, 10.0f, 0.3f, -0.2f, false, 1.0f},
      {"almost face-on", 1.0f, 0.5f, 0.0f, 9.0f, 0.0f, 0.0f, false, 1.0f},
      {"strong tilt", 45.0f, 0.0f, 0.0f, 8.0f, 0.0f, 0.0f, false, 1.0f},
      {"tilted towards the camera", -30.0f, 0.0f, 0.0f, 9.0f, 0.0f, 0.0f, false, 1.0f},
      {"turned and rolled", 25.0f, -20.0f, 10.0f, 14.0f, 1.0f, -1.0f, false, 1.0f},
      {"a quarter turn", 10.0f, 5.0f, 90.0f, 9.0f, 0.0f, 0.0f, false, 1.0f},
      {"upside down", 10.0f, 5.0f, 180.0f, 9.0f, 0.0f, 0.0f, false, 1.0f},
      {"far away", 10.0f, 10.0f, 5.0f, 25.0f, 0.0f, 0.0f, false, 1.0f},
      {"off centre among red clutter", 30.0f, -15.0f, 25.0f, 10.0f, -0.5f, 0.3f, true, 1.0f},
      {"a dim room with red clutter", 35.0f, -20.0f, 15.0f, 11.0f, 0.0f, 0.0f, true, 0.35f},
  };
  for (const auto& c : cases) {
    pagesim::TFrameParams params = Pose(c.tilt, c.turn, c.roll, c.distance, c.offsetX, c.offsetY);
    if (c.clutter) {
      params.clutter = pagesim::DefaultClutter();
    }
    params.lightHigh *= c.light;
    params.lightLow *= c.light;
    params.noise = 2.0f;
    TPagePose pose;
    pagesim::TSyntheticFrame frame;
    ASSERT_TRUE(Find(params, pose, frame)) << c.name;
    ASSERT_TRUE(pose.HasFit()) << c.name;
    EXPECT_LT(pose.fitError, 1.0f) << c.name;
    ExpectCornersAt(pose, frame, 1.0f, c.name);
    // The page lies in front of the camera, its edges about the printed size
    // (the focal length is held, so the size is not exact).
    for (int32 k = 0; k < 4; ++k) {
      EXPECT_GT(pose.corners[k].z, 1.0f) << c.name;
    }
    EXPECT_NEAR(Vec3Distance(pose.corners[0], pose.corners[1]), 4.0f, 0.8f) << c.name;
    EXPECT_NEAR(Vec3Distance(pose.corners[1], pose.corners[2]), 4.8f, 1.0f) << c.name;
  }
}

TEST_F(PagePoseTest, FourDotsOrFewerLeaveThePoseAsItWas) {
  const pagesim::TFrameParams params = Pose(20.0f, 10.0f, 5.0f, 9.0f, 0.0f, 0.0f);
  TPagePose pose;
  pagesim::TSyntheticFrame frame;
  ASSERT_TRUE(Find(params, pose, frame));
  ASSERT_TRUE(pose.HasFit());
  TVec2 before[4];
  for (int32 c = 0; c < 4; ++c) {
    before[c] = pose.imageCorners[c];
  }

  // The same page with its bottom-left dot covered by a thumb.
  pagesim::TFrameParams covered = params;
  covered.ink.Append({pagesim::TInkShape::kDisk, 0.0f, 1.0f, 0.0f, 0.0f, 0.06f, 0.0f});
  EXPECT_FALSE(Find(covered, pose, frame));
  EXPECT_EQ(pose.fitError, 1000.0f);
  EXPECT_TRUE(pose.HasFit());
  for (int32 c = 0; c < 4; ++c) {
    EXPECT_EQ(pose.imageCorners[c], before[c]);
  }

  // No page at all.
  pagesim::TFrameParams empty = params;
  empty.drawPage = false;
  EXPECT_FALSE(Find(empty, pose, frame));
  EXPECT_EQ(pose.fitError, 1000.0f);
}

TEST_F(PagePoseTest, SmallMovesAreBlendedAndJumpsTakenAtOnce) {
  const pagesim::TFrameParams first = Pose(20.0f, 10.0f, 5.0f, 9.0f, 0.0f, 0.0f);
  const struct {
    const char* name;
    float moveX;
    bool blended;
  } cases[] = {{"a nudge", 0.05f, true}, {"a jump", -1.0f, false}};
  for (const auto& c : cases) {
    pagesim::TFrameParams second = first;
    second.offsetX += c.moveX;
    second.seed = 2;

    // Where the second frame alone puts the page.
    TPagePose fresh;
    pagesim::TSyntheticFrame frame;
    ASSERT_TRUE(Find(second, fresh, frame));
    ASSERT_TRUE(fresh.HasFit());

    TPagePose pose;
    ASSERT_TRUE(Find(first, pose, frame));
    TVec3 prev[4];
    TVec2 prevImage[4];
    for (int32 k = 0; k < 4; ++k) {
      prev[k] = pose.corners[k];
      prevImage[k] = pose.imageCorners[k];
    }
    const float focal = pose.focalLength;
    ASSERT_TRUE(Find(second, pose, frame));
    float moved = 0.0f;
    for (int32 k = 0; k < 4; ++k) {
      moved += Vec3Distance(fresh.corners[k], prev[k]);
    }
    EXPECT_EQ(moved < 1.0f, c.blended) << c.name << ": moved " << moved;

    // The fresh pose started from the initial focal length, this one from
    // the first frame's, so their solutions differ in the last digits.
    EXPECT_NEAR(pose.focalLength, focal, 1e-4f);
    for (int32 k = 0; k < 4; ++k) {
      const TVec3 expected = c.blended ? prev[k] + (fresh.corners[k] - prev[k]) * 0.1f : fresh.corners[k];
      const TVec2 expectedImage =
          c.blended ? prevImage[k] + (fresh.imageCorners[k] - prevImage[k]) * 0.1f : fresh.imageCorners[k];
      EXPECT_NEAR(Vec3Distance(pose.corners[k], expected), 0.0f, 1e-3f) << c.name << " corner " << k;
      EXPECT_NEAR(Vec2Distance(pose.imageCorners[k], expectedImage), 0.0f, 1e-6f) << c.name << " corner " << k;
    }
  }
}

// The printed layout given to the search as blobs: top-left, quarter,
// top-right, bottom-right, bottom-left, each with its own radius.
class PageLayoutTest : public PagePoseTest {
 protected:
  void SetUp() override {
    pagesim::TSyntheticFrame frame;
    pagesim::RenderFrame(Pose(20.0f, 10.0f, 5.0f, 9.0f, 0.0f, 0.0f), frame);
    for (int32 i = 0; i < 5; ++i) {
      dots[i] = ToImageUnits(frame.dots[i][0], frame.dots[i][1]);
    }
  }
  TDotBlob Blob(const TVec2& p, float radius = 0.015f) { return TDotBlob{0, p.x, p.y, radius, 100}; }
  // The corners in page order are the printed corner dots.
  void ExpectPrintedCorners(const TPagePose& pose) const {
    EXPECT_EQ(pose.imageCorners[0], dots[0]);
    EXPECT_EQ(pose.imageCorners[1], dots[2]);
    EXPECT_EQ(pose.imageCorners[2], dots[3]);
    EXPECT_EQ(pose.imageCorners[3], dots[4]);
  }

  TVec2 dots[5];
};

TEST_F(PageLayoutTest, TheMiddleDotMustLieOnTheTopEdgeAwayFromItsEnds) {
  const TVec2 tl = dots[0], tr = dots[2];
  const TVec2 along = tr - tl;
  const TVec2 normal = {-along.y, along.x};
  // A candidate that passes the line tests is solved, which lowers the
  // frame's fit error below 1000 even when the fit is not taken.
  const struct {
    const char* name;
    float ratio;   // position along the top edge
    float offset;  // sideways, as a share of the edge
    bool solved;
  } cases[] = {
      {"a quarter along", 0.25f, 0.0f, true},
      {"half way", 0.5f, 0.0f, true},
      {"too near an end", 0.05f, 0.0f, false},
      {"off the line", 0.25f, 0.05f, false},
  };
  for (const auto& c : cases) {
    const TVec2 middle = tl + along * c.ratio + normal * c.offset;
    SetBlobs({Blob(tl), Blob(middle), Blob(tr), Blob(dots[3]), Blob(dots[4])});
    TPagePose pose;
    EXPECT_TRUE(pose.Search(*detector, 5.0f, 6.0f)) << c.name;
    EXPECT_EQ(pose.fitError < 1000.0f, c.solved) << c.name;
  }

  // The printed layout itself gives the corners in page order.
  SetBlobs({Blob(dots[0]), Blob(dots[1]), Blob(dots[2]), Blob(dots[3]), Blob(dots[4])});
  TPagePose pose;
  ASSERT_TRUE(pose.Search(*detector, 5.0f, 6.0f));
  ASSERT_TRUE(pose.HasFit());
  ExpectPrintedCorners(pose);
}

TEST_F(PageLayoutTest, ABlobOfTwiceTheRadiusStillPairs) {
  const struct {
    const char* name;
    float scale;
    bool found;
  } cases[] = {{"same size", 1.0f, true}, {"twice", 2.0f, true}, {"more than twice", 2.1f, false}};
  for (const auto& c : cases) {
    SetBlobs({Blob(dots[0]), Blob(dots[1]), Blob(dots[2], 0.015f * c.scale), Blob(dots[3]), Blob(dots[4])});
    TPagePose pose;
    pose.Search(*detector, 5.0f, 6.0f);
    EXPECT_EQ(pose.HasFit(), c.found) << c.name;
  }
}

TEST_F(PageLayoutTest, RejectedBlobsAndBlobsInAnyOrderAreHandled) {
  // Rejected blobs do not count, so four usable dots are too few.
  TDotBlob ring = Blob(dots[4]);
  ring.rejected = 1;
  SetBlobs({Blob(dots[0]), Blob(dots[1]), Blob(dots[2]), Blob(dots[3]), ring});
  TPagePose pose;
  EXPECT_FALSE(pose.Search(*detector, 5.0f, 6.0f));

  // The detector's order does not decide the corners.
  SetBlobs({Blob(dots[3]), Blob(dots[2]), Blob(dots[4]), Blob(dots[0]), Blob(dots[1])});
  ASSERT_TRUE(pose.Search(*detector, 5.0f, 6.0f));
  ASSERT_TRUE(pose.HasFit());
  ExpectPrintedCorners(pose);
}

TEST_F(PageLayoutTest, AnEqualErrorReplacesTheBest) {
  const TVec2 candidate[4] = {dots[0], dots[2], dots[3], dots[4]};
  const TPoseSolution solution =
      TPagePose::Solve(4.0f, 4.8f, candidate, TPagePose::kImageAspect, TPagePose::kInitialFocalLength);
  ASSERT_TRUE(solution.valid);
  ASSERT_LT(solution.error, 1.0f);

  TPagePose lower;
  float best = std::nextafter(solution.error, 0.0f);
  lower.TryQuad(best, candidate, 5.0f, 6.0f);
  EXPECT_FALSE(lower.HasFit());

  TPagePose equal;
  best = solution.error;
  equal.TryQuad(best, candidate, 5.0f, 6.0f);
  EXPECT_TRUE(equal.HasFit());
  EXPECT_EQ(best, solution.error);

  // A fit of 1.0 or more lowers the best but is never taken.
  TPagePose poor;
  const TVec2 skewed[4] = {dots[0], dots[2], dots[3], dots[3] + TVec2{0.2f, 0.1f}};
  best = 1000.0f;
  poor.TryQuad(best, skewed, 5.0f, 6.0f);
  EXPECT_FALSE(poor.HasFit());
}

TEST_F(PagePoseTest, TheRectifiedPageShowsTheInkWhereItWasDrawn) {
  pagesim::TFrameParams params = Pose(30.0f, -15.0f, 25.0f, 10.0f, -0.5f, 0.3f);
  params.clutter = pagesim::DefaultClutter();
  TPagePose pose;
  pagesim::TSyntheticFrame frame;
  ASSERT_TRUE(Find(params, pose, frame));
  ASSERT_TRUE(pose.HasFit());

  const int32 size = 1024;
  TArray<uint32> page;
  ASSERT_TRUE(pagesim::RectifyPage(pose, buffer.Data(), kFrameWidth, kFrameHeight, size, page));
  auto thresholder = std::make_unique<TInkThresholder>();
  thresholder->Init(size, size);
  TArray<uint8> mask;
  mask.SetCount(size * size);
  thresholder->Process(page, mask);
  pagesim::WritePng("rectify-frame.png", kFrameWidth, kFrameHeight, 3, frame.rgb.Data());
  pagesim::WriteBgraPng("rectify-page.png", size, size, page.Data());
  pagesim::WritePng("rectify-mask.png", size, size, 1, mask.Data());

  // The page corners land on the target's corners: red dots there.
  auto red = [&](int32 x, int32 y) {
    const uint32 p = page[y * size + x];
    return int32((p >> 16) & 0xFF) > int32((p >> 8) & 0xFF) + 80;
  };
  EXPECT_TRUE(red(3, 3));
  EXPECT_TRUE(red(size - 4, 3));
  EXPECT_TRUE(red(size / 4, 3));
  EXPECT_TRUE(red(size - 4, size - 4));
  EXPECT_TRUE(red(3, size - 4));

  // The default ink: a disk at (0.3, 0.45), a ring around (0.7, 0.35) with
  // radius 0.11 page widths, a stroke near the bottom; paper elsewhere.
  auto ink = [&](float s, float t) { return mask[int32(t * size) * size + int32(s * size)] == 0; };
  EXPECT_TRUE(ink(0.3f, 0.45f));
  EXPECT_TRUE(ink(0.7f + 0.11f, 0.35f));
  EXPECT_TRUE(ink(0.7f - 0.11f, 0.35f));
  EXPECT_FALSE(ink(0.7f, 0.35f));
  EXPECT_TRUE(ink(0.5f, 0.76f));
  EXPECT_FALSE(ink(0.5f, 0.15f));
  EXPECT_FALSE(ink(0.5f, 0.9f));
  int32 inkPixels = 0;
  for (const uint8 v : mask) {
    inkPixels += v == 0 ? 1 : 0;
  }
  // Disk, ring and stroke cover roughly this share of the page.
  EXPECT_GT(inkPixels, size * size * 3 / 100);
  EXPECT_LT(inkPixels, size * size * 8 / 100);
}

}  // namespace

namespace {

// The game prints its marker icons in light tints near the dots, and a
// printer may make the light yellow deeper. None of them may pass for a dot
// or pull the page off its dots, at any tilt or roll.
TEST_F(PagePoseTest, PrintedIconsNearTheDotsAreNotTakenForDots) {
  using pagesim::TPrintedIcon;
  const struct {
    TPrintedIcon::TShape shape;
    uint32 tint;
    float tilt, turn, roll;
    float distance, angle;  // from each dot, page widths; degrees off the way to the middle
  } cases[] = {
      {TPrintedIcon::kStar, pagesim::kIconYellow, 5.0f, 3.0f, 0.0f, 0.07f, 0.0f},
      {TPrintedIcon::kStar, pagesim::kIconSaturatedYellow, 5.0f, 3.0f, 0.0f, 0.07f, -40.0f},
      {TPrintedIcon::kStar, pagesim::kIconSaturatedYellow, 20.0f, 10.0f, 5.0f, 0.09f, 40.0f},
      {TPrintedIcon::kBlock, pagesim::kIconSaturatedYellow, 35.0f, -15.0f, 20.0f, 0.08f, 0.0f},
      {TPrintedIcon::kArrow, pagesim::kIconSaturatedYellow, 50.0f, 5.0f, -10.0f, 0.07f, -40.0f},
      {TPrintedIcon::kStar, pagesim::kIconSaturatedYellow, 60.0f, 0.0f, 0.0f, 0.08f, 40.0f},
      {TPrintedIcon::kStar, pagesim::kIconYellow, -25.0f, 0.0f, 90.0f, 0.12f, 40.0f},
      {TPrintedIcon::kBlock, pagesim::kIconCyan, 15.0f, 25.0f, 180.0f, 0.08f, 0.0f},
      {TPrintedIcon::kArrow, pagesim::kIconPeach, 30.0f, -10.0f, 45.0f, 0.07f, 40.0f},
  };
  for (const auto& c : cases) {
    pagesim::TFrameParams params = Pose(c.tilt, c.turn, c.roll, 12.0f, 0.0f, 0.0f);
    params.icons = pagesim::IconsNearDots(c.shape, c.tint, c.distance, c.angle);
    const std::string name = "tint " + std::to_string(c.tint) + " tilt " + std::to_string(int(c.tilt)) + " roll " +
                             std::to_string(int(c.roll));
    TPagePose pose;
    pagesim::TSyntheticFrame frame;
    ASSERT_TRUE(Find(params, pose, frame)) << name;
    ASSERT_TRUE(pose.HasFit()) << name;
    ExpectCornersAt(pose, frame, 1.0f, name.c_str());
  }
}

// An icon that does pass for a dot (a blob of a dot's size beside one of the
// five) never makes a quadrilateral that beats the page's own: not beside a
// bottom dot, where a page-shaped quadrilateral through it would otherwise
// fit the pose's measure better, and not on an edge, where it would make an
// upside-down page of the bottom edge.
TEST_F(PagePoseTest, ABlobBesideADotNeverBeatsThePage) {
  const float poses[][3] = {{0.0f, 0.0f, 0.0f}, {3.0f, 1.0f, 0.0f},    {20.0f, 10.0f, 5.0f},
                            {35.0f, -15.0f, 20.0f}, {60.0f, 0.0f, 0.0f}, {-25.0f, 0.0f, 90.0f}};
  for (const auto& p : poses) {
    pagesim::TFrameParams params = Pose(p[0], p[1], p[2], 10.0f, 0.0f, 0.0f);
    // A lens other than the one the pose carries, for the steeper tilts.
    if (p[0] >= 20.0f) {
      params.focalLength = p[0] >= 50.0f ? 3.2f : 1.8f;
      params.distance *= 1.15f * params.focalLength / 2.36f;
    }
    pagesim::TSyntheticFrame frame;
    pagesim::RenderFrame(params, frame);
    TVec2 dot[5];
    for (int32 i = 0; i < 5; ++i) {
      dot[i] = ToImageUnits(frame.dots[i][0], frame.dots[i][1]);
    }
    const TVec2 page[4] = {dot[0], dot[2], dot[3], dot[4]};
    for (int32 beside = 0; beside < 5; ++beside) {
      for (const float distance : {0.03f, 0.06f, 0.09f}) {
        for (int32 step = 0; step < 12; ++step) {
          const float a = float(step) * kPi / 6.0f;
          const TVec2 icon = dot[beside] + TVec2{distance * std::cos(a), distance * std::sin(a) / 0.75f};
          SetBlobs({TDotBlob{0, dot[0].x, dot[0].y, 0.012f, 100}, TDotBlob{0, dot[1].x, dot[1].y, 0.012f, 100},
                    TDotBlob{0, dot[2].x, dot[2].y, 0.012f, 100}, TDotBlob{0, dot[3].x, dot[3].y, 0.012f, 100},
                    TDotBlob{0, dot[4].x, dot[4].y, 0.012f, 100}, TDotBlob{0, icon.x, icon.y, 0.018f, 100}});
          TPagePose pose;
          ASSERT_TRUE(pose.Search(*detector, 5.0f, 6.0f));
          ASSERT_TRUE(pose.HasFit()) << "tilt " << p[0] << " beside " << beside << " step " << step;
          for (int32 c = 0; c < 4; ++c) {
            EXPECT_EQ(pose.imageCorners[c], page[c])
                << "tilt " << p[0] << " beside " << beside << " at " << distance << " step " << step;
          }
        }
      }
    }
  }
}

}  // namespace

namespace {

// A page printed with a grid of small marks, straightened at growing tilts:
// every mark must land where it sits on the page, not only the corners.
TEST_F(PagePoseTest, TheStraightenedPageKeepsItsInteriorInPlace) {
  const int32 size = 1024;
  const float places[] = {0.1f, 0.3f, 0.5f, 0.7f, 0.9f};
  const struct {
    float tilt, turn, roll, distance;
  } cases[] = {{0.0f, 0.0f, 3.0f, 10.0f}, {30.0f, 0.0f, 0.0f, 9.0f}, {45.0f, 10.0f, 5.0f, 9.0f}, {60.0f, 0.0f, -4.0f, 10.0f}};
  for (const auto& c : cases) {
    pagesim::TFrameParams params = Pose(c.tilt, c.turn, c.roll, c.distance, 0.0f, 0.0f);
    params.ink.Clear();
    for (const float t : places) {
      for (const float s : places) {
        params.ink.Append({pagesim::TInkShape::kDisk, s, t, 0.0f, 0.0f, 0.012f, 0.0f});
      }
    }
    TPagePose pose;
    pagesim::TSyntheticFrame frame;
    ASSERT_TRUE(Find(params, pose, frame)) << "tilt " << c.tilt;
    ASSERT_TRUE(pose.HasFit()) << "tilt " << c.tilt;
    TArray<uint32> page;
    ASSERT_TRUE(pagesim::RectifyPage(pose, buffer.Data(), kFrameWidth, kFrameHeight, size, page));
    pagesim::WriteBgraPng(("interior-tilt-" + std::to_string(int(c.tilt)) + ".png").c_str(), size, size, page.Data());

    for (const float t : places) {
      for (const float s : places) {
        // The centre of the mark: the darkness-weighted mean around where
        // the page point lands (page point (s, t) at pixel s * size - 0.5).
        const float ex = s * size - 0.5f, ey = t * size - 0.5f;
        double sum = 0.0, sx = 0.0, sy = 0.0;
        for (int32 y = int32(ey) - 30; y <= int32(ey) + 30; ++y) {
          for (int32 x = int32(ex) - 30; x <= int32(ex) + 30; ++x) {
            const uint32 p = page[y * size + x];
            const int32 grey = (int32((p >> 16) & 0xFF) + int32((p >> 8) & 0xFF) + int32(p & 0xFF)) / 3;
            const double dark = grey < 110 ? double(110 - grey) : 0.0;
            sum += dark;
            sx += dark * x;
            sy += dark * y;
          }
        }
        ASSERT_GT(sum, 0.0) << "tilt " << c.tilt << " mark " << s << ", " << t;
        EXPECT_LT(std::hypot(sx / sum - ex, sy / sum - ey), 1.5)
            << "tilt " << c.tilt << " mark " << s << ", " << t << " at " << sx / sum << ", " << sy / sum;
      }
    }
  }
}

}  // namespace
namespace {

// The pose carries a focal length that hardly moves from its start, but
// webcams differ: through wider and narrower lenses, tilted pages with
// printed icons beside their dots are still found on their dots.
TEST_F(PagePoseTest, PagesAreFoundThroughOtherLenses) {
  for (const float focal : {1.6f, 2.0f, 3.0f, 3.6f}) {
    for (const float tilt : {0.0f, 20.0f, 35.0f, 50.0f}) {
      pagesim::TFrameParams params = Pose(tilt, 10.0f, 8.0f, 12.0f * focal / 2.36f, 0.0f, 0.0f);
      params.focalLength = focal;
      params.icons = pagesim::IconsNearDots(pagesim::TPrintedIcon::kStar, pagesim::kIconSaturatedYellow, 0.08f, 30.0f);
      const std::string name = "focal " + std::to_string(focal) + " tilt " + std::to_string(int(tilt));
      TPagePose pose;
      pagesim::TSyntheticFrame frame;
      ASSERT_TRUE(Find(params, pose, frame)) << name;
      ASSERT_TRUE(pose.HasFit()) << name;
      ExpectCornersAt(pose, frame, 1.0f, name.c_str());
    }
  }
}

}  // namespace
