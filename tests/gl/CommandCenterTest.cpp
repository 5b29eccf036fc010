// The sketch pad and the command center on the real device with the game's
// data: strokes drawn with the mouse through the pad's plane, page files,
// the command center's item handling, and the region tree it keeps after a
// sketch and after a scan. Pictures go under the build folder
// ("commandcenter-*.png") to be looked at.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "capture/CaptureProcess.h"
#include "capture/DesignKind.h"
#include "core/HashName.h"
#include "core/Memory.h"
#include "core/Path.h"
#include "core/Resource.h"
#include "game/CommandCenter.h"
#include "game/SketchPad.h"
#include "media/Input.h"
#include "media/Renderer.h"
#include "media/Sound.h"
#include "platform/CameraHandFed.h"
#include "platform/Image.h"
#include "support/ScratchFolder.h"
#include "tools/pagesim/SyntheticFrame.h"
#include "world/Task.h"

namespace {

namespace fs = std::filesystem;

constexpr int32 kWidth = 800;
constexpr int32 kHeight = 600;
constexpr int32 kSide = TSketchPad::kTargetSize;

void ClearInput() {
  TInputSystem& input = TInputSystem::Instance();
  std::fill(std::begin(input.actions), std::end(input.actions), 0.0f);
  std::fill(std::begin(input.previousActions), std::end(input.previousActions), 0.0f);
}

// A new snapshot with the draw button down (true) or up.
void DrawButton(bool down) {
  TInputSystem& input = TInputSystem::Instance();
  std::copy(std::begin(input.actions), std::end(input.actions), std::begin(input.previousActions));
  input.actions[TSketchPad::kDrawActionA] = down ? 1.0f : 0.0f;
  input.actions[TSketchPad::kCancelAction] = 0.0f;
}

class CommandCenterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDataFolder(TString((fs::path(ZEPHRANE_BUILD_DIR) / "bin/Data/").string().c_str()));
    ASSERT_TRUE(TRenderer::Instance().Init(false, kWidth, kHeight)) << "no OpenGL 3.3 device";
    TSoundManager::Instance().Init(nullptr, true);
    ClearInput();
    g_assertFailed = 0;
  }
  void TearDown() override {
    ClearInput();
    TResManager::Instance().Flush();
    TSoundManager::Instance().Close();
    TRenderer::Instance().Shutdown();
    TResManager::Instance().Flush();
    SetDataFolder("");
  }

  // The mouse over the pad's page point (x, y) in -1..1.
  static TSketchPointer Over(const TSketchPad& pad, float x, float y) {
    TSketchPad& p = const_cast<TSketchPad&>(pad);
    const TSceneSpatial* node = p.scene.FindNode("Sketch");
    const TVec3 world = Vec3TransformCoord({x * 0.5f, y * 0.5f, 0.0f}, node->worldMatrix);
    const TVec3 clip = p.scene.GetCamera().Project(world);
    TSketchPointer pointer;
    pointer.u = (clip.x + 1.0f) * 0.5f;
    pointer.v = (1.0f - clip.y) * 0.5f;
    pointer.uiX = int32(pointer.u * 800.0f);
    pointer.uiY = int32((1.0f - pointer.v) * 600.0f);
    return pointer;
  }

  // One pad frame with the mouse at (x, y) and the button as given.
  static int32 PadFrame(TSketchPad& pad, float x, float y, bool down, uint32 picked = TMenu::kNone) {
    DrawButton(down);
    EXPECT_TRUE(TRenderer::Instance().BeginScene());
    const int32 result = pad.UpdateWith(Over(pad, x, y), picked);
    TRenderer::Instance().EndScene();
    return result;
  }

  // The page target read back: 1024 x 1024 ARGB words.
  static std::vector<uint32> PagePixels(const TSketchPad& pad) {
    std::vector<uint32> pixels(size_t(kSide) * kSide);
    TTexture* texture = pad.pageTarget->GetTexture();
    EXPECT_TRUE(TRenderer::Instance().GetGpu()->ReadTexture(texture->GetHandle(), pixels.data(),
                                                            uint32(pixels.size() * 4)));
    return pixels;
  }
  // Ink at the page point (x, y) in -1..1 (either row order: the strokes
  // tested lie symmetric or on the middle row).
  static bool InkAt(const std::vector<uint32>& pixels, float x, float y) {
    const int32 column = std::clamp(int32((x + 1.0f) * 0.5f * kSide), 0, kSide - 1);
    const int32 rowUp = std::clamp(int32((1.0f - y) * 0.5f * kSide), 0, kSide - 1);
    const int32 rowDown = std::clamp(int32((y + 1.0f) * 0.5f * kSide), 0, kSide - 1);
    auto dark = [&](int32 row) { return (pixels[size_t(row) * kSide + column] & 0xff) < 128; };
    return dark(rowUp) || dark(rowDown);
  }

  static void SavePicture(const std::vector<uint32>& pixels, const char* name) {
    std::string error;
    const std::string path = (fs::path(ZEPHRANE_BUILD_DIR) / name).string();
    EXPECT_TRUE(platform::WritePngFile(path.c_str(), platform::TGpuFormat::ARGB8, kSide, kSide, pixels.data(), &error))
        << error;
  }

  static void SaveScreen(const char* name) {
    TArray<uint32> pixels;
    EXPECT_TRUE(TRenderer::Instance().ReadBackBuffer(pixels));
    std::string error;
    const std::string path = (fs::path(ZEPHRANE_BUILD_DIR) / name).string();
    EXPECT_TRUE(
        platform::WritePngFile(path.c_str(), platform::TGpuFormat::ARGB8, kWidth, kHeight, pixels.Data(), &error))
        << error;
  }

  // A pad with its pages in the scratch folder, opened for the name.
  void LoadAndOpen(TSketchPad& pad, const char* name) {
    pad.folder = TString((folder.Path("Schematics") + "/").c_str());
    pad.Load(nullptr, nullptr);
    ASSERT_TRUE(TRenderer::Instance().BeginScene());
    pad.Open(name, TRefPtr<TResTexture>());
    TRenderer::Instance().EndScene();
  }

  testfiles::ScratchFolder folder;
};

