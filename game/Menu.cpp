/*
 * Builds a menu from an XML file, keeps its texts as ready-made quads, and turns the pointer into
 * a hovered item and the accept action into that item's id. Load comes first: it parses the labels
 * and items, then Redraw fills the quads and measures the text rectangles. Each update tests the
 * pointer against those rectangles, or against mesh boxes in the attached scene, and redraws when
 * the hover changes. Setters only change the data and raise `redraw`; the next Render rebuilds the
 * quads before drawing them.
 */
#include "game/Menu.h"

#include <algorithm>
#include <cstring>

#include "core/HashName.h"
#include "core/Log.h"
#include "core/Matrix.h"
#include "core/Memory.h"
#include "core/Resource.h"
#include "core/Scalar.h"
#include "game/Cursor.h"
#include "media/Camera.h"
#include "media/Input.h"
#include "media/Renderer.h"

namespace {

constexpr const char* kMenusFile = "menus.xml";
// Far beyond the 800 x 600 interface space on every side.
constexpr int32 kFarOff = 1 << 20;

}  // namespace

// Nearly black with a trace of the text's hue: the menus sit on dark blue
// screens, and a shadow only a little darker than a light label came out
// lighter than the screen, a ghost letter beside every label.
uint32 MenuShadowColor(uint32 argb) {
  const uint32 a = argb & 0xff000000u;
  // The factors keep 5% of red and green and 10% of blue, truncated, with alpha untouched: white
  // 0xffffffff gives 12, 12 and 25, so 0xff0c0c19.
  const uint32 r = uint32(float((argb >> 16) & 0xffu) * 0.05f);
  const uint32 g = uint32(float((argb >> 8) & 0xffu) * 0.05f);
  const uint32 b = uint32(float(argb & 0xffu) * 0.1f);
  return a | (r << 16) | (g << 8) | b;
}

// Slab test: per axis, the line lies between the box's two planes for t0..t1, and it hits when the
// three intervals share a point. With x 2..5 and y 4..7 the shared part is 4..5, which z must meet
// too. The direction need not have unit length, since the t values are only compared with each
// other, and t is not limited to positive values.
bool RayHitsBox(const TVec3& direction, const TVec3& origin, const float boxMin[3], const float boxMax[3]) {
  const float d[3] = {direction.x, direction.y, direction.z};
  const float o[3] = {origin.x, origin.y, origin.z};
  float t0[3];
  float t1[3];
  for (int32 axis = 0; axis < 3; ++axis) {
    // The sign of the direction decides which plane is entered first, so t0 <= t1 also holds for a
    // line running towards the negative side. A zero component divides to infinities: from between
    // the planes they span everything and the axis sets no limit, from outside both have the same
    // sign and the test misses.
    const float near = d[axis] >= 0.0f ? boxMin[axis] : boxMax[axis];
    const float far = d[axis] >= 0.0f ? boxMax[axis] : boxMin[axis];
    t0[axis] = (near - o[axis]) / d[axis];
    t1[axis] = (far - o[axis]) / d[axis];
  }
  if (t1[1] < t0[0] || t1[0] < t0[1]) {
    return false;
  }
  return !(t1[2] < std::max(t0[0], t0[1]) || t0[2] > std::min(t1[0], t1[1]));
}

// The scene must be set before Parse, which looks up the items' nodes in it, and the font and
// quads must be ready before Redraw. Redraw runs here and not only at the first Render because it
// measures the text rectangles that the first update needs.
void TMenu::Load(const char* id, TSceneInstance* scene) {
  menuId = id != nullptr ? id : "";
  sceneInstance = scene;
  font = TResManager::Get<TResFont>("debug.fnb");
  quads.Init(1, kQuadRoom);
  Parse();
  Redraw();
  navSound.SetSound(TResManager::Get<TResSound>("MenuNav.wav"));
  selectSound.SetSound(TResManager::Get<TResSound>("MenuSelect.wav"));
}

