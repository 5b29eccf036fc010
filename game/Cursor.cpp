#include "game/Cursor.h"

#include <algorithm>

#include "core/Resource.h"
#include "game/Fader.h"
#include "media/Camera.h"
#include "media/Input.h"
#include "media/Renderer.h"

void TCursor::Load() {
  texture = TResManager::Get<TResTexture>("MouseCursors.dds");
  quad.Init(1, 1);
  material = TFader::DefaultQuadMaterial();
  if (material.textureCount > 0) {
    material.textures[0].texture = texture;
  }
  cell = -1;
}

void TCursor::MapToUi(int32 mouseX, int32 mouseY, int32 width, int32 height, int32& x, int32& y) {
  // A back buffer of no size would divide by zero; the middle is as good as
  // anywhere then.
  x = width > 0 ? mouseX * 800 / width : 400;
  y = height > 0 ? 600 - mouseY * 600 / height : 300;
  x = std::clamp(x, 5, 795);
  y = std::clamp(y, 5, 595);
}

void TCursor::GetUiPosition(int32& x, int32& y) {
  const TMouse* mouse = TInputSystem::Instance().GetMouse();
  const int32 mouseX = mouse != nullptr ? mouse->cursorX : 0;
  const int32 mouseY = mouse != nullptr ? mouse->cursorY : 0;
  const TRenderer& renderer = TRenderer::Instance();
  MapToUi(mouseX, mouseY, renderer.GetWidth(), renderer.GetHeight(), x, y);
}

void TCursor::Select(int32 n, float s) {
  if (n == cell) {
    return;
  }
  cell = n;
  const int32 known = std::clamp(n, 0, kCellCount - 1);
  const float hx = float(kHotSpots[known][0]);
  const float hy = float(kHotSpots[known][1]);
  const float size = float(kCellSize);
  const TVec3 minimum{-hx * s, -hy * s - size * s, 0.0f};
  const TVec3 maximum{(size - hx) * s, -hy * s, 0.0f};

  // Cells run left to right, top to bottom; a sheet smaller than one cell
  // counts as one cell so nothing divides by zero.
  const int32 width = texture ? texture->GetWidth() : kCellSize;
  const int32 height = texture ? texture->GetHeight() : kCellSize;
  const int32 columns = std::max(width / kCellSize, 1);
  const int32 rows = std::max(height / kCellSize, 1);
  const int32 index = std::max(n, 0);
  const float u0 = float(index % columns) / float(columns);
  const float v0 = float(index / columns) / float(rows);
  const float u1 = u0 + 1.0f / float(columns);
  const float v1 = v0 + 1.0f / float(rows);

  quad.Begin();
  const int32 entry = quad.AddEntry(material);
  // Texture rows run from the top: the quad's lower edge takes the cell's
  // lower row, so the picture stands upright.
  quad.AddQuad(entry, minimum, maximum, TVec2{u0, v1}, TVec2{u1, v0}, 0xffffffffu);
  quad.End();
}

void TCursor::Render() {
  TRenderer::Instance().SetCamera(g_screenCamera);
  int32 x = 0;
  int32 y = 0;
  GetUiPosition(x, y);
  TMatrix world = g_identityMatrix;
  world.SetRow(3, TVec3{float(x), float(y), 0.0f});
  quad.Draw(world);
}