TEST_F(CommandCenterTest, SketchPadStrokesStartWhereTheButtonWentDownInPageUnits) {
  TSketchPad pad;
  pad.folder = TString((folder.Path("Schematics") + "/").c_str());
  pad.Load(nullptr, nullptr);
  ASSERT_NE(pad.scene.FindNode("Sketch"), nullptr);
  ASSERT_TRUE(TRenderer::Instance().BeginScene());
  pad.Open("Task: one/../x", TRefPtr<TResTexture>());
  TRenderer::Instance().EndScene();
  EXPECT_EQ(pad.page, 0);

  // The thick pen: 30 page units, 30 / 1200 of the page's height each side.
  PadFrame(pad, 0, 0, false, HashName("PENSIZE2"));
  EXPECT_EQ(pad.tool, 0);
  EXPECT_FLOAT_EQ(pad.radius, 30.0f);
  PadFrame(pad, -0.5f, 0.0f, false);
  for (int32 i = 0; i <= 10; ++i) {
    PadFrame(pad, -0.5f + 0.1f * float(i), 0.0f, true);
  }
  // The mouse jumps with the button up, then goes down far away: no band
  // joins the two strokes.
  PadFrame(pad, 0.5f, 0.0f, false);
  PadFrame(pad, 0.5f, 0.6f, true);
  PadFrame(pad, 0.5f, 0.8f, true);
  PadFrame(pad, 0.5f, 0.8f, false);

  std::vector<uint32> pixels = PagePixels(pad);
  SavePicture(pixels, "commandcenter-sketch-strokes.png");
  EXPECT_TRUE(InkAt(pixels, 0.0f, 0.0f));
  EXPECT_TRUE(InkAt(pixels, -0.45f, 0.0f));
  EXPECT_TRUE(InkAt(pixels, 0.0f, 0.015f));   // 0.015 < 30 / 1200 = 0.025 of the half page
  EXPECT_FALSE(InkAt(pixels, 0.0f, 0.08f));   // beyond the pen's radius
  EXPECT_TRUE(InkAt(pixels, 0.5f, 0.7f));
  EXPECT_FALSE(InkAt(pixels, 0.5f, 0.3f));    // between the two strokes
  EXPECT_FALSE(InkAt(pixels, -0.8f, 0.0f));   // before the first stroke began
  // The page stays opaque: pen dots with soft alpha edges would leave
  // see-through rings at every joint of the stroke in the page files.
  EXPECT_EQ(std::count_if(pixels.begin(), pixels.end(), [](uint32 p) { return (p >> 24) != 0xffu; }), 0);

  // The largest eraser, 50 units, across the middle of the first stroke.
  PadFrame(pad, 0, 0, false, HashName("ERASERSIZE2"));
  EXPECT_EQ(pad.tool, 1);
  EXPECT_FLOAT_EQ(pad.radius, 50.0f);
  PadFrame(pad, 0.0f, 0.3f, false);
  PadFrame(pad, 0.0f, 0.3f, true);
  PadFrame(pad, 0.0f, -0.3f, true);
  PadFrame(pad, 0.0f, -0.3f, false);
  pixels = PagePixels(pad);
  EXPECT_FALSE(InkAt(pixels, 0.0f, 0.0f));
  EXPECT_FALSE(InkAt(pixels, 0.03f, 0.0f));   // 0.03 < 50 / 1000 = 0.05 of the half page
  EXPECT_TRUE(InkAt(pixels, 0.15f, 0.0f));
  SavePicture(pixels, "commandcenter-sketch-erased.png");

  // DONE saves the page under a safe name in the pad's own folder.
  EXPECT_EQ(PadFrame(pad, 0, 0, false, HashName("DONE")), 1);
  EXPECT_FALSE(pad.open);
  const TString path = pad.GetPagePath("Task: one/../x", 0);
  EXPECT_TRUE(FileExists(path)) << path.CStr();
  EXPECT_EQ(GetDirectoryPart(path), pad.folder);
  EXPECT_EQ(pad.GetRememberedPagePath("Task: one/../x"), path);
  EXPECT_EQ(pad.ParsePageNumber(path), 0);
  EXPECT_EQ(pad.ParsePageNumber(pad.folder + "Task%3A%20one%2F%2E%2E%2Fx-12.png"), 11);
  EXPECT_EQ(pad.ParsePageNumber(pad.folder + "Other-3.png"), -1);
  EXPECT_EQ(pad.ParsePageNumber(pad.folder + "Task%3A%20one%2F%2E%2E%2Fx-3x.png"), -1);
}