// Refills the label and item arrays from the start, so indices held from before are void and the
// hover is dropped. A null file gives an empty root and ends in the "not in" message.
void TMenu::Parse() {
  hovered = -1;
  itemCount = 0;
  labelCount = 0;
  const TRefPtr<TResXml> file = TResManager::Get<TResXml>(kMenusFile);
  const TXmlNode root = file ? file->GetRoot() : TXmlNode();
  bool found = false;
  int32 labelsLeftOut = 0;
  int32 itemsLeftOut = 0;
  for (int32 i = 0; i < root.GetChildCount(); ++i) {
    const TXmlNode menu = root.GetChild(i);
    if (menu.IsAttribute()) {
      continue;
    }
    const char* menuName = menu.GetString("id", nullptr);
    if (menuName == nullptr || std::strcmp(menuName, menuId.CStr()) != 0) {
      continue;
    }
    // The search goes on after a match: several menus with the same id add up to one, sharing the
    // room for labels and items.
    found = true;
    for (int32 k = 0; k < menu.GetChildCount(); ++k) {
      const TXmlNode child = menu.GetChild(k);
      if (child.IsAttribute()) {
        continue;
      }
      if (std::strcmp(child.GetName(), "label") == 0) {
        labelsLeftOut += ParseLabel(child) ? 0 : 1;
      } else if (std::strcmp(child.GetName(), "item") == 0) {
        itemsLeftOut += ParseItem(child) ? 0 : 1;
      }
    }
  }
  if (!found) {
    LogLine(TString::Formatted("Menu \"%s\" is not in \"%s\"", menuId.CStr(), kMenusFile));
    g_assertFailed = 1;
  }
  // The first ones in file order are kept.
  if (labelsLeftOut > 0) {
    LogPrintf("Menu \"%s\" in \"%s\" holds %i labels and has room for %i: those past the %ith are left out",
              menuId.CStr(), kMenusFile, labelCount + labelsLeftOut, kMaxLabels, kMaxLabels);
  }
  if (itemsLeftOut > 0) {
    LogPrintf("Menu \"%s\" in \"%s\" holds %i items and has room for %i: those past the %ith are left out",
              menuId.CStr(), kMenusFile, itemCount + itemsLeftOut, kMaxItems, kMaxItems);
  }
  for (int32 i = 0; i < labelCount; ++i) {
    // The label with this id takes its text from here, whatever the file says.
    if (labels[i].id == HashName("VERSION")) {
      labels[i].text = "1.4";
    }
  }
  redraw = true;
}

bool TMenu::ParseLabel(const TXmlNode& node) {
  if (!Check(labelCount < kMaxLabels)) {
    return false;
  }
  ReadMenuLabel(node, labels[labelCount++]);
  return true;
}

bool TMenu::ParseItem(const TXmlNode& node) {
  if (!Check(itemCount < kMaxItems)) {
    return false;
  }
  TMenuItem& item = items[itemCount++];
  ReadMenuItem(node, item);
  // Without a scene there are no nodes to find, and the item is drawn as text and hit by its text
  // rectangle. The same happens when its hit node is not found.
  if (sceneInstance == nullptr) {
    return true;
  }
  const char* hitName = ReadMenuText(node, "hitNode", "");
  if (hitName[0] != '\0') {
    item.hitNode = sceneInstance->FindNode(hitName);
    const TResScene* scene = sceneInstance->GetScene();
    const TSceneMesh* mesh = scene != nullptr ? scene->FindMesh(hitName) : nullptr;
    if (mesh != nullptr) {
      // The box is kept in the mesh's own space; UpdateWith brings the ray into the node's space
      // instead of moving the box, so an animated node needs no new box.
      const float boxMin[3] = {mesh->boxMin.x, mesh->boxMin.y, mesh->boxMin.z};
      const float boxMax[3] = {mesh->boxMax.x, mesh->boxMax.y, mesh->boxMax.z};
      std::copy(boxMin, boxMin + 3, item.hitBoxMin);
      std::copy(boxMax, boxMax + 3, item.hitBoxMax);
    }
  }
  const char* showName = ReadMenuText(node, "showNode", "");
  if (showName[0] != '\0') {
    item.showNode = sceneInstance->FindNode(showName);
  }
  return true;
}

int32 TMenu::FindItem(uint32 id) const {
  for (int32 i = 0; i < itemCount; ++i) {
    if (items[i].id == id) {
      return i;
    }
  }
  return -1;
}

uint32 TMenu::Update() {
  TMenuPointer pointer;
  TCursor::GetUiPosition(pointer.uiX, pointer.uiY);
  const TMouse* mouse = TInputSystem::Instance().GetMouse();
  const TRenderer& renderer = TRenderer::Instance();
  // The window sizes are divisors, so zero must be ruled out. Without a mouse, u and v keep the
  // pointer's initial values.
  if (mouse != nullptr && renderer.GetWidth() > 0 && renderer.GetHeight() > 0) {
    pointer.u = float(mouse->cursorX) / float(renderer.GetWidth());
    pointer.v = float(mouse->cursorY) / float(renderer.GetHeight());
  }
  return UpdateWith(pointer);
}

