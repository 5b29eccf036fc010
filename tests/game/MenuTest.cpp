// Menus: what "menus.xml" gives a menu, hovering and picking text and 3D
// items, and the developer's reload key.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdlib>
#include <numbers>
#include <string>

#include "ScreenFixture.h"
#include "core/Color.h"
#include "core/HashName.h"
#include "game/Menu.h"
#include "media/SceneWriter.h"
#include "platform/Input.h"
#include "support/ScratchLog.h"
#include "support/SdlEvents.h"

namespace {

using screentest::ScreenTest;

// Each test writes a small "menus.xml", loads a fresh TMenu from it through the fixture, and then
// checks either the parsed fields or what happens over a few updates. Updates go through Step,
// which sets the input snapshot and hands the menu a made-up pointer, so no real mouse is
// involved. The hover index carries over from one update to the next, and a pick depends on it, so
// the order of the Step calls within a test matters. The scene test builds its camera and buttons
// in memory, and the reload test adds real key events on top of the same fixture.
uint32 Argb(float r, float g, float b) { return TColor(r, g, b, 1.0f).ToARGB() | 0xff000000u; }

std::string Menus(const std::string& body) { return "<menus>" + body + "</menus>"; }

// n elements of a tag under one menu element.
std::string Many(const char* tag, int32 n) {
  // Ids run from N0 to N(n-1), so an element's id tells its place in file order: N19 is the
  // twentieth.
  std::string text;
  for (int32 i = 0; i < n; ++i) {
    text += std::string("<") + tag + " id=\"N" + std::to_string(i) + "\" text=\"x\"/>";
  }
  return text;
}

class MenuTest : public ScreenTest {
 protected:
  // The file has to be written before the load. The old menu is destroyed before the resource
  // manager is flushed, and the new one is built after that, so nothing carries over from the menu
  // of the previous call.
  void LoadMenu(const std::string& xml, const char* id = "TEST", TSceneInstance* scene = nullptr) {
    WriteData("menus.xml", xml);
    menu.reset();
    TResManager::Instance().Flush();
    menu = std::make_unique<TMenu>();
    menu->Load(id, scene);
  }
  // The pointer at the middle of item i's text.
  static TMenuPointer Over(const TMenuItem& item) {
    // Only the flat screen position is set here. Items hit in a 3D scene are tested through u and
    // v instead, which the scene test fills in itself.
    TMenuPointer p;
    p.uiX = (item.textMinX + item.textMaxX) / 2;
    p.uiY = (item.textMinY + item.textMaxY) / 2;
    return p;
  }
  // A point near the screen corner, away from the items that the hover tests place, so an update
  // with it clears any hover.
  static TMenuPointer Nowhere() {
    TMenuPointer p;
    p.uiX = 5;
    p.uiY = 5;
    return p;
  }
  // One update in a new snapshot, with accept newly pressed or not.
  uint32 Step(const TMenuPointer& pointer, bool accept = false) {
    // Everything is released first, so an accept pressed in an earlier step cannot count as held
    // in this one. The result is the id of the picked item, or TMenu::kNone.
    screentest::ReleaseAll();
    if (accept) {
      screentest::PressAction(TMenu::kAcceptAction);
    }
    return menu->UpdateWith(pointer);
  }
  // A quad has four vertices, so the vertex count of the first batch entry is divided by 4. With
  // no entry in use the answer is 0 and GetEntry is not called.
  int32 Quads() const { return menu->quads.GetUsedEntries() > 0 ? menu->quads.GetEntry(0).vertexCount / 4 : 0; }