// Names that once shared their page files ("_" for every other character)
// and names that tried to leave the folder each get pages of their own.
TEST_F(CommandCenterTest, SketchPadNamesHaveDistinctPageFilesInTheFolder) {
  TSketchPad pad;
  pad.folder = TString((folder.Path("Schematics") + "/").c_str());
  const char* const names[] = {"Task 1", "Task_1", "Task-1", "Task1", "Caf\xc3\xa9", "Caf\xc3\xa8",
                               "Caf__",  "../Task 1", "..", "a/b", "a\\b", "Vovuderir"};
  std::vector<std::string> paths;
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const TString path = pad.GetPagePath(name, 0);
    EXPECT_EQ(GetDirectoryPart(path), pad.folder);
    EXPECT_EQ(std::count(paths.begin(), paths.end(), std::string(path.CStr())), 0);
    paths.push_back(path.CStr());
    // Page numbers read back only for the name's own files.
    pad.name = name;
    EXPECT_EQ(pad.ParsePageNumber(pad.GetPagePath(name, 6)), 6);
    for (const char* other : names) {
      if (std::string(other) != name) {
        EXPECT_EQ(pad.ParsePageNumber(pad.GetPagePath(other, 6)), -1) << other;
      }
    }
  }
}

// Pages written before the names became one to one ("Fairy_Guard-1.png" for
// "Fairy Guard") are still the name's pages; new saves take the new name and
// the earlier file stays as it was.
TEST_F(CommandCenterTest, SketchPadFindsPagesUnderTheEarlierNames) {
  TSketchPad pad;
  LoadAndOpen(pad, "Fairy Guard");
  PadFrame(pad, -0.5f, -0.5f, true);
  PadFrame(pad, -0.5f, -0.5f, false, HashName("DONE"));
  // Made an earlier page by its earlier name.
  fs::rename(NativePath(pad.GetPagePath("Fairy Guard", 0)).CStr(), folder.Path("Schematics/Fairy_Guard-1.png"));
  ASSERT_EQ(folder.List("Schematics"), std::vector<std::string>{"Fairy_Guard-1.png"});

  TSketchPad later;
  later.folder = pad.folder;
  later.Load(nullptr, nullptr);
  later.name = "Fairy Guard";
  EXPECT_TRUE(later.PageExists("Fairy Guard", 0));
  EXPECT_EQ(later.FirstFreePage(), 1);
  EXPECT_EQ(later.OldestPage(), 0);
  EXPECT_EQ(later.ParsePageNumber(folder.Path("Schematics/Fairy_Guard-1.png").c_str()), 0);
  ASSERT_TRUE(TRenderer::Instance().BeginScene());
  later.Open("Fairy Guard", TRefPtr<TResTexture>());
  TRenderer::Instance().EndScene();
  EXPECT_EQ(later.page, 1);  // the first free page, after the earlier one
  PadFrame(later, 0, 0, false, HashName("PREVPAGE"));
  EXPECT_EQ(later.page, 0);
  EXPECT_TRUE(InkAt(PagePixels(later), -0.5f, -0.5f));
  PadFrame(later, 0.5f, 0.5f, true);
  PadFrame(later, 0.5f, 0.5f, false, HashName("DONE"));
  EXPECT_EQ(folder.List("Schematics"), (std::vector<std::string>{"Fairy%20Guard-1.png", "Fairy_Guard-1.png"}));
  EXPECT_EQ(later.GetRememberedPagePath("Fairy Guard"), later.GetPagePath("Fairy Guard", 0));
}

