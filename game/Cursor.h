#pragma once
// TCursor: the mouse pointer, drawn from a sheet of 64 × 64 cells, and the
// mapping of the mouse position into the 800 × 600 interface space (y up)
// that every screen picks with.
//
// Cells and their hot spots (the mouse lies hx pixels right of the cell's
// left edge and -hy pixels below its top edge):
//   0  (18, 0)     the pointer
//   1  (32, -32)   centred on the mouse: the sketch pad's drawing cursor
#include "core/RefCount.h"
#include "core/Types.h"
#include "media/Material.h"
#include "media/QuadBatch.h"
#include "media/Texture.h"

class TCursor {
 public:
  static constexpr int32 kCellSize = 64;
  static constexpr int32 kCellCount = 2;
  static constexpr int32 kHotSpots[kCellCount][2] = {{18, 0}, {32, -32}};

  // Loads "MouseCursors.dds", sets up the quad batch and a copy of the
  // default "diffuse-quad-alpha" material with the sheet in its first
  // texture slot; no cell is shown yet.
  void Load();

  // The mouse position in the 800 × 600 space, kept 5 units inside it.
  static void GetUiPosition(int32& x, int32& y);
  // The same from a window position on a back buffer of width × height.
  static void MapToUi(int32 mouseX, int32 mouseY, int32 width, int32 height, int32& x, int32& y);

  // Shows cell n at scale s; the cell already shown is left alone.
  void Select(int32 n, float s);

  // Draws the cell with the screen camera at the mouse.
  void Render();

  TRefPtr<TResTexture> texture;
  TQuadBatch quad;
  TMaterial material;
  int32 cell = -1;
};