  std::unique_ptr<TMenu> menu;
};

TEST_F(MenuTest, ReadsLabelsAndItemsWithTheirDefaults) {
  struct TCase {
    const char* name;
    std::string xml;
    int32 labels;
    int32 items;
    bool assertFailed;
  };
  // In the second case the item under OTHER and the button tag are not counted, which leaves A and
  // B as the two items. In the last case 'test' does not match "TEST", so ids are compared with
  // case. Going over the room and finding no element both raise an assertion, while the loaded
  // counts stay usable.
  const TCase cases[] = {
      {"one element", Menus("<m id='TEST'><label/><item/></m>"), 1, 1, false},
      {"several elements with the id all contribute",
       Menus("<a id='TEST'><item id='A'/></a><b id='OTHER'><item id='X'/></b><c id='TEST'><label id='L'/>"
             "<item id='B'/><button id='Z'/></c>"),
       1, 2, false},
      {"20 labels and 20 items at most", Menus("<m id='TEST'>" + Many("label", 21) + Many("item", 22) + "</m>"), 20,
       20, true},
      {"an id no element has", Menus("<m id='test'><item/></m>"), 0, 0, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The flag is global and stays set after a failed assertion, so it is cleared before each
    // load. Otherwise a case that fails an assertion would spoil the check of the one after it.
    g_assertFailed = 0;
    LoadMenu(c.xml);
    EXPECT_EQ(menu->LabelCount(), c.labels);
    EXPECT_EQ(menu->ItemCount(), c.items);
    EXPECT_EQ(g_assertFailed != 0, c.assertFailed);
  }

  // A bare label and a bare item give no keys at all, so the fields checked below are the
  // defaults.
  LoadMenu(Menus("<m id='TEST'><label/><item/></m>"));
  const TMenuLabel& label = menu->labels[0];
  EXPECT_EQ(label.id, HashName("UNKNOWN"));
  EXPECT_STREQ(label.text.CStr(), "");
  EXPECT_EQ(label.x, 400.0f);
  EXPECT_EQ(label.y, 300.0f);
  EXPECT_EQ(label.color, Argb(0.29f, 0.46f, 0.29f));
  // 1 is centred. The next test shows 0 for ALIGN_BEG and 2 for ALIGN_END.
  EXPECT_EQ(label.alignX, 1);
  EXPECT_EQ(label.scale, 1.0f);
  EXPECT_TRUE(label.shadow);
  const TMenuItem& item = menu->items[0];
  EXPECT_EQ(item.id, HashName("UNKNOWN"));
  EXPECT_TRUE(item.enabled);
  EXPECT_EQ(item.colorSelected, Argb(0.97f, 0.55f, 0.12f));
  EXPECT_EQ(item.colorActive, Argb(0.3f, 0.55f, 0.3f));
  EXPECT_EQ(item.colorOff, Argb(0.68f, 0.68f, 0.68f));
  EXPECT_EQ(item.hitNode, nullptr);
  // Both are indices into the items, with -1 for none, since 0 is a valid item.
  EXPECT_EQ(menu->hovered, -1);
  EXPECT_EQ(menu->selected, -1);

  // Element order across elements.
  LoadMenu(Menus("<a id='TEST'><item id='A'/></a><c id='TEST'><item id='B'/></c>"));
  EXPECT_EQ(menu->items[0].id, HashName("A"));
  EXPECT_EQ(menu->items[1].id, HashName("B"));
}

TEST_F(MenuTest, ReadsEachKey) {
  struct TCase {
    const char* attributes;
    float x, y;
    int32 alignX;
    float scale;
    bool shadow;
    const char* text;
    uint32 color;
  };
  const uint32 defaultColor = Argb(0.29f, 0.46f, 0.29f);
  // The file counts y upwards from the bottom of a 600 high screen and the menu stores it
  // downwards: '100 50' gives 600 - 50 = 550. A position needs exactly two numbers, split by a
  // space or a comma, and with one or three both coordinates keep their defaults. A colour may
  // have three or four numbers, but the fourth does not reach the stored alpha, which stays ff.
  // The id VERSION replaces whatever text the file gives.
  const TCase cases[] = {
      {"pos='100 50'", 100, 550, 1, 1.0f, true, "", defaultColor},
      {"pos='100'", 400, 300, 1, 1.0f, true, "", defaultColor},
      {"pos='1 2 3'", 400, 300, 1, 1.0f, true, "", defaultColor},
      {"pos='10,20'", 10, 580, 1, 1.0f, true, "", defaultColor},
      {"alignX='ALIGN_BEG'", 400, 300, 0, 1.0f, true, "", defaultColor},
      {"alignX='ALIGN_END'", 400, 300, 2, 1.0f, true, "", defaultColor},
      {"alignX='align_end'", 400, 300, 1, 1.0f, true, "", defaultColor},
      {"scale='0.5'", 400, 300, 1, 0.5f, true, "", defaultColor},
      {"scale='big'", 400, 300, 1, 1.0f, true, "", defaultColor},
      {"shadow='FALSE'", 400, 300, 1, 1.0f, false, "", defaultColor},
      {"shadow='1'", 400, 300, 1, 1.0f, true, "", defaultColor},
      {"color='1 0 0 0.2'", 400, 300, 1, 1.0f, true, "", 0xffff0000u},
      {"color='0 0 1'", 400, 300, 1, 1.0f, true, "", 0xff0000ffu},
      {"id='VERSION' text='0.9'", 400, 300, 1, 1.0f, true, "1.4", defaultColor},
      {"id='VERSION'", 400, 300, 1, 1.0f, true, "1.4", defaultColor},
      {"text='Hello'", 400, 300, 1, 1.0f, true, "Hello", defaultColor},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.attributes);
    LoadMenu(Menus(std::string("<m id='TEST'><label ") + c.attributes + "/></m>"));
    // A fatal check, because labels[0] is read right after it.
    ASSERT_EQ(menu->LabelCount(), 1);
    const TMenuLabel& label = menu->labels[0];
    EXPECT_EQ(label.x, c.x);
    EXPECT_EQ(label.y, c.y);
    EXPECT_EQ(label.alignX, c.alignX);
    EXPECT_EQ(label.scale, c.scale);
    EXPECT_EQ(label.shadow, c.shadow);
    EXPECT_STREQ(label.text.CStr(), c.text);
    EXPECT_EQ(label.color, c.color);
  }
  // Keys as child elements, and the item's own keys.
  LoadMenu(Menus("<m id='TEST'><item><id>GO</id><text>Go</text><enabled>false</enabled>"
                 "<colorOff>0 1 0</colorOff></item></m>"));
  EXPECT_EQ(menu->items[0].id, HashName("GO"));
  EXPECT_STREQ(menu->items[0].text.CStr(), "Go");
  EXPECT_FALSE(menu->items[0].enabled);
  EXPECT_EQ(menu->items[0].colorOff, 0xff00ff00u);
}

TEST_F(MenuTest, LabelsAndItemsBeyondTheRoomAreLogged) {
  // They were dropped without a word, so the title's own items could vanish
  // behind others; the first 20 of each in file order stay.
  testfiles::ScratchLog log;
  LoadMenu(Menus("<m id='TEST'>" + Many("label", 23) + "</m><m id='TEST'>" + Many("item", 21) + "</m>"));
  EXPECT_EQ(menu->LabelCount(), 20);
  EXPECT_EQ(menu->ItemCount(), 20);
  // N19 as the last item shows that the later ones were dropped and did not overwrite earlier
  // entries.
  EXPECT_EQ(menu->items[19].id, HashName("N19"));
  EXPECT_EQ(log.Count("Menu \"TEST\" in \"menus.xml\" holds 23 labels and has room for 20: those past the 20th are "
                      "left out"),
            1)
      << log.Text();
  EXPECT_EQ(log.Count("Menu \"TEST\" in \"menus.xml\" holds 21 items and has room for 20"), 1) << log.Text();
  LoadMenu(Menus("<m id='TEST'>" + Many("label", 20) + Many("item", 20) + "</m>"));
  // The two matches are those of the first load. Exactly 20 of each fits, so the second load must
  // add no line.
  EXPECT_EQ(log.Count("has room for"), 2) << log.Text();
}

TEST_F(MenuTest, NumbersThatAreNotFiniteOrFarOffStayDefined) {
  // "nan" and "inf" were read as numbers, and a far position or scale was
  // turned into the integer text rectangle with undefined behaviour (as was a
  // colour channel far beyond 1). Refused numbers take the defaults with a
  // log line; far ones are kept and the rectangle is held to integers.
  const uint32 off = Argb(0.68f, 0.68f, 0.68f);
  struct TCase {
    const char* attributes;
    float x, y, scale;
    uint32 colorOff;
    int logged;
  };
  // 1e39 is written as a finite number but is too large for a float, so it is refused like 'inf',
  // while 3e38 still fits and is kept. One bad number rejects the whole key: '100 inf' loses its
  // good x too, and a colour is refused for its fourth number although that is otherwise unused.
  // At 3e38 the 600 of the y flip is lost in rounding, so the expected value is written as the
  // same sum.
  const TCase cases[] = {
      {"pos='nan 50'", 400, 300, 1.0f, off, 1},
      {"pos='100 inf'", 400, 300, 1.0f, off, 1},
      {"pos='1e39,1'", 400, 300, 1.0f, off, 1},
      {"scale='nan'", 400, 300, 1.0f, off, 1},
      {"scale='-inf'", 400, 300, 1.0f, off, 1},
      {"scale='1e39'", 400, 300, 1.0f, off, 1},
      {"colorOff='nan 0 0'", 400, 300, 1.0f, off, 1},
      {"colorOff='1 0 0 inf'", 400, 300, 1.0f, off, 1},
      {"colorOff='1e30 -1e30 0.5'", 400, 300, 1.0f, Argb(0.0f, 0.0f, 0.5f), 0},
      {"pos='3e38 -3e38' scale='3e38'", 3e38f, 600.0f + 3e38f, 3e38f, off, 0},
      {"pos='-3e38 3e38' scale='-3e38'", -3e38f, 600.0f - 3e38f, -3e38f, off, 0},
      {"pos='2e9 -2e9' scale='1e6'", 2e9f, 600.0f + 2e9f, 1e6f, off, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.attributes);
    // A new log for each case, so the count below covers this load alone.
    testfiles::ScratchLog log;
    LoadMenu(Menus(std::string("<m id='TEST'><item text='Far away' ") + c.attributes + "/></m>"));
    ASSERT_EQ(menu->ItemCount(), 1);
    const TMenuItem& item = menu->items[0];
    EXPECT_EQ(item.x, c.x);
    EXPECT_EQ(item.y, c.y);
    EXPECT_EQ(item.scale, c.scale);
    EXPECT_EQ(item.colorOff, c.colorOff);
    EXPECT_EQ(log.Count("is not a finite number; the default is used"), c.logged) << log.Text();
    // The bound of 1048576 also keeps sums of two edges, as in Over, well inside an int32.
    for (const int32 edge : {item.textMinX, item.textMaxX, item.textMinY, item.textMaxY}) {
      EXPECT_LE(std::abs(edge), 1 << 20);
    }
    EXPECT_EQ(Step(Nowhere()), TMenu::kNone);
    // A press picks what the update before it left hovered, so kNone here also proves that the
    // huge or far text did not catch the pointer in the first step.
    EXPECT_EQ(Step(Nowhere(), true), TMenu::kNone);
  }
}

TEST_F(MenuTest, HoversAndPicksTextItems) {
  // The y flip puts OFF at 500 and LOW at 100 on the screen. FIRST and SECOND share one centre, so
  // the middle of FIRST lies on both.
  LoadMenu(Menus("<m id='TEST'>"
                 "<item id='FIRST' text='Overlap' pos='400 300'/>"
                 "<item id='SECOND' text='Overlap too' pos='400 300'/>"
                 "<item id='OFF' text='Hidden' pos='400 100' enabled='false'/>"
                 "<item id='LOW' text='Low' pos='400 500'/></m>"));
  const TMenuItem& first = menu->items[0];
  const TMenuItem& low = menu->items[3];
  // An empty rectangle would make the pointer from Over meaningless, so the test stops here if
  // there is one.
  ASSERT_LT(first.textMinX, first.textMaxX);
  ASSERT_LT(first.textMinY, first.textMaxY);
  // Centred on its point, vertically too.
  EXPECT_NEAR((first.textMinX + first.textMaxX) / 2, 400, 2);
  EXPECT_NEAR((first.textMinY + first.textMaxY) / 2, 300, 2);

  // Disabled items are not drawn: two copies (shadow and text) of each
  // enabled item's letters.
  const int32 letters = 7 + 10 + 3;
  EXPECT_EQ(Quads(), 2 * letters);

  // The frame the mouse arrives picks nothing; the next click picks what
  // was hovered at the end of the frame before.
  EXPECT_EQ(Step(Over(first), true), TMenu::kNone);
  EXPECT_EQ(menu->hovered, 0);  // the first of two overlapping items
  EXPECT_TRUE(screentest::Played(menu->navSound));
  EXPECT_EQ(Step(Over(first)), TMenu::kNone);
  // The pointer is already on LOW, but the press is handled before the hover is worked out again,
  // so FIRST is picked.
  EXPECT_EQ(Step(Over(low), true), HashName("FIRST"));
  EXPECT_TRUE(screentest::Played(menu->selectSound));
  EXPECT_EQ(menu->hovered, 0);  // a pick ends the update there
  // With no press the update gets as far as the hover test, and the hover moves to LOW only now.
  EXPECT_EQ(Step(Over(low)), TMenu::kNone);
  EXPECT_EQ(menu->hovered, 3);
  EXPECT_EQ(Step(Nowhere()), TMenu::kNone);
  EXPECT_EQ(menu->hovered, -1);
  EXPECT_EQ(Step(Nowhere(), true), TMenu::kNone);

  // Over the disabled item's place nothing is hovered.
  TMenuPointer overOff;
  // OFF was given pos='400 100', which is 600 - 100 = 500 on the screen.
  overOff.uiX = 400;
  overOff.uiY = 500;
  EXPECT_EQ(Step(overOff), TMenu::kNone);
  EXPECT_EQ(menu->hovered, -1);

  // Enabled by the game, it is drawn and hovered.
  menu->SetItemEnabled(true, HashName("OFF"));
  menu->Render();
  // "Hidden" adds 6 letters, so 2 * 26 = 52 quads.
  EXPECT_EQ(Quads(), 2 * (letters + 6));
  EXPECT_EQ(Step(Over(menu->items[2])), TMenu::kNone);
  EXPECT_EQ(menu->hovered, 2);
}

TEST_F(MenuTest, SetsLabelTextsAndColoursItemsByState) {
  LoadMenu(Menus("<m id='TEST'><label id='TITLE' text='Old'/><label id='TITLE' pos='1 1'/>"
                 "<item id='A' text='A' pos='100 100'/><item id='B' text='B' pos='100 200'/>"
                 "<item id='C' text='C' pos='100 300'/></m>"));
  // Every label with the id gets the text, including the second one, which had none in the file.
  // The change only marks the menu for redrawing, and Render clears the mark.
  menu->SetLabelText(HashName("TITLE"), "New");
  EXPECT_STREQ(menu->labels[0].text.CStr(), "New");
  EXPECT_STREQ(menu->labels[1].text.CStr(), "New");
  EXPECT_TRUE(menu->redraw);
  menu->Render();
  EXPECT_FALSE(menu->redraw);

  // The selection is set by hand on item 1 and the step hovers item 0, which leaves item 2 in
  // neither state, so one update shows all three colours.
  menu->selected = 1;
  Step(Over(menu->items[0]));
  // The quads: the two labels' three letters twice each (shadow, text),
  // then each item's one letter twice.
  menu->quads.Lock();
  const TQuadBatchEntry& entry = menu->quads.GetEntry(0);
  // The labels take 3 letters * 2 copies * 2 labels = 12 quads. Each item then adds its shadow
  // quad and its text quad, so the texts are quads 13, 15 and 17 and the first shadow is quad 12.
  // Times 4 gives the first vertex of each: 52 for the hovered text.
  const uint32 hoveredColor = entry.vertices[4 * (12 + 1)].color;
  const uint32 selectedColor = entry.vertices[4 * (12 + 3)].color;
  const uint32 offColor = entry.vertices[4 * (12 + 5)].color;
  const uint32 shadowColor = entry.vertices[4 * (12 + 0)].color;
  menu->quads.Unlock();
  EXPECT_EQ(hoveredColor, menu->items[0].colorSelected);
  EXPECT_EQ(selectedColor, menu->items[1].colorActive);
  EXPECT_EQ(offColor, menu->items[2].colorOff);
  EXPECT_EQ(shadowColor, MenuShadowColor(menu->items[0].colorSelected));
  // Red and green come down to a twentieth and blue to a tenth, rounded down: 100, 150, 200 become
  // 5, 7, 20. Alpha is kept.
  EXPECT_EQ(MenuShadowColor(0xff6496c8u), 0xff050714u);
  // A white label's shadow stays darker than the dark blue screens behind it.
  EXPECT_EQ(MenuShadowColor(0xffffffffu), 0xff0c0c19u);
}

TEST_F(MenuTest, RayHitsBoxAsASlabTest) {
  const float boxMin[3] = {-1, -1, -1};
  const float boxMax[3] = {1, 1, 1};
  struct TCase {
    TVec3 origin, direction;
    bool hit;
  };
  // The ray hits if the stretches in which it is inside each pair of planes share a point. From
  // -10 on each axis, direction 1 is inside from t = 9 to 11, but 1.5 on y is inside from 6 to
  // about 7.3, so that ray misses. Where a direction component is 0, the origin must already lie
  // between that pair, which is why x = 3 misses.
  const TCase cases[] = {
      {{0, 0, -10}, {0, 0, 1}, true},      {{0, 0, -10}, {0.05f, 0.05f, 1}, true},
      {{3, 0, -10}, {0, 0, 1}, false},     {{0, 3, -10}, {0, 0, 1}, false},
      {{-10, 0, 0}, {1, 0.05f, 0}, true},  {{0, 0, 10}, {0, 0, 1}, true},  // behind the start counts
      {{-10, -10, -10}, {1, 1, 1}, true},  {{-10, -10, -10}, {1, 1.5f, 1}, false},
      {{5, 5, 0}, {-1, -1, 0.001f}, true}, {{0, 0, -10}, {1, 0, 10}, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.origin.x << "," << c.origin.y << "," << c.origin.z);
    // The direction is passed before the origin, the reverse of their order in the table.
    EXPECT_EQ(RayHitsBox(c.direction, c.origin, boxMin, boxMax), c.hit);
  }
}

TEST_F(MenuTest, PicksSceneItemsByTheRayThroughTheMouse) {
  // A camera at z = -10 looking at the origin; two buttons, one each side,
  // each shown by a node of its mesh's name; a light that shows while the
  // right button is hovered.
  TSceneFile file;
  TSceneFileMaterial& material = file.materials.AppendNew();
  material.name = "m";
  material.effect = "dialog-panel.fx";
  for (const char* name : {"Left", "Right"}) {
    TSceneFileMesh& mesh = file.meshes.AppendNew();
    mesh.name = name;
    // A flat square two units wide around its node, with normals facing the camera at negative z.
    for (const TVec3& p : {TVec3{-1, -1, 0}, TVec3{-1, 1, 0}, TVec3{1, 1, 0}, TVec3{1, -1, 0}}) {
      mesh.vertices.Append(TVertWithNorm{p.x, p.y, p.z, 0, 0, -1, 0xffffffffu, 0, 0});
    }
    TSceneFileSubMesh& sub = mesh.subMeshes.AppendNew();
    for (const uint16 i : {0, 1, 2, 0, 2, 3}) sub.indices.Append(i);
    // The bounds are computed from the vertices, so this has to follow the appends above.
    mesh.ComputeBounds();
  }
  // Parent and mesh are indices in the order of appending, with -1 for none. The camera below
  // names Eye and Target as nodes 1 and 2, so a node added before them would shift those numbers.
  auto node = [&file](const char* name, int32 parent, int32 mesh, const TVec3& position) {
    TSceneFileNode& n = file.nodes.AppendNew();
    n.name = name;
    n.parent = parent;
    n.mesh = mesh;
    n.tracks.positionKeys.Append({0, position});
  };
  node("ROOT", -1, -1, {0, 0, 0});
  node("Eye", 0, -1, {0, 0, -10});
  node("Target", 0, -1, {0, 0, 0});
  node("Left", 0, 0, {-3, 0, 0});
  node("Right", 0, 1, {3, 1, 0});
  node("Light", 0, 1, {3, 3, 0});
  node("NoMesh", 0, -1, {0, 0, 0});
  TSceneFileCamera& camera = file.cameras.AppendNew();
  camera.name = "Camera";
  camera.node = 1;
  camera.target = 2;
  camera.nearPlane = 1.0f;
  camera.farPlane = 100.0f;
  camera.fovKeys.Append({0, float(std::numbers::pi / 2.0)});
  TArray<uint8> bytes;
  file.WriteBytes(bytes);
  TRefPtr<TResScene> scene(new TResScene());
  // The loader is given the written bytes without the first four.
  ASSERT_TRUE(scene->LoadFromMemory(bytes.Data() + 4, bytes.Count() - 4, "buttons.sce"));
  TSceneInstance instance;
  instance.Instantiate(scene.Get(), "ROOT");
  instance.Update(g_identityMatrix);

  // The menu goes on using the scene instance in its updates, so the instance has to stay alive
  // for all the steps below.
  LoadMenu(Menus("<m id='TEST'><item id='NOBOX' hitNode='NoMesh'/>"
                 "<item id='LEFT' hitNode='Left' text='never drawn'/>"
                 "<item id='RIGHT' hitNode='Right' showNode='Light'/></m>"),
           "TEST", &instance);
  // Items tied to a scene node draw no text, even when the file gives one, as LEFT does.
  EXPECT_EQ(Quads(), 0);
  // A node without a mesh gives no bounds, so the box keeps its empty starting value and the ray
  // cannot hit it.
  EXPECT_EQ(menu->items[0].hitBoxMin[0], FLT_MAX);

  // The pointer where the camera shows a world point.
  auto at = [&instance](const TVec3& world) {
    const TVec3 clip = instance.GetCamera().Project(world);
    TMenuPointer p;
    // Projected coordinates run from -1 to 1 with y up, while u and v run from 0 to 1 with v down.
    // The camera's target projects to 0, 0 and so gives u = v = 0.5.
    p.u = (clip.x + 1.0f) / 2.0f;
    p.v = (1.0f - clip.y) / 2.0f;
    return p;
  };
  struct TCase {
    TVec3 world;
    int32 hovered;
  };
  // Left covers x from -4 to -2, and Right covers y from 0 to 2, since its node sits at y = 1. The
  // point 0, 0, 0 is where NoMesh stands and must hit nothing. The last point lies on Light, which
  // covers y from 2 to 4: a showNode is only shown and is not a target itself.
  const TCase cases[] = {
      {{-3, 0, 0}, 1}, {{-3.9f, 0.9f, 0}, 1}, {{3, 1, 0}, 2}, {{3, 0.2f, 0}, 2},
      {{0, 0, 0}, -1}, {{-4.2f, 0, 0}, -1},   {{3, 2.2f, 0}, -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.world.x << "," << c.world.y);
    Step(at(c.world));
    EXPECT_EQ(menu->hovered, c.hovered);
    // Checked in every case, so the ones after the Right hits also prove that the light goes out
    // when the hover leaves.
    EXPECT_EQ(instance.FindNode("Light")->visible, c.hovered == 2);
  }
  // A disabled 3D item is hidden and never hovered.
  menu->SetItemEnabled(false, HashName("LEFT"));
  EXPECT_FALSE(instance.FindNode("Left")->visible);
  Step(at({-3, 0, 0}));
  EXPECT_EQ(menu->hovered, -1);
}

class MenuReloadTest : public MenuTest {
 protected:
  // Key events need the platform input open. If opening fails, the fatal check keeps the test body
  // from running, but TearDown still does.
  void SetUp() override {
    MenuTest::SetUp();
    ASSERT_TRUE(platform::InputOpen());
  }
  void TearDown() override {
    sdlevents::PushKey(SDL_SCANCODE_B, SDLK_b, false);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    platform::InputClose();
    // The keyboard is a shared singleton and the test turns debugMode off, so it is put back for
    // the tests that follow.
    TKeyboard::Instance().debugMode = true;
    MenuTest::TearDown();
  }
};

TEST_F(MenuReloadTest, TheBKeyReloadsForDevelopersOnlyAndKeepsWhatTheGameSet) {
  const std::string before = Menus(
      "<m id='TEST'><label id='TITLE' text='File title'/><item id='LAB' text='Lab'/>"
      "<item id='PLAY' text='Play'/></m>");
  const std::string after = Menus(
      "<m id='TEST'><label id='TITLE' text='New file title'/><label id='EXTRA' text='Extra'/>"
      "<item id='LAB' text='Lab'/><item id='PLAY' text='Play'/><item id='NEW' text='New'/></m>");
  LoadMenu(before);
  menu->SetItemEnabled(false, HashName("LAB"));
  menu->SetLabelText(HashName("TITLE"), "Hero Sketch");
  // Only the file changes here. LoadMenu would build a new menu and lose the state that has to
  // survive the reload.
  WriteData("menus.xml", after);
  // The key goes down once and is let go only in TearDown, so both steps below run on this one
  // press and differ only in debugMode.
  sdlevents::PushKey(SDL_SCANCODE_B, SDLK_b, true);

  // A player's B key does nothing.
  TKeyboard::Instance().debugMode = false;
  Step(Nowhere());
  EXPECT_EQ(menu->ItemCount(), 2);

  // A developer's reads the file again; what the game set stays.
  TKeyboard::Instance().debugMode = true;
  Step(Nowhere());
  // Fatal, since the checks below use item indices that exist only after the reload.
  ASSERT_EQ(menu->ItemCount(), 3);
  EXPECT_EQ(menu->LabelCount(), 2);
  // What the game set is matched by id: LAB stays disabled, while PLAY and the added NEW are
  // enabled.
  EXPECT_FALSE(menu->items[menu->FindItem(HashName("LAB"))].enabled);
  EXPECT_TRUE(menu->items[menu->FindItem(HashName("PLAY"))].enabled);
  EXPECT_TRUE(menu->items[menu->FindItem(HashName("NEW"))].enabled);
  // The text set by the game wins over the changed text in the file, while a label the game never
  // touched takes the file's text.
  EXPECT_STREQ(menu->labels[0].text.CStr(), "Hero Sketch");
  EXPECT_STREQ(menu->labels[1].text.CStr(), "Extra");
  // The new quads wait for the next change.
  EXPECT_FALSE(menu->redraw);
}

}  // namespace