// A page that cannot be written (a folder stands where its file must go)
// stays in memory while the player turns pages, says so, and reaches its
// file with the next save once that is possible.
TEST_F(CommandCenterTest, SketchPadKeepsAnUnsavedPageAndSavesItLater) {
  TSketchPad pad;
  LoadAndOpen(pad, "Pages");
  const fs::path blocker = NativePath(pad.GetPagePath("Pages", 0)).CStr();
  fs::create_directory(blocker);
  // Leftovers of saves cut short go with the next save.
  folder.Write("Schematics/Pages-7.png.tmp-Ab12Cd", "killed");
  folder.Write("Schematics/Pages-8.png.tmp", "killed before");
  const int32 pageLabel = [&] {
    for (int32 i = 0; i < pad.menu.labelCount; ++i) {
      if (pad.menu.labels[i].id == HashName("PAGE")) {
        return i;
      }
    }
    return -1;
  }();
  ASSERT_GE(pageLabel, 0);

  PadFrame(pad, -0.5f, -0.5f, true);
  PadFrame(pad, -0.5f, -0.5f, false, HashName("NEXTPAGE"));
  EXPECT_TRUE(pad.IsPageHeld("Pages", 0));
  EXPECT_EQ(pad.page, 1);  // held pages count as written: the pad may go on
  EXPECT_FALSE(InkAt(PagePixels(pad), -0.5f, -0.5f));
  PadFrame(pad, 0.5f, 0.5f, true);
  PadFrame(pad, 0.5f, 0.5f, false, HashName("PREVPAGE"));
  EXPECT_EQ(pad.page, 0);
  EXPECT_TRUE(InkAt(PagePixels(pad), -0.5f, -0.5f));
  EXPECT_STREQ(pad.menu.labels[pageLabel].text.CStr(), "PAGE 1 - NOT SAVED");
  const std::vector<std::string> files = folder.List("Schematics");
  EXPECT_EQ(files, (std::vector<std::string>{"Pages-1.png", "Pages-2.png"}));

  // Still blocked: DONE keeps it held; the next open of the name shows it.
  EXPECT_EQ(PadFrame(pad, 0, 0, false, HashName("DONE")), 1);
  EXPECT_TRUE(pad.IsPageHeld("Pages", 0));
  ASSERT_TRUE(TRenderer::Instance().BeginScene());
  pad.Open("Other", TRefPtr<TResTexture>());
  TRenderer::Instance().EndScene();
  PadFrame(pad, 0, 0, false, HashName("DONE"));
  ASSERT_TRUE(TRenderer::Instance().BeginScene());
  pad.Open("Pages", TRefPtr<TResTexture>());
  TRenderer::Instance().EndScene();
  EXPECT_EQ(pad.page, 0);
  EXPECT_TRUE(InkAt(PagePixels(pad), -0.5f, -0.5f));

  // Once the file can be written, the next save puts it there.
  fs::remove(blocker);
  PadFrame(pad, 0, 0, false, HashName("DONE"));
  EXPECT_FALSE(pad.IsPageHeld("Pages", 0));
  EXPECT_TRUE(fs::is_regular_file(blocker));
  EXPECT_STREQ(pad.menu.labels[pageLabel].text.CStr(), "PAGE 1");
  ASSERT_TRUE(TRenderer::Instance().BeginScene());
  pad.LoadPage();
  TRenderer::Instance().EndScene();
  EXPECT_TRUE(InkAt(PagePixels(pad), -0.5f, -0.5f));
  EXPECT_FALSE(pad.dirty);
}