uint32 TMenu::UpdateWith(const TMenuPointer& pointer) {
  // Accept applies to the item hovered at the last update, the one the player sees highlighted,
  // before this frame's pointer position counts. It returns at once, leaving the hover as it is.
  if (TInputSystem::Instance().ActionPressed(kAcceptAction) && hovered >= 0) {
    selectSound.Play(1.0f);
    return items[hovered].id;
  }

  const int32 oldHovered = hovered;
  hovered = -1;

  TVec3 p0;
  TVec3 p1;
  if (sceneInstance != nullptr) {
    const float u = std::clamp(pointer.u, 0.0f, 1.0f);
    const float v = std::clamp(pointer.v, 0.0f, 1.0f);
    const TCamera& camera = sceneInstance->GetCamera();
    // Maps the window fraction to -1..1 with y turned upwards: u = 0.25, v = 0.25 becomes x =
    // -0.5, y = 0.5. Two depths under the same point give the ray.
    p0 = camera.Unproject(TVec3{2.0f * u - 1.0f, 1.0f - 2.0f * v, camera.nearZ});
    p1 = camera.Unproject(TVec3{2.0f * u - 1.0f, 1.0f - 2.0f * v, camera.nearZ + 1.0f});
  }

  for (int32 i = 0; i < itemCount; ++i) {
    const TMenuItem& item = items[i];
    if (!item.enabled) {
      continue;
    }
    bool over = false;
    if (item.hitNode != nullptr) {
      TMatrix toNode;
      // Transforming both points and subtracting afterwards makes the direction follow the node's
      // rotation and scale, while its translation cancels out.
      MatrixInverse(toNode, item.hitNode->worldMatrix);
      const TVec3 a = Vec3TransformCoord(p0, toNode);
      const TVec3 b = Vec3TransformCoord(p1, toNode);
      over = RayHitsBox(b - a, a, item.hitBoxMin, item.hitBoxMax);
    } else {
      over = item.textMinX <= pointer.uiX && pointer.uiX <= item.textMaxX && item.textMinY <= pointer.uiY &&
             pointer.uiY <= item.textMaxY;
    }
    if (over) {
      hovered = i;
      // The first enabled item in file order wins where areas overlap.
      break;
    }
  }

  for (int32 i = 0; i < itemCount; ++i) {
    if (items[i].showNode != nullptr) {
      items[i].showNode->visible = i == hovered;
    }
  }

  if (hovered != oldHovered) {
    // The hover colour is baked into the quads, so a change needs new ones. The sound plays on
    // reaching an item, not on leaving one for empty space.
    Redraw();
    if (hovered != -1) {
      navSound.Play(1.0f);
    }
  }

  CheckReloadKey();
  return kNone;
}

void TMenu::CheckReloadKey() {
  // A player's B key must not reload the menus: the reload is a developer's
  // tool, and only "debug" on the command line switches it on.
  TKeyboard& keyboard = TKeyboard::Instance();
  if (!keyboard.debugMode || !keyboard.IsKeyDown('B')) {
    return;
  }
  Reload();
}

// Reads the file again while keeping what the game changed at run time. Kept label texts win over
// the file's, so an edited text does not show for those labels, while their other values do come
// from the file.
void TMenu::Reload() {
  const TRefPtr<TResXml> file = TResManager::Get<TResXml>(kMenusFile);
  if (file) {
    file->Reload();
  }

  struct TKeptLabel {
    uint32 id;
    TString text;
  };
  // The texts and flags must be copied out before Parse, which overwrites the arrays. They are put
  // back by id, not by index, as the new file may order its entries differently; an id that is
  // gone is ignored.
  TKeptLabel keptLabels[kKeptLabelTexts];
  const int32 keptLabelCount = std::min(labelCount, kKeptLabelTexts);
  for (int32 i = 0; i < keptLabelCount; ++i) {
    keptLabels[i] = {labels[i].id, labels[i].text};
  }
  // The game disables items as the player goes (the design lab, designs not
  // yet earned); a fresh file must not hand them back.
  struct TKeptItem {
    uint32 id;
    bool enabled;
  };
  TKeptItem keptItems[kMaxItems];
  const int32 keptItemCount = itemCount;
  for (int32 i = 0; i < itemCount; ++i) {
    keptItems[i] = {items[i].id, items[i].enabled};
  }

  Parse();

  for (int32 i = 0; i < keptLabelCount; ++i) {
    SetLabelText(keptLabels[i].id, keptLabels[i].text.CStr());
  }
  for (int32 i = 0; i < keptItemCount; ++i) {
    if (FindItem(keptItems[i].id) >= 0) {
      SetItemEnabled(keptItems[i].enabled, keptItems[i].id);
    }
  }
  // The new quads appear with the next hover or label change.
  redraw = false;
}

