#pragma once
// TOutliner: from a two-valued drawing mask (1 ink, 0 paper, one byte a pixel)
// to the region tree of TOutline nodes.
//
// Every node below the root is the traced outer boundary of one ink shape;
// its children are the ink shapes drawn inside it but kept apart from its own
// ink by paper. Gap closing first bridges stroke ends that point at each
// other, so a drawn outline with a small break still encloses its region.
//
// Three byte images of the mask's size are allocated once per Init and reused
// by every pass: the source the outlines are found in (gap closing draws its
// bridges there), a work copy that tracing reads and flood fills change, and
// a mark image for bookkeeping.
#include <span>

#include "capture/Outline.h"
#include "core/Array.h"
#include "core/Types.h"

class TOutliner {
 public:
  // A line to be drawn into the source image, ends truncated to pixels.
  struct TBridge {
    uint16 fromX = 0;
    uint16 fromY = 0;
    uint16 toX = 0;
    uint16 toY = 0;
  };

  // A gap-closing candidate: the end of a stroke, or a small closed blob
  // (a dot) whose direction stays undefined until it is paired.
  struct TStrokeEnd {
    float x = 0.0f;
    float y = 0.0f;
    float dx = 0.0f;
    float dy = 0.0f;
    bool isBlob = false;
    int32 contourIndex = 0;
  };

  // Values of the mark image.
  static constexpr uint8 kMarkNone = 0;
  static constexpr uint8 kMarkOutside = 2;
  static constexpr uint8 kMarkDone = 3;
  static constexpr uint8 kMarkSplit = 255;

  // Smallest outline area (square pixels) that becomes a node: an 81 x 81
  // pixel square.
  static constexpr float kMinArea = 6400.0f;

  // An outliner without images, for a caller that keeps one for all its
  // pages: the first page sizes the images, and later ones reuse them.
  TOutliner() = default;
  TOutliner(std::span<const uint8> mask, int32 width, int32 height);
  TOutliner(const TOutliner&) = delete;
  TOutliner& operator=(const TOutliner&) = delete;

  // Keeps the span (read again by CloseGaps, so it must outlive that call),
  // sizes the images and copies the mask into the source image. A size that
  // does not match the span leaves an empty image, so nothing is found.
  void Init(std::span<const uint8> mask, int32 width, int32 height);

  // Init on the ink of a page mask (width x height bytes, ink where a byte
  // is below inkBelow), held in the outliner's own buffer, which like the
  // images keeps its memory from page to page.
  void InitFromPage(const uint8* pageMask, int32 width, int32 height, uint8 inkBelow);

  // Draws ink bridges between stroke ends (and dots) that belong together
  // into the source image. Run it before FindOutlines.
  void CloseGaps();

  // Replaces the node's children by the outlines found inside it,
  // recursively, then simplifies the node. Call it on a root (no points).
  void FindOutlines(TOutline& node);

  // The steps, public for the gap closing and for tests.
  bool TraceOutline(TOutline& outline, uint32 start);
  bool FloodFill(TArray<uint8>& image, uint32 seed, const TOutlineRect& rect, uint8 value);
  void FloodFromBorder(TArray<uint8>& image, const TOutlineRect& rect, uint8 match, uint8 value);
  void MarkInside(const TOutline& outline, uint8 value);
  void FindStrokeEnds(TArray<TBridge>& bridges);
  // The two halves of FindStrokeEnds: the candidates of every shape in the
  // work image (which empties it), then the bridges between the pairs that
  // belong together, the cheapest first; joined candidates leave the list.
  void CollectCandidates(TArray<TStrokeEnd>& candidates);
  static void PairCandidates(TArray<TStrokeEnd>& candidates, TArray<TBridge>& bridges);
  void DrawLine(uint32 from, uint32 to, uint8 value);

  int32 Width() const { return m_width; }
  int32 Height() const { return m_height; }
  const TArray<uint8>& SourceImage() const { return m_source; }
  const TArray<uint8>& WorkImage() const { return m_work; }
  const TArray<uint8>& MarkImage() const { return m_mark; }
  TArray<uint8>& WorkImage() { return m_work; }

 private:
  void CopyMaskInto(TArray<uint8>& image) const;
  // The outline's bounds with the far edges cut to the image.
  TOutlineRect ClampedBounds(const TOutline& outline) const;
  // strokeWidth: the shape's typical stroke width in pixels.
  void CollectStrokeEnds(const TOutline& contour, float strokeWidth, TArray<TStrokeEnd>& candidates) const;
  void Put(TArray<uint8>& image, int32 x, int32 y, uint8 value);

  std::span<const uint8> m_mask;
  int32 m_width = 0;
  int32 m_height = 0;
  TArray<uint8> m_source;
  TArray<uint8> m_work;
  TArray<uint8> m_mark;
  TArray<uint8> m_ink;  // the mask InitFromPage made
  // The flood-fill stack: grows as a fill needs it and keeps its storage, so
  // after the first large fill no fill allocates again.
  TArray<uint32> m_stack;
  // Pixels written by flood fills since it was last cleared.
  int32 m_filled = 0;
};

// The drawn regions of a page mask (width x height bytes, 255 paper, any
// value below 128 ink): the ink's outlines with their gaps closed, as a tree
// under root. The level start from the command line and the scan harness
// read a page so; the command center takes the same steps with an outliner
// it keeps between scans. The first form works with the given outliner and
// its memory, the second with one kept for the calling thread.
void FindPageRegions(TOutliner& outliner, const uint8* mask, int32 width, int32 height, TOutline& root);
void FindPageRegions(const uint8* mask, int32 width, int32 height, TOutline& root);