TEST_F(CommandCenterTest, SketchPadPagesAreNumberedFoundAgainAndCleared) {
  TSketchPad pad;
  pad.folder = TString((folder.Path("Schematics") + "/").c_str());
  pad.Load(nullptr, nullptr);
  auto open = [&pad] {
    EXPECT_TRUE(TRenderer::Instance().BeginScene());
    pad.Open("Pages", TRefPtr<TResTexture>());
    TRenderer::Instance().EndScene();
  };
  open();
  const int32 next = pad.menu.FindItem(HashName("NEXTPAGE"));
  const int32 prev = pad.menu.FindItem(HashName("PREVPAGE"));
  ASSERT_GE(next, 0);
  ASSERT_GE(prev, 0);
  EXPECT_FALSE(pad.menu.items[prev].enabled);
  EXPECT_FALSE(pad.menu.items[next].enabled);
  // NEXTPAGE on a never-saved blank page does nothing.
  PadFrame(pad, 0, 0, false, HashName("NEXTPAGE"));
  EXPECT_EQ(pad.page, 0);

  // Page 1: a dot; then page 2: another.
  PadFrame(pad, -0.5f, -0.5f, true);
  PadFrame(pad, -0.5f, -0.5f, false, HashName("NEXTPAGE"));
  EXPECT_EQ(pad.page, 1);
  EXPECT_TRUE(FileExists(pad.GetPagePath("Pages", 0)));
  EXPECT_TRUE(pad.menu.items[prev].enabled);
  EXPECT_FALSE(InkAt(PagePixels(pad), -0.5f, -0.5f));
  PadFrame(pad, 0.5f, 0.5f, true);
  PadFrame(pad, 0.5f, 0.5f, false, HashName("PREVPAGE"));
  EXPECT_EQ(pad.page, 0);
  EXPECT_TRUE(InkAt(PagePixels(pad), -0.5f, -0.5f));
  EXPECT_TRUE(FileExists(pad.GetPagePath("Pages", 1)));
  EXPECT_TRUE(pad.menu.items[next].enabled);
  PadFrame(pad, 0, 0, false, HashName("NEXTPAGE"));
  EXPECT_TRUE(InkAt(PagePixels(pad), 0.5f, 0.5f));

  // Cancel finishes like DONE and remembers page 2 for the name.
  TInputSystem::Instance().actions[TSketchPad::kCancelAction] = 1.0f;
  TInputSystem::Instance().previousActions[TSketchPad::kCancelAction] = 0.0f;
  EXPECT_TRUE(TRenderer::Instance().BeginScene());
  EXPECT_EQ(pad.UpdateWith(Over(pad, 0, 0), TMenu::kNone), 1);
  TRenderer::Instance().EndScene();
  ClearInput();
  open();
  EXPECT_EQ(pad.page, 1);
  EXPECT_TRUE(InkAt(PagePixels(pad), 0.5f, 0.5f));
  PadFrame(pad, 0, 0, false, HashName("CLEAR"));
  EXPECT_FALSE(InkAt(PagePixels(pad), 0.5f, 0.5f));
  EXPECT_TRUE(pad.dirty);
  PadFrame(pad, 0, 0, false, HashName("DONE"));
  // A new name starts on its first free page; the remembered one is gone
  // once the list is emptied.
  pad.rememberedPages.Clear();
  EXPECT_EQ(pad.GetRememberedPagePath("Pages"), TString());
  pad.name = "Pages";
  EXPECT_EQ(pad.FirstFreePage(), 2);

  // A damaged page file loads as blank paper.
  {
    std::FILE* file = std::fopen(NativePath(pad.GetPagePath("Pages", 0)).CStr(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("not a picture", file);
    std::fclose(file);
  }
  pad.page = 0;
  EXPECT_TRUE(TRenderer::Instance().BeginScene());
  pad.LoadPage();
  TRenderer::Instance().EndScene();
  EXPECT_FALSE(InkAt(PagePixels(pad), -0.5f, -0.5f));
}

// The command center with no camera (or a hand-fed one), a task of the game
// and no dialog or fax box: what each item does is read from the state.
class CommandCenterItems : public CommandCenterTest {
 protected:
  void SetUp() override {
    CommandCenterTest::SetUp();
    capture = std::make_unique<TCaptureProcess>();
    center = std::make_unique<TCommandCenter>();
    task.name = "Test task";
    task.continue_ = "ABCDE";
    task.dialog = "task-dialog";
    task.showHintsOnce = true;
    task.cumulativeDesignCount = 2;
    task.cumulativeDesignMask = 0x3;
    task.designMask = 0x2;
  }
  void TearDown() override {
    if (TRenderer::Instance().IsSceneOpen()) {
      TRenderer::Instance().EndScene();
    }
    center.reset();
    capture.reset();
    CommandCenterTest::TearDown();
  }
  void Start(std::unique_ptr<platform::TCameraKit> kit) {
    capture->Start(std::move(kit));
    center->schematicsFolder = TString((folder.Path("Schematics") + "/").c_str());
    ASSERT_TRUE(TRenderer::Instance().BeginScene());
    center->Init(nullptr, nullptr, capture.get(), nullptr, nullptr, nullptr);
    center->Enter(&task);
    TRenderer::Instance().EndScene();
  }
  int32 Update() {
    EXPECT_TRUE(TRenderer::Instance().BeginScene());
    const int32 result = center->Update(0.02f);
    TRenderer::Instance().EndScene();
    return result;
  }

  std::unique_ptr<TCaptureProcess> capture;
  std::unique_ptr<TCommandCenter> center;
  TTask task;
};

TEST_F(CommandCenterItems, ItemHandlingByModeItemAndState) {
  struct TCase {
    int32 mode;
    const char* item;  // null: cancel pressed
    int32 modeState;
    uint32 hints;
    int32 result;
    const char* dialog;
    int32 pendingAction;
    int32 modeAfter;
  };
  const TCase cases[] = {
      {0, "HELP", 0, 0, 0, "capture-screen-help", -1, 0},
      {0, "RECAP", 0, 0, 0, "task-dialog", -1, 0},
      {0, "RECEIVE", 0, 1, 0, "capture-screen-first-print", 0, 0},
      {0, "RECEIVE", 0, 0, 0, "", 0, 0},
      {0, "SCAN", 0, 2, 0, "capture-screen-first-scan", 1, 0},
      {0, "SCAN", 0, 0, 0, "", 1, 0},
      {0, "DRAW", 0, 4, 0, "capture-screen-first-edit", 2, 0},
      {0, "TRANSMIT", 0, 0, 0, "capture-cant-transmit-yet", -1, 0},
      {0, "TRANSMIT", 1, 0, 0, "", 3, 0},
      {0, "TRANSMIT", 2, 0, 0, "", 3, 0},
      {0, "BACK", 0, 0, 1, "", -1, 0},
      {0, "EXIT", 0, 0, 1, "", -1, 0},
      {0, nullptr, 0, 0, 1, "", -1, 0},
      {0, "DESIGNLAB", 0, 0, 0, "", -1, 1},
      {1, "BACK", 0, 0, 0, "", -1, 0},
      {1, nullptr, 0, 0, 0, "", -1, 0},
      {1, "TRANSMIT", 0, 0, 0, "capture-cant-transmit-yet", -1, 1},
      {1, "TRANSMIT", 2, 0, 0, "", 3, 1},
      {1, "PREVIEW", 0, 0, 2, "", -1, 1},
      {1, "HELP", 0, 0, 0, "capture-screen-help", -1, 1},
  };
  Start(nullptr);
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " item " << (c.item ? c.item : "cancel") << " state "
                                      << c.modeState);
    ASSERT_TRUE(TRenderer::Instance().BeginScene());
    center->SetMode(c.mode);
    TRenderer::Instance().EndScene();
    center->modeState[c.mode] = c.modeState;
    center->hintFlags = c.hints;
    center->pendingAction = -1;
    center->lastDialog = "";
    ASSERT_TRUE(TRenderer::Instance().BeginScene());
    const int32 result = center->HandleItem(c.item ? HashName(c.item) : TMenu::kNone, c.item == nullptr);
    TRenderer::Instance().EndScene();
    EXPECT_EQ(result, c.result);
    EXPECT_STREQ(center->lastDialog.CStr(), c.dialog);
    EXPECT_EQ(center->pendingAction, c.pendingAction);
    EXPECT_EQ(center->mode, c.modeAfter);
    EXPECT_EQ(center->hintFlags, 0u);
  }
}

