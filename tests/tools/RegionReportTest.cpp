/*
 * Draws a page mask by hand, lets FindPageRegions turn it into an outline tree, and checks the two
 * reports made from that tree: the JSON text and the RGB picture. The mask holds a frame within a
 * frame and a separate filled square, so the tree has both nesting and siblings.
 */
#include "tools/regions/RegionReport.h"

#include <gtest/gtest.h>

#include <string>

#include "capture/Outliner.h"

namespace {

constexpr int32 kSize = 1024;

// A page mask as the thresholder makes it: 255 paper, 0 ink.
struct TPage {
  TPage() { pixels.SetCount(kSize * kSize); for (uint8& p : pixels) p = 255; }
  void Ink(int32 x0, int32 y0, int32 x1, int32 y1) {
    for (int32 y = y0; y <= y1; ++y)
      for (int32 x = x0; x <= x1; ++x) pixels[y * kSize + x] = 0;
  }
  // The corners are inclusive and the stroke grows inwards: x0 = 100, x1 = 500 and w = 6 ink
  // columns 100 to 105 and 495 to 500.
  void Frame(int32 x0, int32 y0, int32 x1, int32 y1, int32 w) {
    Ink(x0, y0, x1, y0 + w - 1);
    Ink(x0, y1 - w + 1, x1, y1);
    Ink(x0, y0, x0 + w - 1, y1);
    Ink(x1 - w + 1, y0, x1, y1);
  }
  TArray<uint8> pixels;
};

size_t Occurrences(const std::string& text, const std::string& word) {
  size_t count = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++count;
  return count;
}

TEST(RegionReport, TreeJsonAndOutlinePicture) {
  TPage page;
  page.Frame(100, 100, 500, 500, 6);
  page.Frame(200, 200, 400, 400, 6);
  page.Ink(700, 700, 800, 800);

  TOutline root;
  FindPageRegions(page.pixels.Data(), kSize, kSize, root);
  ASSERT_EQ(root.children.Count(), 2);
  EXPECT_EQ(root.children[0].children.Count(), 1);

  const std::string json = regions::RegionsJson(root).CStr();
  EXPECT_EQ(json.front(), '[');
  EXPECT_EQ(json.back(), ']');
  EXPECT_EQ(Occurrences(json, "\"area\":"), 3u);
  EXPECT_EQ(Occurrences(json, "\"children\":["), 3u);
  EXPECT_EQ(json.find("{\"area\":160000.0,\"points\":[[100,100],[100,500],[500,500],[500,100]],\"children\":[{"), 1u);

  // The outlines picture draws the top-level outline over the page.
  TArray<uint8> rgb;
  regions::DrawOutlines(page.pixels.Data(), kSize, kSize, root, rgb);
  ASSERT_EQ(rgb.Count(), kSize * kSize * 3);
  // Pixel (100, 300) lies on the outer frame's left edge, where the mask is black, so high red
  // with low green can only come from the drawn outline.
  const uint8* corner = &rgb[(300 * kSize + 100) * 3];
  EXPECT_GT(corner[0], 200);
  EXPECT_LT(corner[1], 100);
}

}  // namespace