void TMenu::Render() {
  // This comes before the pass check, so whichever pass runs first rebuilds the quads. The shadow
  // pass then draws nothing.
  if (redraw) {
    redraw = false;
    Redraw();
  }
  TRenderer& renderer = TRenderer::Instance();
  if (renderer.GetPass() == TRenderer::kPassShadow) {
    return;
  }
  renderer.SetCamera(g_screenCamera);
  quads.Draw(g_identityMatrix);
}

void TMenu::DrawText(const char* text, TTextBox& box, int32 entry, uint32 color, bool shadow, float shadowX,
                     float shadowY) {
  if (!font) {
    return;
  }
  // The shadow goes in first so that the text lies over it. The offset is a translation in the
  // quads' matrix, which must return to identity or the text itself would be shifted.
  if (shadow) {
    TMatrix moved = g_identityMatrix;
    moved.SetRow(3, TVec3{shadowX, shadowY, 0.0f});
    quads.SetMatrix(moved);
    font->DrawText(text, box, entry, quads, MenuShadowColor(color));
  }
  quads.SetMatrix(g_identityMatrix);
  font->DrawText(text, box, entry, quads, color);
}

void TMenu::Redraw() {
  quads.Begin();
  // One material entry holds all texts. Without a font the entry is -1, which is never used
  // because DrawText returns first.
  const int32 entry = font ? quads.AddEntry(font->GetMaterial()) : -1;
  // Anchors that put the text below the point: starting at it, centred on
  // it, ending at it.
  static const int32 kAnchors[3] = {8, 7, 6};
  for (int32 i = 0; i < labelCount; ++i) {
    const TMenuLabel& label = labels[i];
    TTextBox box;
    box.scale = label.scale;
    box.bounded = 0;
    // The alignment comes from the file and indexes a table of three, hence the clamp: 5 counts as
    // 2, the text ending at the point.
    box.SetAnchor(kAnchors[std::clamp(label.alignX, 0, 2)], TVec2{label.x, label.y});
    DrawText(label.text.CStr(), box, entry, label.color, label.shadow, -4.0f, 0.0f);
  }
  for (int32 i = 0; i < itemCount; ++i) {
    TMenuItem& item = items[i];
    // An item with a hit node is shown by the scene, so it gets neither text nor a text rectangle.
    if (!item.enabled || item.hitNode != nullptr) {
      continue;
    }
    TTextBox box;
    box.scale = item.scale;
    box.bounded = 0;
    // The box is a single point with bounds switched off; the alignment alone decides how the text
    // spreads around it.
    box.minX = box.maxX = item.x;
    box.minY = box.maxY = item.y;
    box.alignX = item.alignX;
    box.alignY = TTextBox::ALIGN_CENTRE_Y;
    // Hover outranks the selected item's colour, which outranks the plain one.
    const uint32 color = i == hovered ? item.colorSelected : i == selected ? item.colorActive : item.colorOff;
    DrawText(item.text.CStr(), box, entry, color, true, -4.0f, 0.0f);
    if (font) {
      TVec2 lowerLeft;
      TVec2 upperRight;
      font->MeasureText(box, item.text.CStr(), lowerLeft, upperRight);
      // A file's position or scale can put the text anywhere, far beyond the
      // range of an integer; the mouse is never beyond the screen anyway.
      item.textMinX = TruncateClamped(lowerLeft.x, -kFarOff, kFarOff);
      item.textMaxX = TruncateClamped(upperRight.x, -kFarOff, kFarOff);
      item.textMinY = TruncateClamped(lowerLeft.y, -kFarOff, kFarOff);
      item.textMaxY = TruncateClamped(upperRight.y, -kFarOff, kFarOff);
    }
  }
  quads.End();
}

// Changes every label with this id; null empties the text. Several calls before a Render cost one
// rebuild.
void TMenu::SetLabelText(uint32 id, const char* text) {
  for (int32 i = 0; i < labelCount; ++i) {
    if (labels[i].id == id) {
      labels[i].text = text != nullptr ? text : "";
    }
  }
  redraw = true;
}

void TMenu::SetItemEnabled(bool enabled, uint32 id) {
  for (int32 i = 0; i < itemCount; ++i) {
    TMenuItem& item = items[i];
    if (item.id != id) {
      continue;
    }
    item.enabled = enabled;
    // An item shown by the scene has no text to leave out, so its node is hidden instead.
    if (item.hitNode != nullptr) {
      item.hitNode->visible = enabled;
    }
  }
  redraw = true;
}