TEST_F(CommandCenterItems, PendingActionsAndTheDesignLab) {
  Start(nullptr);
  // The design lab is there once a task so far has named a design; the lab
  // selects the first available kind.
  const TMenu& menu = center->commandCenterMenu;
  EXPECT_TRUE(menu.items[menu.FindItem(HashName("DESIGNLAB"))].enabled);
  ASSERT_TRUE(TRenderer::Instance().BeginScene());
  center->SetMode(1);
  TRenderer::Instance().EndScene();
  EXPECT_EQ(center->GetSelectedKind(), 0);
  const TMenu& lab = center->designLabMenu;
  EXPECT_TRUE(lab.items[lab.FindItem(g_designKinds[1].id)].enabled);
  EXPECT_FALSE(lab.items[lab.FindItem(g_designKinds[2].id)].enabled);
  ASSERT_TRUE(TRenderer::Instance().BeginScene());
  center->HandleItem(g_designKinds[1].id, false);
  TRenderer::Instance().EndScene();
  EXPECT_EQ(center->GetSelectedKind(), 1);

  // Scanning without a camera says so and captures nothing.
  center->pendingAction = TCommandCenter::kScan;
  EXPECT_EQ(Update(), 0);
  EXPECT_STREQ(center->lastDialog.CStr(), "capture-no-camera");
  EXPECT_EQ(center->pendingResult, 0);

  // With no design at all, DRAW in the lab opens nothing.
  task.cumulativeDesignMask = 0;
  task.cumulativeDesignCount = 0;
  ASSERT_TRUE(TRenderer::Instance().BeginScene());
  center->Enter(&task);
  center->SetMode(1);
  TRenderer::Instance().EndScene();
  EXPECT_EQ(center->GetSelectedKind(), -1);
  center->pendingAction = TCommandCenter::kDraw;
  EXPECT_EQ(Update(), 0);
  EXPECT_FALSE(center->sketchPad.open);
  ASSERT_TRUE(TRenderer::Instance().BeginScene());
  center->SetMode(0);
  TRenderer::Instance().EndScene();
  EXPECT_FALSE(menu.items[menu.FindItem(HashName("DESIGNLAB"))].enabled);

  // A picked TRANSMIT runs at the next update.
  center->pendingAction = TCommandCenter::kTransmit;
  EXPECT_EQ(Update(), 2);
}

