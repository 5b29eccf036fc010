#pragma once
// TMenu: the game's one menu widget. A menu is the labels and items that
// "menus.xml" lists under an id; they are drawn as font quads in the
// 800 × 600 interface space, the item under the mouse is highlighted, and the
// accept action picks it. Items can also be objects of a 3D scene: such an
// item is hovered when the mouse ray meets the box of its scene mesh, and a
// scene node of its own shows while it is hovered.
//
//   menu.Load("MAIN", nullptr);
//   uint32 picked = menu.Update();     // once a frame: an item's id or kNone
//   menu.Render();                     // after the screen behind it
//
// A click picks the item hovered at the end of the previous update, so the
// frame in which the mouse reaches an item never picks it.
#include "core/RefCount.h"
#include "core/String.h"
#include "core/Types.h"
#include "core/Vector.h"
#include "core/Xml.h"
#include "game/MenuFile.h"
#include "media/Font.h"
#include "media/QuadBatch.h"
#include "media/SceneInstance.h"
#include "media/Sound.h"

// Where the mouse is, as a menu sees it: the point in the interface space and
// the fraction of the back buffer (0..1 from the left and from the top).
struct TMenuPointer {
  int32 uiX = 0;
  int32 uiY = 0;
  float u = 0.0f;
  float v = 0.0f;
};

class TMenu {
 public:
  static constexpr uint32 kNone = 0xffffffffu;
  static constexpr int32 kMaxItems = 20;
  static constexpr int32 kMaxLabels = 20;
  static constexpr int32 kQuadRoom = 300;
  // Texts the debug reload carries over, by label id.
  static constexpr int32 kKeptLabelTexts = 10;
  static constexpr int32 kAcceptAction = 8;

  TMenu() = default;
  ~TMenu() = default;
  TMenu(const TMenu&) = delete;
  TMenu& operator=(const TMenu&) = delete;

  // Reads the menu of that id; a scene instance (not owned) holds the nodes
  // of its 3D items.
  void Load(const char* id, TSceneInstance* scene);

  // Hovering and picking with the mouse: the picked item's id, or kNone.
  uint32 Update();
  // The same with the pointer given (what Update reads from the mouse).
  uint32 UpdateWith(const TMenuPointer& pointer);

  // Rebuilds the quads when asked to, then draws them with the screen camera
  // (nothing in the shadow pass).
  void Render();
  void Redraw();

  void SetLabelText(uint32 id, const char* text);
  void SetItemEnabled(bool enabled, uint32 id);

  int32 ItemCount() const { return itemCount; }
  int32 LabelCount() const { return labelCount; }
  // The index of the item with that id, or -1.
  int32 FindItem(uint32 id) const;

  TSceneInstance* sceneInstance = nullptr;
  int32 selected = -1;
  int32 hovered = -1;
  bool redraw = false;
  TMenuItem items[kMaxItems];
  int32 itemCount = 0;
  TMenuLabel labels[kMaxLabels];
  int32 labelCount = 0;
  TRefPtr<TResFont> font;
  TQuadBatch quads;
  TString menuId;
  TSoundChannel navSound;
  TSoundChannel selectSound;

 private:
  void Parse();
  // False, with the check flag set, when the menu has no room left.
  bool ParseLabel(const TXmlNode& node);
  bool ParseItem(const TXmlNode& node);
  // Developer key B: reads "menus.xml" again (only with "debug" on the
  // command line).
  void CheckReloadKey();
  void Reload();
  void DrawText(const char* text, TTextBox& box, int32 entry, uint32 color, bool shadow, float shadowX,
                float shadowY);
};

// From ARGB: red and green × 0.4, blue × 0.5, alpha kept.
uint32 MenuShadowColor(uint32 argb);

// Whether the line through origin along direction meets the box (points
// behind the origin count).
bool RayHitsBox(const TVec3& direction, const TVec3& origin, const float boxMin[3], const float boxMax[3]);
