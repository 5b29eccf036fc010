/*
 * Keeps a filled count, a total and per-icon pop values for three rows, and turns them into quads
 * of one shared batch. Update compares the rows with the level status and refills the batch
 * through Rebuild only when a row reports a change; Render draws what the batch last held. Load
 * has to come before Reset, because Reset already builds quads with the loaded material and batch.
 */
#include "world/Hud.h"

#include <algorithm>

#include "core/Resource.h"
#include "media/Camera.h"
#include "media/Renderer.h"
#include "media/Texture.h"
#include "world/LevelStatus.h"

bool THudRow::Animate(float dt, int32 value) {
  bool changed = false;
  const int32 count = std::clamp(total, 0, kMaxIcons);
  for (int32 i = 0; i < count; ++i) {
    // Old pops shrink before new ones are set, so a fresh pop is drawn once at full size. With dt
    // 0.1 a pop of 1 falls to 0.8; the step that reaches 0 still counts as a change, so the icon
    // is redrawn at rest.
    if (pop[i] > 0.0f) {
      pop[i] = std::max(pop[i] - 2.0f * dt, 0.0f);
      changed = true;
    }
  }
  if (filled < value) {
    for (int32 i = std::max(filled, 0); i < std::min(value, kMaxIcons); ++i) {
      pop[i] = 1.0f;
    }
    filled = value;
    changed = true;
  } else if (filled > value) {
    // Falling from 5 to 3 pops icons 4 and 3, the ones just emptied. The range test guards the
    // array, since filled itself is not clamped.
    while (filled > value) {
      --filled;
      if (filled >= 0 && filled < kMaxIcons) {
        pop[filled] = 1.0f;
      }
    }
    changed = true;
  }
  return changed;
}

void THud::Load() {
  material.Release();
  const TRenderer& renderer = TRenderer::Instance();
  const TResSceneMaterial* source = renderer.GetDefaultMaterial(TRenderer::MATERIAL_DIFFUSE_QUAD_ALPHA);
  if (source != nullptr) {
    material.Init(*source, renderer.GetDefaultMaterialsScene());
  }
  if (material.textureCount > 0) {
    material.textures[0].texture = TResManager::Get<TResTexture>("HudIcons.dds");
  }
  quads.Init(1, kQuads);
}

// Sets the filled counts directly, so no icon pops at the start. The totals are copied here, so
// stars and butterflies must already be counted.
void THud::Reset(const TLevelStatus& status) {
  rows[kHealth].filled = TLevelStatus::kMaxHealth;
  rows[kHealth].total = TLevelStatus::kMaxHealth;
  rows[kStars].filled = 0;
  rows[kStars].total = status.starCount;
  rows[kButterflies].filled = 0;
  rows[kButterflies].total = status.butterflyCount;
  for (THudRow& row : rows) {
    std::fill(std::begin(row.pop), std::end(row.pop), 0.0f);
  }
  Rebuild();
  visible = true;
}

void THud::Update(float dt, const TLevelStatus& status) {
  if (!visible) {
    return;
  }
  // All three rows animate every frame, whichever reported a change.
  const bool health = rows[kHealth].Animate(dt, status.health);
  const bool stars = rows[kStars].Animate(dt, status.starsCollected);
  const bool butterflies = rows[kButterflies].Animate(dt, status.butterfliesCollected);
  if (health || stars || butterflies) {
    Rebuild();
  }
}

void THud::Render() {
  TRenderer& renderer = TRenderer::Instance();
  if (!visible || renderer.GetPass() == TRenderer::kPassShadow) {
    return;
  }
  renderer.ClearDepth();
  renderer.SetCamera(g_screenCamera);
  quads.Draw(g_identityMatrix);
}

TVec2 THud::IconCentre(int32 row, int32 i) const {
  const float fi = float(i);
  switch (row) {
    case kHealth:
      return {80.0f + kStep * fi, kRowY};
    case kStars:
      // Centred on 400.
      return {400.0f - float(rows[kStars].total) * (kStep * 0.5f) + kStep * fi, kRowY};
    default:
      return {720.0f - kStep * fi, kRowY};
  }
}

// Shrinking starts slowly and speeds up: pop 1 gives 2, 0.5 gives 1.75, 0 gives 1.
float THud::PopScale(float pop) { return 2.0f - (1.0f - pop) * (1.0f - pop); }

void THud::Rebuild() {
  quads.Begin();
  const int32 entry = quads.AddEntry(material);
  // The batch holds 60 quads: icons beyond that (a level of 40 stars and
  // 40 butterflies) are left out rather than overrun it.
  int32 room = kQuads;
  for (int32 r = 0; r < kRowCount; ++r) {
    const THudRow& row = rows[r];
    const int32 count = std::min(std::clamp(row.total, 0, THudRow::kMaxIcons), room);
    // Earlier rows take their room first: after 3 health icons and 40 stars, 17 butterflies still
    // fit.
    room -= count;
    for (int32 i = 0; i < count; ++i) {
      AddIcon(entry, IconCentre(r, i), PopScale(row.pop[i]), r, i >= row.filled);
    }
  }
  quads.End();
}

void THud::AddIcon(int32 entry, const TVec2& centre, float scale, int32 kind, bool empty) {
  const float half = kIconSize * 0.5f * scale;
  // The row number doubles as the atlas column, so reordering TRowKind would swap the pictures;
  // kind 2 spans u 0.5 to 0.75.
  const float u0 = float(kind) * 0.25f;
  const float u1 = u0 + 0.25f;
  // v runs down the texture: the filled icon is the upper half.
  const float vTop = empty ? 0.5f : 0.0f;
  const float vBottom = vTop + 0.5f;
  // The quad's lower edge takes the cell's lower row, so the icon stands
  // upright in the y-up interface space.
  quads.AddQuad(entry, TVec3{centre.x - half, centre.y - half, 0.0f}, TVec3{centre.x + half, centre.y + half, 0.0f},
                TVec2{u0, vBottom}, TVec2{u1, vTop}, 0xffffffffu);
}