TEST_F(CommandCenterItems, RegionTreeStoredAfterASketch) {
  task.showHintsOnce = false;
  Start(nullptr);
  center->pendingAction = TCommandCenter::kDraw;
  EXPECT_EQ(Update(), 0);
  ASSERT_TRUE(center->sketchPad.open);
  TSketchPad& pad = center->sketchPad;
  // A closed loop, drawn as a square with the medium pen, and a loose line.
  PadFrame(pad, 0, 0, false, HashName("PENSIZE1"));
  const float corners[5][2] = {{-0.4f, -0.4f}, {-0.4f, 0.4f}, {0.4f, 0.4f}, {0.4f, -0.4f}, {-0.4f, -0.4f}};
  PadFrame(pad, corners[0][0], corners[0][1], false);
  for (int32 side = 0; side < 4; ++side) {
    for (int32 i = 0; i <= 8; ++i) {
      const float t = float(i) / 8.0f;
      PadFrame(pad, corners[side][0] + (corners[side + 1][0] - corners[side][0]) * t,
               corners[side][1] + (corners[side + 1][1] - corners[side][1]) * t, true);
    }
  }
  PadFrame(pad, 0, 0, false);
  ASSERT_TRUE(TRenderer::Instance().BeginScene());
  EXPECT_EQ(pad.UpdateWith(Over(pad, 0, 0), HashName("DONE")), 1);
  center->TakeCapture(2);
  TRenderer::Instance().EndScene();
  EXPECT_EQ(center->pendingResult, 2);
  EXPECT_EQ(Update(), 0);
  EXPECT_EQ(center->modeState[0], 2);
  EXPECT_GE(center->regionTree.children.Count(), 1);
  // The page survives a visit to the design lab and back.
  ASSERT_TRUE(TRenderer::Instance().BeginScene());
  center->SetMode(1);
  center->SetMode(0);
  TRenderer::Instance().EndScene();
  EXPECT_GE(center->regionTree.children.Count(), 1);
  // The flash fades in half a second.
  for (int32 i = 0; i < 30; ++i) {
    Update();
  }
  center->HandleItem(HashName("TRANSMIT"), false);
  EXPECT_EQ(center->pendingAction, 3);

  ASSERT_TRUE(TRenderer::Instance().BeginScene());
  TRenderer::Instance().SetRenderTarget(nullptr);
  TRenderer::Instance().Clear(TColor(0, 0, 0, 1));
  center->Render();
  TRenderer::Instance().EndScene();
  SaveScreen("commandcenter-screen.png");

  // With the page file gone, coming back from the lab gives blank paper,
  // never the page the capture process held last (here the lab holds the
  // pad's loop again).
  const TString path = pad.GetRememberedPagePath(center->DrawingName(0));
  ASSERT_TRUE(FileExists(path)) << path.CStr();
  DeleteFileForce(path);
  ASSERT_TRUE(TRenderer::Instance().BeginScene());
  center->SetMode(1);
  capture->CaptureFromTexture(pad.pageTarget);
  center->SetMode(0);
  TRenderer::Instance().EndScene();
  EXPECT_EQ(center->regionTree.children.Count(), 0);
}

