/*
 * Draws small ink pictures on a square mask and checks how an outliner turns them into a tree of
 * nested outlines, how it bridges gaps in broken strokes, and how its single steps behave. The
 * whole-path tests build an outliner, close gaps in its source image if asked, then find the
 * outlines and compare their nesting as a string of braces. The step tests copy the mask into the
 * work image by hand before tracing or collecting stroke ends, since those steps run on that
 * image. The pairing of stroke ends is held against a plain exhaustive search written out here.
 */
#include "capture/Outliner.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "MaskDrawing.h"
#include "core/Memory.h"

namespace {

// The tree's shape as nested braces: a root with one child that has one
// child of its own is "{{{}}}".
std::string Shape(const TOutline& node) {
  // The root adds the outer braces itself, so an empty page gives "{}" and two separate shapes
  // give "{{}{}}". Siblings appear in the order the finder lists them.
  std::string text = "{";
  for (const TOutline& child : node.children) {
    text += Shape(child);
  }
  return text + "}";
}

// Gaps must be closed before the search, because the bridges are drawn into the source image that
// the search starts from. The outliner is local, so the same mask can be passed again with the
// other setting and starts without bridges.
TOutline FindTree(TTestMask& mask, bool closeGaps) {
  TOutliner outliner(mask.pixels, TTestMask::kSize, TTestMask::kSize);
  if (closeGaps) {
    outliner.CloseGaps();
  }
  TOutline root;
  outliner.FindOutlines(root);
  return root;
}

// What every tree the finder builds must satisfy.
void ExpectSoundTree(const TOutline& node) {
  TOutlineRect outer;
  node.Bounds(outer);
  for (const TOutline& child : node.children) {
    EXPECT_EQ(child.parent, &node);
    EXPECT_GE(child.points.Count(), 4);
    // The root stands for the page and has no points, so its bounds say nothing about its
    // children. Containment is checked from the second level down, and touching bounds are
    // allowed.
    if (!node.points.IsEmpty()) {
      TOutlineRect inner;
      child.Bounds(inner);
      EXPECT_TRUE(inner.minX >= outer.minX && inner.maxX <= outer.maxX && inner.minY >= outer.minY &&
                  inner.maxY <= outer.maxY);
    }
    ExpectSoundTree(child);
  }
}

// The frame's top side covers rows 200 to 205. Erasing columns 430 to 470 over those six rows cuts
// it right through and leaves a gap of 41 pixels that joins the inside to the outside.
void DrawRingWithGap(TTestMask& mask) {
  mask.Frame(200, 200, 700, 700, 6);
  mask.Rect(430, 200, 470, 205, 0);
}

// One drawing with its expected nesting. The draw function gets a blank mask, and closeGaps
// chooses whether bridges are drawn before the search.
struct TTreeCase {
  const char* name;
  std::function<void(TTestMask&)> draw;
  bool closeGaps;
  const char* shape;
};

TEST(Outliner, RegionTrees) {
  // A ring counts as one outline: its inner edge adds no child, and just separate ink inside it
  // does. Size is judged on the outer extent, with Rect's corners inclusive, so 500 to 579 is 80
  // pixels and is dropped while 500 to 580 is 81 and is kept.
  const TTreeCase cases[] = {
      {"empty page", [](TTestMask&) {}, true, "{}"},
      {"ring", [](TTestMask& m) { m.Frame(200, 200, 600, 600, 10); }, true, "{{}}"},
      {"ring with a ring inside",
       [](TTestMask& m) {
         m.Frame(100, 100, 800, 800, 8);
         m.Frame(300, 300, 600, 600, 8);
       },
       true, "{{{}}}"},
      {"inner ring running into the outer one",
       [](TTestMask& m) {
         m.Frame(100, 100, 800, 800, 8);
         // The outer ring's left side covers columns 100 to 107, so an inner ring starting at
         // column 104 shares ink with it. The two are one connected shape, and the inner one
         // yields no child.
         m.Frame(104, 300, 600, 600, 8);
       },
       true, "{{}}"},
      {"nested three deep",
       [](TTestMask& m) {
         m.Frame(50, 50, 950, 950, 8);
         m.Frame(200, 200, 800, 800, 8);
         m.Rect(400, 400, 600, 600);
       },
       true, "{{{{}}}}"},
      {"two shapes apart",
       [](TTestMask& m) {
         m.Rect(100, 100, 300, 300);
         m.Rect(600, 100, 800, 300);
       },
       false, "{{}{}}"},
      {"two shapes joined by a thin stroke",
       [](TTestMask& m) {
         m.Rect(100, 100, 300, 300);
         m.Rect(600, 100, 800, 300);
         // A single row of ink from column 300 to 600 overlaps the edge of both squares. One pixel
         // of thickness is enough to make them one shape.
         m.Rect(300, 200, 600, 200);
       },
       false, "{{}}"},
      {"ring with a gap, not closed",
       [](TTestMask& m) {
         DrawRingWithGap(m);
         // The square lies within the frame's bounds, yet it is expected as a sibling: nesting
         // follows closed ink, not bounding boxes. The same drawing with its gap closed, in the
         // next case, makes it a child.
         m.Rect(375, 375, 525, 525);
       },
       false, "{{}{}}"},
      {"ring with a gap, closed",
       [](TTestMask& m) {
         DrawRingWithGap(m);
         m.Rect(375, 375, 525, 525);
       },
       true, "{{{}}}"},
      {"80 pixel square is too small", [](TTestMask& m) { m.Rect(500, 500, 579, 579); }, true, "{}"},
      {"81 pixel square is kept", [](TTestMask& m) { m.Rect(500, 500, 580, 580); }, true, "{{}}"},
      {"small ring with a dot inside is dropped whole",
       [](TTestMask& m) {
         // The ring is 80 pixels across, just under the size that is kept. The dot must vanish
         // along with it rather than move up to the root.
         m.Frame(500, 500, 579, 579, 3);
         m.Rect(530, 530, 540, 540);
       },
       false, "{}"},
      {"noise specks around and inside a ring",
       [](TTestMask& m) {
         std::mt19937 random(7);
         std::uniform_int_distribution<int> pos(0, 1020), size(0, 2);
         for (int i = 0; i < 3000; ++i) {
           const int x = pos(random), y = pos(random);
           m.Rect(x, y, x + size(random), y + size(random));
         }
         // Wiping 290 to 710 leaves ten pixels of paper around the ring, so no outer speck can
         // touch it and change its outline. The wipe has to come before the ring is drawn, or it
         // would erase the ring too.
         m.Rect(290, 290, 710, 710, 0);
         m.Frame(300, 300, 700, 700, 8);
         for (int i = 0; i < 100; ++i) {
           // Speck origins fall between 320 and 679 and reach 681 at most, while the ring's inner
           // edges lie at 307 and 693. The inner specks therefore stay clear of the ring and must
           // be dropped as noise.
           const int x = 320 + pos(random) % 360, y = 320 + pos(random) % 360;
           m.Rect(x, y, x + size(random), y + size(random));
         }
       },
       false, "{{}}"},
  };
  for (const TTreeCase& c : cases) {
    TTestMask mask;
    c.draw(mask);
    const TOutline root = FindTree(mask, c.closeGaps);
    EXPECT_EQ(Shape(root), c.shape) << c.name;
    EXPECT_TRUE(root.points.IsEmpty()) << c.name;
    ExpectSoundTree(root);
  }
}

TEST(Outliner, ARingGivesItsOuterEdgeCounterClockwiseOnThePage) {
  TTestMask mask;
  mask.Frame(200, 200, 600, 600, 10);
  TOutliner outliner(mask.pixels, TTestMask::kSize, TTestMask::kSize);
  TOutline root;
  outliner.FindOutlines(root);
  ASSERT_EQ(root.children.Count(), 1);
  const TOutline& ring = root.children[0];
  // The outline runs through the pixels' own coordinates, from 200 to 600, so a side measures 400
  // although it covers 401 pixels.
  EXPECT_FLOAT_EQ(ring.Area(), 400.0f * 400.0f);
  // Just the four corners remain: pixels along a straight side are dropped from the finished tree,
  // unlike in the raw trace tested below.
  ASSERT_EQ(ring.points.Count(), 4);
  // Starts at the first ink pixel in row order and goes down the left side.
  EXPECT_EQ(ring.points[0], PackPoint(200, 200));
  EXPECT_EQ(ring.points[1], PackPoint(200, 600));
  EXPECT_EQ(ring.points[2], PackPoint(600, 600));
  EXPECT_EQ(ring.points[3], PackPoint(600, 200));

  // Finding again starts from the same source and gives the same tree.
  TOutline again;
  outliner.FindOutlines(again);
  ASSERT_EQ(again.children.Count(), 1);
  EXPECT_EQ(again.children[0].points.Count(), 4);
}

TEST(Outliner, TraceRunsOnThroughAJunctionAtItsStart) {
  TTestMask mask;
  // Draws two diagonal legs that meet at (500, 300) and end at (400, 400) and (600, 400). The
  // trace starts at the apex, where it must not stop on its first return because the second leg is
  // still untraced.
  for (int k = 0; k <= 100; ++k) {
    mask.Set(500 - k, 300 + k);
    mask.Set(500 + k, 300 + k);
  }
  TOutliner outliner(mask.pixels, TTestMask::kSize, TTestMask::kSize);
  // The trace is called on its own here, so the test loads the work image itself. The copy relies
  // on that image holding as many bytes as the mask, which needs a mask size the outliner accepts.
  std::memcpy(outliner.WorkImage().Data(), mask.pixels.data(), mask.pixels.size());
  TOutline outline;
  ASSERT_TRUE(outliner.TraceOutline(outline, PackPoint(500, 300)));
  int starts = 0;
  for (uint32 p : outline.points) {
    starts += p == PackPoint(500, 300) ? 1 : 0;
  }
  // The apex is recorded at the start and again on the way from one leg to the other. The final
  // return to it ends the trace and is not recorded.
  EXPECT_EQ(starts, 2);
  for (int k = 0; k <= 100; ++k) {
    bool left = false, right = false;
    for (uint32 p : outline.points) {
      left = left || p == PackPoint(uint32(500 - k), uint32(300 + k));
      right = right || p == PackPoint(uint32(500 + k), uint32(300 + k));
    }
    EXPECT_TRUE(left && right) << "leg pixel " << k;
  }
  // Every pixel of a one-pixel-wide shape is passed going out and coming back.
  EXPECT_EQ(outline.points.Count(), 400);
}

// A failed trace still leaves its start point in the outline, so a caller has to go by the
// returned value and not by whether points is empty.
TEST(Outliner, TraceOfALonePixelOrOfPaperFails) {
  TTestMask mask;
  mask.Set(10, 10);
  // This pixel has ink beside it but holds 7 instead of 1. The trace must refuse it for its own
  // value, not for want of neighbours.
  mask.Set(20, 20, 7);
  mask.Set(21, 20);
  mask.Set(22, 20);
  TOutliner outliner(mask.pixels, TTestMask::kSize, TTestMask::kSize);
  std::memcpy(outliner.WorkImage().Data(), mask.pixels.data(), mask.pixels.size());
  TOutline lone;
  EXPECT_FALSE(outliner.TraceOutline(lone, PackPoint(10, 10)));
  EXPECT_EQ(lone.points.Count(), 1);
  TOutline odd;
  EXPECT_FALSE(outliner.TraceOutline(odd, PackPoint(20, 20)));
  EXPECT_EQ(odd.points.Count(), 1);
}

// The cost written out in ReferencePairing explains these cases, taking the tips at the ends of
// the drawn lines. Ends 60 apart that face each other cost 60 - 25 = 35, below the limit of 50, so
// they join. Parallel strokes 60 apart have directions square to the line between them and cost 60
// + 25 = 85, so they do not.
TEST(Outliner, GapCandidatesPairOnlyWhenTheyBelongTogether) {
  struct {
    const char* name;
    std::function<void(TTestMask&)> draw;
    int bridges;
  } cases[] = {
      {"stroke ends 60 pixels apart facing each other",
       [](TTestMask& m) {
         m.Stroke(100, 500, 300, 500, 7);
         m.Stroke(360, 500, 560, 500, 7);
       },
       1},
      {"stroke ends pointing away from each other",
       [](TTestMask& m) {
         m.Stroke(500, 500, 700, 500, 7);
         m.Stroke(560, 530, 360, 530, 7);
       },
       0},
      {"parallel strokes side by side", [](TTestMask& m) {
         m.Stroke(500, 100, 500, 300, 7);
         m.Stroke(560, 100, 560, 300, 7);
       },
       0},
      {"two dots", [](TTestMask& m) {
         m.Disc(400, 400, 5);
         m.Disc(430, 400, 5);
       },
       0},
      {"blunt 12-pixel ends 18 pixels apart facing each other",
       [](TTestMask& m) {
         m.BluntStroke(100, 500, 300, 520, 12);
         m.BluntStroke(318, 522, 518, 542, 12);
       },
       1},
      {"blunt ends pointing away from each other",
       [](TTestMask& m) {
         m.BluntStroke(500, 500, 700, 500, 12);
         m.BluntStroke(560, 540, 360, 540, 12);
       },
       0},
      {"blunt parallel strokes side by side", [](TTestMask& m) {
         m.BluntStroke(500, 100, 500, 300, 12);
         m.BluntStroke(540, 100, 540, 300, 12);
       },
       0},
      {"stroke, dot, stroke", [](TTestMask& m) {
         m.Stroke(100, 500, 300, 500, 7);
         // The strokes end 90 apart, too far for one bridge: 90 - 25 = 65. By way of the dot each
         // gap is 45 and costs 20, so two bridges carry the line across.
         m.Disc(345, 500, 5);
         m.Stroke(390, 500, 590, 500, 7);
       },
       2},
  };
  for (const auto& c : cases) {
    TTestMask mask;
    c.draw(mask);
    TOutliner outliner(mask.pixels, TTestMask::kSize, TTestMask::kSize);
    std::memcpy(outliner.WorkImage().Data(), mask.pixels.data(), mask.pixels.size());
    TArray<TOutliner::TBridge> bridges;
    outliner.FindStrokeEnds(bridges);
    // A tip that lies at the start of its contour is seen as two ends a few
    // pixels apart, which join each other across their own ink; only the
    // bridges between shapes matter here.
    int between = 0;
    for (const TOutliner::TBridge& bridge : bridges) {
      const int dx = int(bridge.toX) - int(bridge.fromX);
      const int dy = int(bridge.toY) - int(bridge.fromY);
      // A bridge must cost less than 50, and perfectly facing ends lower the cost by at most 25,
      // so no bridge can span 75 pixels or more.
      EXPECT_LT(dx * dx + dy * dy, 75 * 75) << c.name;
      between += dx * dx + dy * dy > 10 * 10 ? 1 : 0;
    }
    EXPECT_EQ(between, c.bridges) << c.name;
    // Candidate finding consumes the work image.
    bool cleared = true;
    for (uint8 v : outliner.WorkImage()) cleared = cleared && v == 0;
    EXPECT_TRUE(cleared) << c.name;
  }
}

TEST(Outliner, ClosedGapsJoinTheWholeChain) {
  TTestMask mask;
  // A ring of thin strokes whose top side is broken twice around a dot, with
  // a square inside: only when both gaps close does the ring enclose it.
  mask.Stroke(200, 200, 200, 750, 7);
  mask.Stroke(200, 750, 750, 750, 7);
  mask.Stroke(750, 750, 750, 200, 7);
  mask.Stroke(750, 200, 520, 200, 7);
  mask.Stroke(430, 200, 200, 200, 7);
  mask.Disc(475, 200, 5);
  mask.Rect(400, 400, 550, 550);
  // The dot alone is too small to count as a shape, so without bridges there are two children: the
  // broken ring and the square.
  EXPECT_EQ(Shape(FindTree(mask, false)), "{{}{}}");
  const TOutline root = FindTree(mask, true);
  EXPECT_EQ(Shape(root), "{{{}}}");
}

TEST(Outliner, BluntEndedGapsInALoopAreClosed) {
  // A loop drawn with a felt-tip pen: square stroke ends on either side of
  // a gap, a square inside. Without the bridge the square is a second shape
  // beside the broken loop; with it the loop encloses the square.
  const struct {
    float width, gap;
    bool diagonal;
  } cases[] = {{6, 10, false}, {6, 20, false},  {10, 10, false}, {10, 15, false}, {10, 20, false},
               {14, 10, false}, {14, 15, false}, {14, 20, false}, {8, 16, true},   {12, 18, true}};
  for (const auto& c : cases) {
    TTestMask mask;
    if (c.diagonal) {
      // A diamond whose upper-right side is broken in the middle.
      const float top[2] = {500, 150}, right[2] = {850, 500}, bottom[2] = {500, 850}, left[2] = {150, 500};
      const float mx = (top[0] + right[0]) / 2, my = (top[1] + right[1]) / 2;
      // The gap is measured along the slanted side, so half of it is split evenly over x and y. A
      // gap of 16 moves each end 8 / 1.414, about 5.7 pixels, on both axes from the middle at
      // (675, 325).
      const float h = c.gap / 2 / std::sqrt(2.0f);
      mask.BluntStroke(top[0], top[1], mx - h, my - h, c.width);
      mask.BluntStroke(mx + h, my + h, right[0], right[1], c.width);
      mask.Stroke(right[0], right[1], bottom[0], bottom[1], c.width);
      mask.Stroke(bottom[0], bottom[1], left[0], left[1], c.width);
      mask.Stroke(left[0], left[1], top[0], top[1], c.width);
    } else {
      const int32 w = int32(c.width);
      mask.Frame(200, 200, 700, 700, w);
      // Integer halving would lose a pixel of an odd gap, so the right edge is counted from the
      // left one. A gap of 15 clears columns 443 to 457, exactly 15 of them.
      mask.Rect(450 - int32(c.gap) / 2, 200, 450 - int32(c.gap) / 2 + int32(c.gap) - 1, 200 + w - 1, 0);
    }
    mask.Rect(420, 420, 520, 520);
    const std::string name = "width " + std::to_string(int(c.width)) + " gap " + std::to_string(int(c.gap)) +
                             (c.diagonal ? " diagonal" : "");
    EXPECT_EQ(Shape(FindTree(mask, false)), "{{}{}}") << name;
    EXPECT_EQ(Shape(FindTree(mask, true)), "{{{}}}") << name;
  }
}

// Pairing as first written: every round searches all pairs.
void ReferencePairing(TArray<TOutliner::TStrokeEnd>& candidates, TArray<TOutliner::TBridge>& bridges) {
  for (;;) {
    // The cost is the distance plus 25 * (facing + 1), where facing runs from -2 for ends pointing
    // at each other to 2 for ends pointing apart. The limit of 50 thus allows just under 75 pixels
    // in the best case, but no distance at all once facing reaches 1.
    float bestCost = 50.0f;
    int32 bestI = -1, bestJ = -1;
    for (int32 i = 0; i < candidates.Count(); ++i) {
      const TOutliner::TStrokeEnd& a = candidates[i];
      const TVec2 posA{a.x, a.y}, dirA{a.dx, a.dy};
      for (int32 j = i + 1; j < candidates.Count(); ++j) {
        const TOutliner::TStrokeEnd& b = candidates[j];
        // Neither blob has a direction to judge by, so two dots never start a bridge between them.
        if (a.isBlob && b.isBlob) {
          continue;
        }
        const TVec2 posB{b.x, b.y}, dirB{b.dx, b.dy};
        float facing = 0.0f;
        if (!a.isBlob && !b.isBlob) {
          facing = -Vec2Dot(dirA, Vec2Normalize(posB - posA)) - Vec2Dot(dirB, Vec2Normalize(posA - posB));
        } else if (b.isBlob) {
          // A blob has no direction, so the stroke end's share counts twice. This keeps the cost
          // on the same scale as for two stroke ends.
          facing = -2.0f * Vec2Dot(dirA, Vec2Normalize(posB - posA));
        } else {
          facing = -2.0f * Vec2Dot(dirB, Vec2Normalize(posA - posB));
        }
        const float cost = Vec2Distance(posA, posB) + 25.0f * (facing + 1.0f);
        // The strict comparison keeps the first pair found among equal costs, so ties go to the
        // lowest i and then the lowest j. PairCandidates has to settle ties the same way to pass.
        if (cost < bestCost) {
          bestCost = cost;
          bestI = i;
          bestJ = j;
        }
      }
    }
    if (bestI < 0) {
      return;
    }
    TOutliner::TStrokeEnd& a = candidates[bestI];
    TOutliner::TStrokeEnd& b = candidates[bestJ];
    // The conversion by way of int32 cuts off the fraction, so a bridge end lies on the pixel that
    // holds the candidate's position.
    bridges.Append({uint16(int32(a.x)), uint16(int32(a.y)), uint16(int32(b.x)), uint16(int32(b.y))});
    const TVec2 posA{a.x, a.y}, posB{b.x, b.y};
    // A joined blob stays in the list as a stroke end pointing away from its partner, so a later
    // round can carry the chain on. A dot at 345 joined to an end at 300 now points towards larger
    // x. It is rewritten before the removal, because the references may no longer name the same
    // entries afterwards.
    if (a.isBlob) {
      const TVec2 dir = Vec2Normalize(posA - posB);
      a = {a.x, a.y, dir.x, dir.y, false, a.contourIndex};
      candidates.RemoveIndex(bestJ);
    } else if (b.isBlob) {
      const TVec2 dir = Vec2Normalize(posB - posA);
      b = {b.x, b.y, dir.x, dir.y, false, b.contourIndex};
      candidates.RemoveIndex(bestI);
    } else {
      // bestJ is always greater than bestI, so removing it first leaves bestI valid.
      candidates.RemoveIndex(bestJ);
      candidates.RemoveIndex(bestI);
    }
  }
}

void ExpectSamePairs(const TArray<TOutliner::TStrokeEnd>& candidates, const std::string& name) {
  // Both searches use up their candidate list, so each works on its own copy.
  TArray<TOutliner::TStrokeEnd> mine = candidates, theirs = candidates;
  TArray<TOutliner::TBridge> fast, slow;
  TOutliner::PairCandidates(mine, fast);
  ReferencePairing(theirs, slow);
  // A failed ASSERT leaves this helper but not the test, so the loops below never read past the
  // shorter list and the caller goes on to its next drawing.
  ASSERT_EQ(fast.Count(), slow.Count()) << name;
  for (int32 k = 0; k < fast.Count(); ++k) {
    EXPECT_TRUE(fast[k].fromX == slow[k].fromX && fast[k].fromY == slow[k].fromY && fast[k].toX == slow[k].toX &&
                fast[k].toY == slow[k].toY)
        << name << " bridge " << k;
  }
  // The leftovers must agree as well, including which blobs have turned into stroke ends, because
  // later rounds depend on them.
  ASSERT_EQ(mine.Count(), theirs.Count()) << name;
  for (int32 k = 0; k < mine.Count(); ++k) {
    EXPECT_TRUE(mine[k].x == theirs[k].x && mine[k].y == theirs[k].y && mine[k].isBlob == theirs[k].isBlob)
        << name << " candidate " << k;
  }
}

TEST(Outliner, PairingGivesTheAllPairsSearchsPairsInItsOrder) {
  // The candidates of drawings like the other tests', and of busy ones.
  const std::pair<const char*, std::function<void(TTestMask&)>> masks[] = {
      {"ring with a gap", DrawRingWithGap},
      {"chain", [](TTestMask& m) {
         m.Stroke(200, 200, 200, 750, 7);
         m.Stroke(750, 200, 520, 200, 7);
         m.Stroke(430, 200, 200, 200, 7);
         m.Disc(475, 200, 5);
       }},
      {"hatching", [](TTestMask& m) {
         // Strokes 13 pixels apart put many ends within reach of one another, and the lower row
         // starts just 50 pixels below the upper one. The varying lengths stagger the tips so that
         // their costs differ.
         for (int32 i = 0; i < 60; ++i) {
           m.Stroke(100 + i * 13, 100 + (i % 5) * 7, 120 + i * 13, 400, 4);
           m.BluntStroke(100 + i * 13, 450, 130 + i * 13, 700 - (i % 7) * 9, 8);
         }
       }},
      {"dots and dashes", [](TTestMask& m) {
         std::mt19937 random(5);
         std::uniform_real_distribution<float> pos(20.0f, 1000.0f), d(-30.0f, 30.0f);
         for (int32 i = 0; i < 300; ++i) {
           const float x = pos(random), y = pos(random);
           if (i % 2 == 0) {
             m.Disc(x, y, 5);
           } else {
             m.Stroke(x, y, x + d(random), y + d(random), 5);
           }
         }
       }},
  };
  for (const auto& [name, draw] : masks) {
    TTestMask mask;
    draw(mask);
    TOutliner outliner(mask.pixels, TTestMask::kSize, TTestMask::kSize);
    std::memcpy(outliner.WorkImage().Data(), mask.pixels.data(), mask.pixels.size());
    TArray<TOutliner::TStrokeEnd> candidates;
    outliner.CollectCandidates(candidates);
    ExpectSamePairs(candidates, name);
  }

  // Made-up candidates on a coarse lattice with axis directions, where many
  // pairs cost exactly the same and only the list order decides.
  std::mt19937 random(9);
  for (int32 round = 0; round < 12; ++round) {
    TArray<TOutliner::TStrokeEnd> candidates;
    // The lattice grows with the number of candidates: round 0 puts 40 on 31 by 31 positions,
    // round 11 puts 260 on 97 by 97. A way of 4 makes a blob with no direction.
    std::uniform_int_distribution<int> cell(0, 30 + round * 6), way(0, 4);
    const int32 count = 40 + round * 20;
    for (int32 k = 0; k < count; ++k) {
      const int32 w = way(random);
      const float dirs[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
      // Values in a braced list are evaluated from left to right, so x is drawn before y whatever
      // the compiler.
      candidates.Append({float(cell(random) * 10), float(cell(random) * 10), w < 4 ? dirs[w][0] : 0.0f,
                         w < 4 ? dirs[w][1] : 0.0f, w == 4, k});
    }
    ExpectSamePairs(candidates, "lattice " + std::to_string(round));
  }
}

TEST(Outliner, CloseGapsChangesOnlyTheSourceImage) {
  TTestMask mask;
  DrawRingWithGap(mask);
  const std::vector<uint8> before = mask.pixels;
  TOutliner outliner(mask.pixels, TTestMask::kSize, TTestMask::kSize);
  outliner.CloseGaps();
  EXPECT_EQ(mask.pixels, before);
  // Afterwards the work image again holds the mask as it was drawn, without the bridge.
  EXPECT_EQ(0, std::memcmp(outliner.WorkImage().Data(), mask.pixels.data(), mask.pixels.size()));
  // The bridge lies in the gap of the top side.
  int bridged = 0;
  for (int x = 430; x <= 470; ++x) {
    for (int y = 200; y <= 205; ++y) {
      bridged += outliner.SourceImage()[y * TTestMask::kSize + x] == 1 ? 1 : 0;
    }
  }
  // The gap is 41 columns wide, so a line crossing it sets at least one pixel in each, which is
  // more than 40.
  EXPECT_GT(bridged, 40);
}

TEST(Outliner, DrawLineIsFourConnected) {
  TTestMask mask;
  TOutliner outliner(mask.pixels, TTestMask::kSize, TTestMask::kSize);
  // One line is shallow and runs right and down, the other is steep and runs left and up. Between
  // them they cover both main axes and both directions.
  outliner.DrawLine(PackPoint(100, 100), PackPoint(160, 137), 1);
  outliner.DrawLine(PackPoint(300, 400), PackPoint(280, 300), 1);
  TArray<uint8> image = outliner.SourceImage();
  // A 4-connected fill from one end reaches the other.
  TOutlineRect all{0, 0, 1023, 1023};
  // The fill spreads through pixels that share a side. A purely diagonal step in the line would
  // stop it and leave the far end at 1.
  outliner.FloodFill(image, PackPoint(100, 100), all, 9);
  EXPECT_EQ(image[137 * 1024 + 160], 9);
  outliner.FloodFill(image, PackPoint(280, 300), all, 9);
  EXPECT_EQ(image[400 * 1024 + 300], 9);
}

// A ladder of ink: every even column and every odd row. A column-wise fill
// keeps thousands of runs pending at once.
void DrawLadder(TTestMask& mask, int x0, int y0, int size) {
  for (int y = y0; y < y0 + size; ++y) {
    for (int x = x0; x < x0 + size; ++x) {
      // Paper remains where the column offset is odd and the row offset even: single pixels whose
      // side neighbours inside the ladder are ink. The even columns run the full height and the
      // odd rows cross them, so the ink is one connected piece.
      if ((x - x0) % 2 == 0 || (y - y0) % 2 == 1) {
        mask.Set(x, y);
      }
    }
  }
}

TEST(Outliner, LargeFillsAreNeverCutShort) {
  TTestMask mask;
  DrawLadder(mask, 200, 200, 600);
  TOutliner outliner(mask.pixels, TTestMask::kSize, TTestMask::kSize);
  TArray<uint8> image = outliner.SourceImage();
  // With size 600 the ladder has 360000 - 90000 = 270000 ink pixels, and the fill must reach them
  // all from one corner. The count below confirms what the returned value claims.
  EXPECT_TRUE(outliner.FloodFill(image, PackPoint(200, 200), TOutlineRect{0, 0, 1023, 1023}, 5));
  int left = 0;
  for (uint8 v : image) left += v == 1 ? 1 : 0;
  EXPECT_EQ(left, 0);

  // The finder clears the ladder's own ink with one such fill; a cut-short
  // fill would leave pieces of it behind as invented children.
  TOutline root;
  outliner.FindOutlines(root);
  EXPECT_EQ(Shape(root), "{{}}");
}

TEST(Outliner, MasksOfTheWrongSizeFindNothing) {
  std::vector<uint8> small(100, 1);
  // The mask holds 100 values where 50 by 50 would need 2500. A refused mask leaves the width at
  // 0, and the later calls must then do nothing instead of reading pixels.
  TOutliner outliner(small, 50, 50);
  outliner.CloseGaps();
  TOutline root;
  outliner.FindOutlines(root);
  EXPECT_TRUE(root.children.IsEmpty());
  EXPECT_EQ(outliner.Width(), 0);

  // The dimensions are acceptable here but there are no pixels behind them, so the amount of data
  // has to be checked as well as the width and height.
  TOutliner empty(std::span<const uint8>{}, 1024, 1024);
  empty.FindOutlines(root);
  EXPECT_TRUE(root.children.IsEmpty());
}

// No shapes are expected by name, just the rules that hold for any tree. The seeds alone do not
// fix the drawings, since compilers may evaluate a call's arguments in different orders.
TEST(Outliner, RandomDrawingsGiveSoundTrees) {
  for (uint32 seed = 1; seed <= 4; ++seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> pos(0.0f, 1023.0f), width(1.0f, 9.0f), radius(3.0f, 120.0f);
    TTestMask mask;
    for (int i = 0; i < 40; ++i) {
      mask.Stroke(pos(random), pos(random), pos(random), pos(random), width(random));
    }
    for (int i = 0; i < 15; ++i) {
      // Every third disc is drawn with 0 and cuts paper out of the ink already there, which makes
      // holes and broken strokes for the finder to deal with.
      mask.Disc(pos(random), pos(random), radius(random), i % 3 == 0 ? 0 : 1);
    }
    for (int i = 0; i < 2000; ++i) {
      mask.Set(int(pos(random)), int(pos(random)));
    }
    const TOutline root = FindTree(mask, true);
    ExpectSoundTree(root);
  }
}

TEST(FindPageRegions, AreTheOutlinesOfTheMasksInk) {
  // Two ink rings on paper (a page mask: 255 paper, 0 ink): two regions;
  // blank paper and no mask at all: none.
  const int32 size = 512;
  TArray<uint8> mask;
  mask.SetCount(size * size);
  for (int32 i = 0; i < size * size; ++i) {
    mask[i] = 255;
  }
  auto ring = [&](int x0, int y0, int x1, int y1) {
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) {
        // A pixel is ink if it lies fewer than six pixels from any side, so the ring starting at
        // 40 has its left side in columns 40 to 45.
        if (x - x0 < 6 || x1 - x < 6 || y - y0 < 6 || y1 - y < 6) {
          mask[y * size + x] = 0;
        }
      }
    }
  };
  ring(40, 100, 220, 360);
  // Columns 221 to 299 stay paper between the rings, so they cannot merge into one region.
  ring(300, 80, 470, 240);
  TOutline root;
  FindPageRegions(mask.Data(), size, size, root);
  EXPECT_EQ(root.children.Count(), 2);
  for (int32 i = 0; i < size * size; ++i) {
    mask[i] = 255;
  }
  // The root still holds the two regions from the first call, so a count of 0 also shows that old
  // results are cleared.
  FindPageRegions(mask.Data(), size, size, root);
  EXPECT_EQ(root.children.Count(), 0);
  FindPageRegions(nullptr, size, size, root);
  EXPECT_EQ(root.children.Count(), 0);
}

}  // namespace
