#pragma once
// TCommandCenter: the screen where a drawing becomes a level or a design. In
// the command center (mode 0) the task's page is received as a fax, printed,
// scanned or sketched and transmitted, which starts the level; in the design
// lab (mode 1) a design sheet is printed and scanned or sketched, which
// builds that design's character. The main loop owns one, hands it the task
// (Enter, or SetTaskImage for a task that skips the capture), calls Update
// once a frame and acts on its result (0 stay, 1 back to the main menu, 2
// start the level, whose platforms come from `regionTree`).
//
// The page images kept per mode and the sketch pad's pages lie in the
// "Schematics" folder beside the program, created when first needed.
#include <span>

#include "capture/Outline.h"
#include "capture/Outliner.h"
#include "core/Array.h"
#include "core/RefCount.h"
#include "core/String.h"
#include "core/Types.h"
#include "game/CaptureScene.h"
#include "game/Menu.h"
#include "game/SketchPad.h"
#include "media/SceneInstance.h"
#include "media/Sound.h"
#include "media/Texture.h"
#include "world/PrintPage.h"

class TCaptureProcess;
class TCharacterScene;
class TCursor;
class TDialogBox;
class TModemBox;
class TPrinter;
class TTask;

class TCommandCenter {
 public:
  static constexpr int32 kDataFlowWidth = 512;
  static constexpr int32 kDataFlowHeight = 256;
  static constexpr int32 kCancelAction = 10;
  enum TAction : int32 { kNoAction = -1, kReceive = 0, kScan = 1, kDraw = 2, kTransmit = 3 };
  enum TModeState : int32 { kNothing = 0, kScanned = 1, kSketched = 2 };

  TCommandCenter();
  ~TCommandCenter();
  TCommandCenter(const TCommandCenter&) = delete;
  TCommandCenter& operator=(const TCommandCenter&) = delete;

  void Init(TModemBox* modemBox, TDialogBox* dialogBox, TCaptureProcess* captureProcess,
            TCharacterScene* characterScenes, TPrinter* printer, TCursor* cursor);
  void Enter(TTask* task);
  void SetTaskImage(TTask* task);
  void SetMode(int32 m);
  void SelectDesign(int32 kind);
  int32 GetSelectedKind() const;
  int32 Update(float dt);
  void TakeCapture(int32 kind);
  void ShowResult(int32 kind);
  void DrawMaskOutline(TArray<uint8> mask, int32 width, int32 height);
  TString GetTempPagePath(int32 m) const;
  void DeleteTempSchematics();
  void Render();
  // Before the renderer closes: the screens drop their textures.
  void Shutdown();

  // What a picked menu item (or cancel) does in the current mode: the
  // update's result (0 stay, 1 back, 2 level).
  int32 HandleItem(uint32 id, bool cancelPressed);
  // The name the sketch pad and the remembered page use in a mode: the
  // task's name, or the selected design's name.
  TString DrawingName(int32 m) const;
  // The folder of the page images, created when missing; with its separator.
  TString SchematicsFolder() const;

  int32 mode = 0;
  TTask* task = nullptr;
  TModemBox* modemBox = nullptr;
  TDialogBox* dialogBox = nullptr;
  TCaptureProcess* captureProcess = nullptr;
  TCharacterScene* characterScenes = nullptr;
  int32 pendingAction = kNoAction;
  uint32 hintFlags = 0;
  TSceneInstance backgroundScene;
  TCaptureScene captureScene;
  TSketchPad sketchPad;
  TPrintPage printPage;
  // Starts on a one-pixel blank mask; DrawMaskOutline gives it the page.
  static constexpr uint8 kNoMask[1] = {0};
  TOutliner outliner{std::span<const uint8>(kNoMask, 1), 1, 1};
  TRefPtr<TResTexture> dataFlowTarget;
  int32 modeState[2] = {0, 0};
  int32 pendingResult = 0;
  float newBlinkTime = -1.0f;
  TMenu commandCenterMenu;
  TMenu designLabMenu;
  TSoundChannel printSound;
  TSoundChannel captureSound;
  TSoundChannel transmitSound;
  TOutline regionTree;
  // The dialog shown last (what the player was told).
  TString lastDialog;
  // Where the page files lie: "Schematics" beside the program unless a test
  // points it elsewhere (also the sketch pad's folder).
  TString schematicsFolder;

 private:
  TMenu& ModeMenu() { return mode == 0 ? commandCenterMenu : designLabMenu; }
  void ShowDialog(const char* name);
  void ClearDataFlow();
  void CaptureBlank();
  void FlashAndSound();
  void SaveDatedCopy();
  void UpdateBlink(float dt);
  void DrawOutlineTree(const TOutline& node, int32 width);

  TArray<uint8> m_work;
};