TEST_F(CommandCenterItems, RegionTreeStoredAfterAScan) {
  task.showHintsOnce = false;
  auto owned = std::make_unique<platform::THandFedCameraKit>();
  platform::THandFedCameraKit* kit = owned.get();
  Start(std::move(owned));
  ASSERT_TRUE(capture->camera);
  pagesim::TFrameParams params;
  params.ink.Append({pagesim::TInkShape::kRing, 0.5f, 0.5f, 0.0f, 0.0f, 0.2f, 0.02f});
  pagesim::TSyntheticFrame frame;
  pagesim::RenderFrame(params, frame);
  for (int32 i = 0; i < 5; ++i) {
    ASSERT_TRUE(kit->Deliver(frame.rgb.Data()));
    Update();
  }
  EXPECT_LT(capture->framesWithoutPage, TCaptureProcess::kPageLostFrames);
  center->HandleItem(HashName("SCAN"), false);
  ASSERT_TRUE(kit->Deliver(frame.rgb.Data()));
  EXPECT_EQ(Update(), 0);
  EXPECT_EQ(center->pendingResult, 1);
  EXPECT_TRUE(FileExists(center->GetTempPagePath(0)));
  EXPECT_EQ(Update(), 0);
  EXPECT_EQ(center->modeState[0], 1);
  EXPECT_GE(center->regionTree.children.Count(), 1);
  // Leaving for the main menu deletes the page images.
  center->DeleteTempSchematics();
  EXPECT_FALSE(FileExists(center->GetTempPagePath(0)));
}

}  // namespace

// The capture scene on its own: the design's stand is there only with the
// design, and the camera monitor shows the picture the right way up (the
// camera connection hands its rows over bottom first).
TEST_F(CommandCenterTest, CaptureSceneStandFollowsTheDesignAndTheMonitorIsUpright) {
  // A 1024 x 512 camera texture whose picture (640 x 480 at its start) is
  // red in the first 240 rows, the picture's lower half, and green above.
  std::vector<uint32> camera(size_t(1024) * 512, 0xff00ff00u);
  std::fill(camera.begin(), camera.begin() + 240 * 1024, 0xffff0000u);
  const std::vector<uint8> black(16, 0);
  TRenderer& renderer = TRenderer::Instance();
  TRefPtr<TResTexture> cameraTexture(
      new TResTexture(renderer.CreateTexture(TEXFMT_A8R8G8B8, TEXKIND_DYNAMIC, 1024, 512, camera.data())));
  TRefPtr<TResTexture> blank(new TResTexture(renderer.CreateTexture(TEXFMT_L8, TEXKIND_DYNAMIC, 4, 4, black.data())));
  TCaptureScene scene;
  scene.Load(nullptr, cameraTexture, blank, blank, blank);
  ASSERT_NE(scene.standNode, nullptr);
  EXPECT_FALSE(scene.standNode->visible);
  scene.previewTarget = 1.0f;
  scene.Update(0.6f);
  scene.Update(0.6f);
  EXPECT_TRUE(scene.standNode->visible);
  scene.previewTarget = 0.0f;
  scene.Update(1.5f);
  EXPECT_FALSE(scene.standNode->visible);

  ASSERT_TRUE(renderer.BeginScene());
  renderer.SetRenderTarget(nullptr);
  renderer.Clear(TColor(0, 0, 0, 1));
  renderer.ClearDepth();
  scene.Render();
  renderer.EndScene();
  TArray<uint32> pixels;
  ASSERT_TRUE(renderer.ReadBackBuffer(pixels));
  SaveScreen("commandcenter-capture-scene.png");
  // The monitor's face: x -230..-10, y -20..145 of the scene; a quarter of
  // the way down and a quarter up from its bottom.
  const TCamera& view = scene.scene.GetCamera();
  auto at = [&](float x, float y) {
    const TVec3 clip = view.Project(TVec3{x, y, 6.0f});
    const int32 px = std::clamp(int32((clip.x + 1.0f) * 0.5f * kWidth), 0, kWidth - 1);
    const int32 py = std::clamp(int32((1.0f - clip.y) * 0.5f * kHeight), 0, kHeight - 1);
    return pixels[size_t(py) * kWidth + px];
  };
  const uint32 upper = at(-120.0f, 104.0f);
  const uint32 lower = at(-120.0f, 21.0f);
  auto red = [](uint32 p) { return (p >> 16) & 0xffu; };
  auto green = [](uint32 p) { return (p >> 8) & 0xffu; };
  EXPECT_GT(green(upper), red(upper) + 60) << std::hex << upper;
  EXPECT_GT(red(lower), green(lower) + 60) << std::hex << lower;
}
