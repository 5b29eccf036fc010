// The interface drawn on the real device over a 3D scene: a menu, the mouse
// cursor and an open dialog page, with the game's own data. The pictures are
// written under the build folder ("screens-*.png") to be looked at.
#include <gtest/gtest.h>

#include <filesystem>
#include <numbers>
#include <string>

#include "core/HashName.h"
#include "core/Memory.h"
#include "core/Path.h"
#include "core/Resource.h"
#include "game/Cursor.h"
#include "game/DialogBox.h"
#include "game/Menu.h"
#include "media/Input.h"
#include "media/Renderer.h"
#include "media/SceneWriter.h"
#include "media/Sound.h"
#include "platform/Image.h"

namespace {

namespace fs = std::filesystem;

// Builds a small scene in memory, draws the game's menus, cursor and dialog pages over it on the
// real renderer, and checks the result by counting pixels close to expected colours. The fixture
// opens the renderer and sound and holds the backdrop. In each test the screens are loaded and
// brought to the wanted state first, then drawn between BeginFrame and EndFrame, which hands back
// the pixels and also saves them as a PNG. Menu rectangles are known only once Render has laid the
// texts out, and they have y up, so Row flips them before they are compared with picture rows.
constexpr int32 kWidth = 800;
constexpr int32 kHeight = 600;

TVertWithNorm V(float x, float y, float z, uint32 color) { return TVertWithNorm{x, y, z, 0, 0, -1, color, 0, 0}; }

// A box of one colour, its faces wound clockwise as seen from outside.
void AddBox(TSceneFileMesh& mesh, const TVec3& lo, const TVec3& hi, uint32 top, uint32 side) {
  // Appends four corners and the two triangles 0-1-2 and 0-2-3 over them. The base is taken before
  // the corners are added, so each face indexes its own vertices; indices are 16-bit, so the whole
  // mesh has to stay within 65536 vertices.
  auto quad = [&mesh](const TVec3& a, const TVec3& b, const TVec3& c, const TVec3& d, uint32 color) {
    const uint16 base = uint16(mesh.vertices.Count());
    for (const TVec3& p : {a, b, c, d}) {
      mesh.vertices.Append(V(p.x, p.y, p.z, color));
    }
    for (const uint16 i : {0, 1, 2, 0, 2, 3}) {
      mesh.subMeshes[0].indices.Append(uint16(base + i));
    }
  };
  // There is no back or bottom face: the camera looks down and towards +z, so neither could be
  // seen.
  quad({lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}, {hi.x, hi.y, lo.z}, top);   // top
  quad({lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, lo.y, lo.z}, side);  // front
  quad({lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {lo.x, hi.y, lo.z}, {lo.x, lo.y, lo.z}, side);  // left
  quad({hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {hi.x, lo.y, hi.z}, side);  // right
}

// A little level under a sky: a ground and a few platforms seen from above
// and in front.
TRefPtr<TResScene> BackdropScene() {
  TSceneFile file;
  TSceneFileMaterial& material = file.materials.AppendNew();
  material.name = "plain";
  material.effect = "dialog-panel.fx";
  TSceneFileMesh& mesh = file.meshes.AppendNew();
  mesh.name = "Level";
  mesh.subMeshes.AppendNew().material = 0;
  // The sky: a far wall.
  const uint16 base = 0;
  // Light at the bottom edge and darker at the top, so the sky's colour changes with height. A
  // check on it has to allow a wide tolerance.
  mesh.vertices.Append(V(-400, -50, 300, 0xff9fd0f0u));
  mesh.vertices.Append(V(-400, 300, 300, 0xff3f7fc8u));
  mesh.vertices.Append(V(400, 300, 300, 0xff3f7fc8u));
  mesh.vertices.Append(V(400, -50, 300, 0xff9fd0f0u));
  // The plain indices 0 to 3 are right only while the wall is the first thing put into the mesh;
  // AddBox takes its base from the vertex count instead.
  for (const uint16 i : {0, 1, 2, 0, 2, 3}) {
    mesh.subMeshes[0].indices.Append(uint16(base + i));
  }
  AddBox(mesh, {-300, -10, -100}, {300, 0, 300}, 0xff6fb04au, 0xff4c7d33u);
  AddBox(mesh, {-60, 0, 20}, {0, 16, 60}, 0xffe7d7a8u, 0xffb59e6cu);
  AddBox(mesh, {20, 0, 40}, {90, 30, 90}, 0xffe7d7a8u, 0xffb59e6cu);
  AddBox(mesh, {-140, 0, 60}, {-90, 8, 110}, 0xffe7d7a8u, 0xffb59e6cu);
  AddBox(mesh, {-30, 0, -40}, {-20, 10, -30}, 0xfff0c020u, 0xffc09010u);
  // Comes after the last AddBox so that the bounds take in every vertex.
  mesh.ComputeBounds();
  auto node = [&file](const char* name, int32 parent, int32 meshIndex, const TVec3& p) {
    TSceneFileNode& n = file.nodes.AppendNew();
    n.name = name;
    n.parent = parent;
    n.mesh = meshIndex;
    n.tracks.positionKeys.Append({0, p});
  };
  // The order of these calls fixes the node numbers: ROOT 0, Level 1, Eye 2, Target 3. The parents
  // given here and the camera's node 2 and target 3 refer to them, so a node inserted earlier
  // would shift them all. A parent or mesh of -1 means none.
  node("ROOT", -1, -1, {0, 0, 0});
  node("Level", 0, 0, {0, 0, 0});
  node("Eye", 0, -1, {0, 90, -160});
  node("Target", 0, -1, {0, 0, 40});
  TSceneFileCamera& camera = file.cameras.AppendNew();
  camera.name = "Camera";
  camera.node = 2;
  camera.target = 3;
  camera.nearPlane = 1.0f;
  camera.farPlane = 2000.0f;
  camera.fovKeys.Append({0, float(std::numbers::pi / 2.0)});
  TArray<uint8> bytes;
  file.WriteBytes(bytes);
  TRefPtr<TResScene> scene(new TResScene());
  // The loader is given the bytes after the first four, with the size cut to match. EXPECT is used
  // because ASSERT can't appear in a function that returns a value.
  EXPECT_TRUE(scene->LoadFromMemory(bytes.Data() + 4, bytes.Count() - 4, "backdrop.sce"));
  return scene;
}

class ScreensDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDataFolder(TString((fs::path(ZEPHRANE_BUILD_DIR) / "bin/Data/").string().c_str()));
    ASSERT_TRUE(TRenderer::Instance().Init(false, kWidth, kHeight)) << "no OpenGL 3.3 device";
    TSoundManager::Instance().Init(nullptr, true);
    scene = BackdropScene();
    backdrop.Instantiate(scene.Get(), "ROOT");
    // The backdrop doesn't move, so this one update serves every frame a test draws.
    backdrop.Update(g_identityMatrix);
    g_assertFailed = 0;
  }
  // The instance is cleared before the scene it was made from is released. The resource manager is
  // flushed while the device is still open and again after it has closed, so that nothing cached
  // for this device is handed to the next test, which opens another.
  void TearDown() override {
    backdrop.Clear();
    scene.Release();
    TResManager::Instance().Flush();
    TSoundManager::Instance().Close();
    TRenderer::Instance().Shutdown();
    TResManager::Instance().Flush();
    SetDataFolder("");
  }

  // The backdrop is drawn first, on a cleared back buffer, so whatever a test renders next lies
  // over it. A failed ASSERT here leaves only this function, not the test that called it.
  void BeginFrame() {
    TRenderer& renderer = TRenderer::Instance();
    ASSERT_TRUE(renderer.BeginScene());
    renderer.SetRenderTarget(nullptr);
    renderer.Clear(TColor(0.0f, 0.0f, 0.0f, 1.0f));
    renderer.ClearDepth();
    renderer.SetCamera(backdrop.GetCamera());
    backdrop.Render();
  }
  TArray<uint32> EndFrame(const char* pictureName) {
    TRenderer::Instance().EndScene();
    TArray<uint32> pixels;
    EXPECT_TRUE(TRenderer::Instance().ReadBackBuffer(pixels));
    std::string error;
    const std::string path = (fs::path(ZEPHRANE_BUILD_DIR) / pictureName).string();
    EXPECT_TRUE(platform::WritePngFile(path.c_str(), platform::TGpuFormat::ARGB8, kWidth, kHeight, pixels.Data(),
                                       &error))
        << error;
    return pixels;
  }
  // Rows are stored from the top, 800 pixels each: (20, 425) is element 340020. The alpha byte is
  // dropped, so colours compare as plain RGB. Nothing checks the range; x must be 0 to 799 and y 0
  // to 599.
  static uint32 At(const TArray<uint32>& pixels, int32 x, int32 y) { return pixels[y * kWidth + x] & 0xffffffu; }
  // Pixels of the rectangle (top-down rows) within tolerance of a colour.
  static int32 CountNear(const TArray<uint32>& pixels, int32 x0, int32 y0, int32 x1, int32 y1, uint32 rgb,
                         int32 tolerance) {
    int32 count = 0;
    for (int32 y = y0; y < y1; ++y) {
      for (int32 x = x0; x < x1; ++x) {
        const uint32 p = At(pixels, x, y);
        bool near = true;
        // Each channel must be within the tolerance by itself. With 0x2f5d46 and a tolerance of 6,
        // red 0x2f is 47, so 41 to 53 passes.
        for (const int32 shift : {0, 8, 16}) {
          const int32 d = int32((p >> shift) & 0xff) - int32((rgb >> shift) & 0xff);
          near = near && d <= tolerance && d >= -tolerance;
        }
        count += near ? 1 : 0;
      }
    }
    return count;
  }
  // From Opening to Idle with the first page whole, as a click does.
  static void OpenWhole(TDialogBox& box) {
    TInputSystem& input = TInputSystem::Instance();
    // The input system is shared and outlives each box, so both values are set: nothing in the
    // last frame and full now, which is a press that starts in this update.
    input.previousActions[TDialogBox::kAcceptAction] = 0.0f;
    input.actions[TDialogBox::kAcceptAction] = 1.0f;
    box.Update(0.016f);
    // Let go before the next updates, so the one press isn't still held while the box goes on to
    // Idle.
    input.actions[TDialogBox::kAcceptAction] = 0.0f;
    box.Update(0.016f);
    box.Update(0.016f);
    ASSERT_EQ(box.CurrentState(), &box.stateIdle);
  }
  // Screen rows run top-down; the interface space has y up.
  static int32 Row(int32 uiY) { return kHeight - uiY; }

  TRefPtr<TResScene> scene;
  TSceneInstance backdrop;
};

TEST_F(ScreensDrawTest, AMenuTheCursorAndADialogPageOverAScene) {
  TMenu menu;
  menu.Load("COMMANDCENTER", nullptr);
  menu.SetItemEnabled(true, HashName("DESIGNLAB"));
  menu.SetLabelText(HashName("TITLE"), "Hero Sketch");
  menu.SetLabelText(HashName("CONTINUECODE"), "SKETCH1");
  menu.SetLabelText(HashName("DESIGNLAB"), "NEW!");
  menu.Render();  // lays the texts out
  const TMenuItem& scan = menu.items[menu.FindItem(HashName("SCAN"))];
  TMenuPointer pointer;
  // The middle of the laid-out text, so the pointer hits the item wherever the menu data puts it.
  pointer.uiX = (scan.textMinX + scan.textMaxX) / 2;
  pointer.uiY = (scan.textMinY + scan.textMaxY) / 2;
  menu.UpdateWith(pointer);
  ASSERT_EQ(menu.hovered, menu.FindItem(HashName("SCAN")));

  TCursor cursor;
  cursor.Load();
  cursor.Select(0, 1.0f);

  TDialogBox box;
  box.Load();
  box.Update(0.0f);
  box.Show("task-01");
  box.Update(0.0f);
  OpenWhole(box);

  BeginFrame();
  menu.Render();
  box.Render();
  // The cursor at the hovered item, as the main loop draws it last.
  TRenderer::Instance().SetCamera(g_screenCamera);
  // The matrix's fourth row holds the translation, so this moves the cursor's quad to the
  // pointer's position in interface units.
  TMatrix at = g_identityMatrix;
  at.SetRow(3, TVec3{float(pointer.uiX), float(pointer.uiY), 0.0f});
  cursor.quad.Draw(at);
  const TArray<uint32> pixels = EndFrame("screens-dialog-menu.png");

  // The hovered item's letters in its colour, over whatever the scene drew
  // there.
  EXPECT_GT(CountNear(pixels, scan.textMinX, Row(scan.textMaxY), scan.textMaxX, Row(scan.textMinY),
                      scan.colorSelected & 0xffffffu, 40),
            30);
  // An item the pointer isn't on, which must still show its unselected colour.
  const TMenuItem& transmit = menu.items[menu.FindItem(HashName("TRANSMIT"))];
  EXPECT_GT(CountNear(pixels, transmit.textMinX, Row(transmit.textMaxY), transmit.textMaxX, Row(transmit.textMinY),
                      transmit.colorOff & 0xffffffu, 40),
            30);
  // The dialog panel across the bottom, with the speaker's face at its left
  // and white text in the middle.
  EXPECT_GT(CountNear(pixels, 200, 575, 600, 590, 0x0f1529u, 24), 1000);
  EXPECT_GT(CountNear(pixels, 20, 425, 178, 580, 0x2f5d46u, 6), 50);  // Colonel Ziva's backdrop
  EXPECT_GT(CountNear(pixels, 230, 400, 640, 520, 0xffffffu, 40), 150);
  // The scene shows above the panel: sky and ground.
  EXPECT_GT(CountNear(pixels, 300, 90, 500, 110, 0x8bc0eau, 24), 1000);
  // The rectangle holds 2000 pixels, so more than half must be the top colour given to the ground
  // box.
  EXPECT_GT(CountNear(pixels, 400, 340, 500, 360, 0x6fb04au, 16), 1000);
}

TEST_F(ScreensDrawTest, TheOtherMenusAndTheFourSpeakers) {
  struct TMenuCase {
    const char* id;
    const char* picture;
  };
  for (const TMenuCase& c : {TMenuCase{"MAIN", "screens-menu-main.png"},
                             TMenuCase{"DESIGNLAB", "screens-menu-designlab.png"},
                             TMenuCase{"SKETCHPAD", "screens-menu-sketchpad.png"},
                             TMenuCase{"BOSS", "screens-menu-boss.png"}}) {
    SCOPED_TRACE(c.id);
    TMenu menu;
    menu.Load(c.id, nullptr);
    for (int32 i = 0; i < menu.ItemCount(); ++i) {
      menu.items[i].enabled = true;
    }
    for (const char* kind : {"VOVUDERIR", "JETPACK", "TREE"}) {
      menu.SetLabelText(HashName(kind), "NEW!");
    }
    menu.SetLabelText(HashName("TITLE"), "Hero Sketch");
    menu.SetLabelText(HashName("PAGE"), "PAGE 1");
    menu.SetLabelText(HashName("CONTINUECODE"), "QUARK");
    menu.selected = menu.FindItem(HashName("JETPACK"));
    // The enabled flags and the selection were written straight into the fields, so the redraw is
    // asked for by hand.
    menu.redraw = true;
    BeginFrame();
    menu.Render();
    const TArray<uint32> pixels = EndFrame(c.picture);
    // Every enabled text item shows letters in its colour.
    for (int32 i = 0; i < menu.ItemCount(); ++i) {
      const TMenuItem& item = menu.items[i];
      // No pointer is passed to these menus, so only the selected and the unselected colours are
      // expected.
      const uint32 color = (i == menu.selected ? item.colorActive : item.colorOff) & 0xffffffu;
      EXPECT_GT(CountNear(pixels, item.textMinX, Row(item.textMaxY), item.textMaxX, Row(item.textMinY), color, 40),
                10)
          << item.text.CStr();
    }
  }

  // One page of each speaker: "boss-correct" has them in the order 3, 1,
  // 0, 2.
  const uint32 backdrops[4] = {0x2f5d46u, 0x4a4f7au, 0x2d6d8fu, 0x5a1f2bu};
  // The inverse of that order: face 0 is on page 2, face 1 on page 1, face 2 on page 3 and face 3
  // on page 0. The number is also how often NextPage is called from the first page, so face 2
  // takes three calls.
  const int32 pageOf[4] = {2, 1, 3, 0};
  for (int32 face = 0; face < 4; ++face) {
    SCOPED_TRACE(face);
    TDialogBox box;
    box.Load();
    box.Update(0.0f);
    box.Show("boss-correct");
    box.Update(0.0f);
    OpenWhole(box);
    for (int32 k = 0; k < pageOf[face]; ++k) {
      box.NextPage();
    }
    // OpenWhole completes only the first page, so the letters of a page reached through NextPage
    // are revealed here.
    box.Reveal(0, box.GlyphCount());
    box.Update(0.0f);
    // Ties the table to the dialog data: if the pages were reordered, the test would stop here
    // rather than at a colour count.
    ASSERT_EQ(box.face, face);
    BeginFrame();
    box.Render();
    const TArray<uint32> pixels = EndFrame(("screens-dialog-face" + std::to_string(face) + ".png").c_str());
    // Looks for all four backdrop colours in the portrait's rectangle, so a wrong face fails
    // twice: its own colour is missing and another's is present. The tolerance of 6 keeps them
    // apart; faces 0 and 1, for example, differ by 27 in red.
    for (int32 other = 0; other < 4; ++other) {
      const int32 count = CountNear(pixels, 20, 425, 178, 580, backdrops[other], 6);
      if (other == face) {
        EXPECT_GT(count, 50);
      } else {
        EXPECT_LT(count, 10);
      }
    }
  }
}

}  // namespace
