#pragma once
// THud: the level's progress at the bottom of the screen, three rows of icons
// in the 800 x 600 interface space: health on the left, stars centred,
// butterflies from the right. Each icon is drawn filled or empty from the
// 4 x 2 atlas "HudIcons.dds" (column = row kind, upper half filled, lower half
// empty); an icon that changes pops to twice its size and shrinks back
// within half a second.
//
//   hud.Load();                      // once
//   hud.Reset(status);               // when the player appears: shows the HUD
//   hud.Update(dt, status);          // every level frame
//   hud.Render();                    // over the level; nothing in the shadow pass
#include "core/Types.h"
#include "core/Vector.h"
#include "media/Material.h"
#include "media/QuadBatch.h"

class TLevelStatus;

struct THudRow {
  // A level has at most 40 markers, so no row has more icons.
  static constexpr int32 kMaxIcons = 40;

  // Moves the pops toward rest and follows the value: icons that fill or
  // empty pop. True when anything drawn changed.
  bool Animate(float dt, int32 value);

  int32 filled = 0;
  int32 total = 0;
  float pop[kMaxIcons] = {};  // 1 just changed, 0 at rest
};

class THud {
 public:
  enum TRowKind : int32 { kHealth = 0, kStars = 1, kButterflies = 2, kRowCount = 3 };
  static constexpr int32 kQuads = 60;
  static constexpr float kIconSize = 32.0f;
  static constexpr float kStep = 42.0f;  // the icon's width plus 10
  static constexpr float kRowY = 40.0f;

  THud() = default;
  THud(const THud&) = delete;
  THud& operator=(const THud&) = delete;

  // The default material "diffuse-quad-alpha" with "HudIcons.dds", and the
  // batch.
  void Load();
  // Fills the rows from a freshly spawned level: full health, nothing
  // collected; shows the HUD.
  void Reset(const TLevelStatus& status);
  void Update(float dt, const TLevelStatus& status);
  // Over the level with the screen camera, after clearing depth. Nothing in
  // the shadow pass: the depth clear would wipe the shadow map and the quads
  // would be drawn from the light.
  void Render();
  void Rebuild();
  // One icon quad of the atlas cell (kind, filled or empty) centred on the
  // point, 16 x scale to each side.
  void AddIcon(int32 entry, const TVec2& centre, float scale, int32 kind, bool empty);
  void Hide() { visible = false; }

  // The centre of icon i of a row, for the layout and its tests.
  TVec2 IconCentre(int32 row, int32 i) const;
  // The drawn scale of icon i: 2 just popped, 1 at rest.
  static float PopScale(float pop);

  TMaterial material;
  TQuadBatch quads;
  bool visible = false;
  THudRow rows[kRowCount];
};
