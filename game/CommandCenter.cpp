/*
 * Runs the command center and the design lab as one state machine, stepped once a frame.
 * HandleItem turns a menu pick into a pending action, which a later Update carries out once modal
 * dialogs, the fax box and the transmit sound no longer hold it up. A scan or a finished sketch
 * then sets pendingResult, and a further Update turns the captured page into regionTree (mode 0)
 * or a character (mode 1). modeState remembers per mode where its page came from, while both modes
 * share the one page in captureProcess, so SetMode has to reload it on each switch. Init must run
 * before anything else, and Enter resets both modes for a new task.
 */
#include "game/CommandCenter.h"

#include <algorithm>
#include <ctime>
#include <span>

#include "capture/CaptureProcess.h"
#include "capture/CharacterScene.h"
#include "capture/DesignKind.h"
#include "core/HashName.h"
#include "core/Log.h"
#include "core/Path.h"
#include "core/Resource.h"
#include "core/Settings.h"
#include "media/Camera.h"
#include "media/DebugDraw.h"
#include "media/Input.h"
#include "media/Renderer.h"
#include "media/Scene.h"
#include "game/DialogBox.h"
#include "game/ModemBox.h"
#include "platform/Audio.h"
#include "world/Task.h"

namespace {

// These hashes are compared with the ids of the menu items, so each string must match the name
// used in the menu data. DESIGNLAB also serves as the id of the label that blinks "NEW!".
constexpr uint32 kHelp = HashName("HELP");
constexpr uint32 kRecap = HashName("RECAP");
constexpr uint32 kScanItem = HashName("SCAN");
constexpr uint32 kReceiveItem = HashName("RECEIVE");
constexpr uint32 kDrawItem = HashName("DRAW");
constexpr uint32 kTransmitItem = HashName("TRANSMIT");
constexpr uint32 kDesignLab = HashName("DESIGNLAB");
constexpr uint32 kSpin = HashName("SPIN");
constexpr uint32 kPreview = HashName("PREVIEW");
constexpr uint32 kExit = HashName("EXIT");
constexpr uint32 kBack = HashName("BACK");

// Clears the hover state and hides the nodes tied to it, so a menu being entered does not still
// show a highlight from its last visit.
void HideShowNodes(TMenu& menu) {
  menu.hovered = -1;
  for (int32 i = 0; i < menu.itemCount; ++i) {
    if (menu.items[i].showNode != nullptr) {
      menu.items[i].showNode->visible = false;
    }
  }
  menu.Redraw();
}

}  // namespace

TCommandCenter::TCommandCenter() = default;

TCommandCenter::~TCommandCenter() = default;

// Makes sure on each call that the folder exists, and returns the path even when creating it
// failed. A folder set from outside is used as it stands, so it must end with a separator:
// GetTempPagePath appends the file name directly.
TString TCommandCenter::SchematicsFolder() const {
  TString folder = schematicsFolder.IsEmpty() ? GetExeDirectory() + "Schematics/" : schematicsFolder;
  if (!FileExists(folder)) {
    // Without the folder every scan and sketch would be lost without a word.
    CreateDirectories(folder);
    if (!FileExists(folder)) {
      LogPrintf("Command center: cannot create the folder %s; pages are not kept", folder.CStr());
    }
  }
  return folder;
}

// The order matters: the sketch pad takes the print page, the capture scene takes the print page's
// target and the data-flow target, and both menus take the capture scene's instance. Each must be
// set up before it is handed on. The pointers are kept, not owned.
void TCommandCenter::Init(TModemBox* modem, TDialogBox* dialog, TCaptureProcess* capture,
                          TCharacterScene* characters, TPrinter* printer, TCursor* cursor) {
  modemBox = modem;
  dialogBox = dialog;
  captureProcess = capture;
  characterScenes = characters;
  pendingAction = kNoAction;
  hintFlags = 0;
  task = nullptr;
  modeState[0] = modeState[1] = kNothing;
  pendingResult = 0;
  newBlinkTime = -1.0f;

  printPage.Init(characters, printer);
  // An empty setting leaves the pad's own folder untouched.
  if (!schematicsFolder.IsEmpty()) {
    sketchPad.folder = schematicsFolder;
  }
  sketchPad.Load(&printPage, cursor);

  dataFlowTarget = TRenderer::Instance().CreateRenderTarget(kDataFlowWidth, kDataFlowHeight, TEXFMT_A8R8G8B8);
  ClearDataFlow();

  // Without a capture process the scene gets empty textures for the camera picture and the
  // overlay.
  TRefPtr<TResTexture> cameraTexture = capture != nullptr ? capture->GetCameraTexture() : TRefPtr<TResTexture>();
  TRefPtr<TResTexture> overlay = capture != nullptr ? capture->GetOverlayTarget() : TRefPtr<TResTexture>();
  captureScene.Load(characters, cameraTexture, overlay, printPage.target, dataFlowTarget);

  backgroundScene.Instantiate(TResManager::Get<TResScene>("commandCenterBack.sce").Get(), "ROOT");
  backgroundScene.Update(g_identityMatrix);

  commandCenterMenu.Load("COMMANDCENTER", &captureScene.scene);
  designLabMenu.Load("DESIGNLAB", &captureScene.scene);
  // The PREVIEW item starts the level without any capture, so it is enabled, and its hit node
  // visible, only with the demo setting.
  const bool demo = TSettings::Instance().demo;
  for (int32 i = 0; i < designLabMenu.itemCount; ++i) {
    TMenuItem& item = designLabMenu.items[i];
    if (item.id == kPreview) {
      item.enabled = demo;
      if (item.hitNode != nullptr) {
        item.hitNode->visible = demo;
      }
    }
  }
  designLabMenu.Redraw();

  captureSound.SetSound(TResManager::Get<TResSound>("Capture.wav"));
  printSound.SetSound(TResManager::Get<TResSound>("Print.wav"));
  transmitSound.SetSound(TResManager::Get<TResSound>("Transmit.wav"));
}

void TCommandCenter::ClearDataFlow() {
  if (dataFlowTarget) {
    TRenderer::Instance().ClearRenderTarget(dataFlowTarget.Get(), TColor(0.0f, 0.0f, 0.0f, 1.0f));
  }
}

void TCommandCenter::CaptureBlank() {
  if (captureProcess != nullptr) {
    captureProcess->CaptureFromTexture(TResManager::Get<TResTexture>("White.dds"));
  }
}

// Resets both modes for a new task. modeState must be cleared before SetMode(0), which reads it to
// choose the page to load; otherwise the last task's scan or sketch would come back.
void TCommandCenter::Enter(TTask* newTask) {
  task = newTask;
  if (task != nullptr && task->showHintsOnce) {
    // Arms all the first-use hints; HandleItem clears bit 1 for receive, 2 for scan and 4 for draw
    // as each is shown. A task without the flag leaves the bits as they are, so hints not yet
    // shown stay armed.
    hintFlags = 0xffffffffu;
  }
  if (task != nullptr) {
    printPage.SetTask(*task);
    printPage.Render(1);
  }
  regionTree = TOutline();
  ClearDataFlow();
  modeState[0] = modeState[1] = kNothing;
  SetMode(0);
  captureScene.previewTarget = 0.0f;
  // Set after SetMode, which stores GetSelectedKind here, and that may be -1.
  captureScene.designKind = 0;
  commandCenterMenu.SetLabelText(HashName("TITLE"), task != nullptr ? task->name.CStr() : "");
  commandCenterMenu.SetLabelText(HashName("CONTINUECODE"), task != nullptr ? task->continue_.CStr() : "");
}

// Builds regionTree straight from the task's own page, with no change of mode or menu. A task
// without a page gets blank paper and an empty tree, so no regions of an earlier page remain.
void TCommandCenter::SetTaskImage(TTask* newTask) {
  task = newTask;
  if (captureProcess == nullptr) {
    return;
  }
  if (task != nullptr && !task->pageTexture.IsEmpty()) {
    captureProcess->CaptureFromTexture(TResManager::Get<TResTexture>(task->pageTexture));
    DrawMaskOutline(captureProcess->maskBytes, TCaptureProcess::kPageSize, TCaptureProcess::kPageSize);
  } else {
    CaptureBlank();
    regionTree = TOutline();
  }
}

// An empty name means there is no task (mode 0), or no selected design or character array (mode
// 1). The array is indexed by design kind, so it must hold an entry for each kind.
TString TCommandCenter::DrawingName(int32 m) const {
  if (m == 0) {
    return task != nullptr ? task->name : TString();
  }
  const int32 kind = GetSelectedKind();
  if (kind < 0 || characterScenes == nullptr) {
    return TString();
  }
  return characterScenes[kind].name;
}

// Switches mode and restores that mode's page, since the other mode has been using the same
// capture process. The page is loaded first because the outline drawn for mode 0 is made from its
// mask. The sketch pad must be closed.
void TCommandCenter::SetMode(int32 m) {
  if (sketchPad.open) {
    g_assertFailed = 1;
  }
  mode = m;
  newBlinkTime = -1.0f;
  LogPrintf("Command center: %s", m == 0 ? "the command center" : "the design lab");

  // A sketched page is found by its remembered name, a scanned one in the mode's temporary file.
  // With neither, mode 0 falls back to the task's own page, and blank paper is the last resort.
  if (captureProcess != nullptr) {
    if (modeState[m] == kSketched) {
      const TString path = sketchPad.GetRememberedPagePath(DrawingName(m));
      if (!path.IsEmpty() && FileExists(path)) {
        captureProcess->LoadPage(path);
      } else {
        // A failed load must never leave the other mode's page in place.
        LogPrintf("Command center: the sketched page %s is missing; blank paper instead", path.CStr());
        CaptureBlank();
      }
    } else if (modeState[m] == kScanned) {
      const TString path = GetTempPagePath(m);
      if (FileExists(path)) {
        captureProcess->LoadPage(path);
      } else {
        LogPrintf("Command center: the scanned page %s is missing; blank paper instead", path.CStr());
        CaptureBlank();
      }
    } else if (m == 0 && task != nullptr && task->GetPageTexture()) {
      captureProcess->CaptureFromTexture(task->GetPageTexture());
    } else {
      CaptureBlank();
    }
  }

  if (m == 0) {
    if (modeState[0] != kNothing && captureProcess != nullptr) {
      DrawMaskOutline(captureProcess->maskBytes, TCaptureProcess::kPageSize, TCaptureProcess::kPageSize);
    }
    commandCenterMenu.SetItemEnabled(task != nullptr && task->cumulativeDesignCount > 0, kDesignLab);
    captureScene.designKind = GetSelectedKind();
    captureScene.previewTarget = 0.0f;
    if (task != nullptr) {
      printPage.SetTask(*task);
      printPage.Render(1);
    }
    commandCenterMenu.SetLabelText(kDesignLab, "");
    // Bit k of designMask marks kind k as new, while cumulativeDesignMask marks the kinds that can
    // be used at all. Setting newBlinkTime to 0 starts the blinking; a negative value keeps it
    // off.
    if (task != nullptr && (task->designMask & 0x7f) != 0) {
      commandCenterMenu.SetLabelText(kDesignLab, "NEW!");
      newBlinkTime = 0.0f;
    }
    captureScene.SetDrawingShown(modeState[0] != kNothing);
  } else {
    // The design lab makes no level regions, so the tree and its picture are emptied here;
    // returning to mode 0 rebuilds them from the reloaded page.
    regionTree = TOutline();
    ClearDataFlow();
    uint32 firstAvailable = TMenu::kNone;
    for (int32 k = 0; k < kDesignKindCount; ++k) {
      const uint32 id = g_designKinds[k].id;
      const bool available = task != nullptr && (task->cumulativeDesignMask & (1 << k)) != 0;
      for (int32 i = 0; i < designLabMenu.itemCount; ++i) {
        TMenuItem& item = designLabMenu.items[i];
        if (item.id == id) {
          item.enabled = available;
          if (item.hitNode != nullptr) {
            item.hitNode->visible = available;
          }
        }
      }
      if (available && firstAvailable == TMenu::kNone) {
        firstAvailable = id;
      }
      const bool isNew = task != nullptr && (task->designMask & (1 << k)) != 0;
      designLabMenu.SetLabelText(id, isNew ? "NEW!" : "");
      if (isNew) {
        newBlinkTime = 0.0f;
      }
    }
    const int32 selectedKind = GetSelectedKind();
    const bool selectedAvailable =
        selectedKind >= 0 && task != nullptr && (task->cumulativeDesignMask & (1 << selectedKind)) != 0;
    // A selection that is still available is kept; otherwise the first available kind in table
    // order takes over. With cumulativeDesignMask 6 (bits 1 and 2) and kind 0 selected, kind 1 is
    // chosen.
    if (!selectedAvailable && firstAvailable != TMenu::kNone) {
      designLabMenu.selected = designLabMenu.FindItem(firstAvailable);
    }
    const int32 kind = GetSelectedKind();
    if (kind >= 0 && task != nullptr && (task->cumulativeDesignMask & (1 << kind)) != 0) {
      SelectDesign(kind);
    } else {
      // No design to show: nothing is selected and nothing indexes the
      // kind table.
      designLabMenu.selected = -1;
      captureScene.previewTarget = 0.0f;
    }
  }
  HideShowNodes(ModeMenu());
  ShowResult(modeState[m]);
}

// Ignores a kind outside the table, then brings the menu selection, the turning preview and the
// printable sheet into step with the new kind. It does not check that the task offers the kind;
// callers rely on the menu or on SetMode for that.
void TCommandCenter::SelectDesign(int32 kind) {
  if (kind < 0 || kind >= kDesignKindCount) {
    return;
  }
  designLabMenu.selected = designLabMenu.FindItem(g_designKinds[kind].id);
  LogPrintf("Design lab: \"%s\" selected", g_designKinds[kind].displayName);
  captureScene.designKind = kind;
  captureScene.previewTarget = 1.0f;
  printPage.SetDesign(kind);
  printPage.Render(1);
  // After a sketch Update no longer polls the camera, and without a camera there is nothing to
  // poll. No live picture would replace the old page in either case, so blank paper does.
  if (captureProcess != nullptr && (modeState[mode] == kSketched || !captureProcess->camera)) {
    CaptureBlank();
  }
}

// Returns -1 when nothing is selected. Callers must test for a negative value before they index
// the kind table or the character array.
int32 TCommandCenter::GetSelectedKind() const {
  const int32 selected = designLabMenu.selected;
  if (selected < 0 || selected >= designLabMenu.itemCount) {
    return -1;
  }
  return FindDesignKindById(designLabMenu.items[selected].id);
}

void TCommandCenter::ShowDialog(const char* name) {
  lastDialog = name;
  LogPrintf("Showing dialog \"%s\"", name);
  if (dialogBox != nullptr) {
    dialogBox->Show(name);
  }
}

// Updates the boxes first, then does exactly one kind of work per call: a pending action, the open
// sketch pad, the answer of the closed fax box, a pending result, or the normal menu step. The
// order of the branches is their priority.
int32 TCommandCenter::Update(float dt) {
  if (dialogBox != nullptr) {
    // The fax box opens over the dialog box: from RECEIVE on until the fax
    // box has closed, the first-print hint and any dialog open wait below it.
    const bool faxBoxOver = modemBox != nullptr && (modemBox->IsOpenOrOpening() || pendingAction == kReceive);
    dialogBox->Update(dt, faxBoxOver);
  }
  if (modemBox != nullptr) {
    modemBox->Update(dt);
  }
  const bool dialogHolds = dialogBox != nullptr && dialogBox->IsOpen() && dialogBox->modal;
  const bool transmitting = transmitSound.handle != 0 &&
                            platform::AudioChannelActivity(transmitSound.handle) == platform::TAudioActivity::Playing;
  // Everything below waits here, blinking included. This is what keeps a pending action back until
  // its hint has been closed, and the level start until the transmit sound has ended.
  if (dialogHolds || (modemBox != nullptr && modemBox->IsOpen()) || transmitting) {
    return 0;
  }
  int32 result = 0;
  if (pendingAction >= 0) {
    const int32 action = pendingAction;
    // Cleared before the switch, so the action runs once even where a case breaks off early or
    // returns.
    pendingAction = kNoAction;
    switch (action) {
      case kScan:
        TakeCapture(1);
        break;
      case kReceive:
        if (modemBox != nullptr) {
          modemBox->OpenIncoming();
        }
        break;
      case kDraw: {
        const int32 kind = GetSelectedKind();
        if (mode == 1 && kind < 0) {
          break;  // no design selected: nothing to draw on
        }
        TRefPtr<TResTexture> image;
        // An untouched command center starts from the task's page, and a scanned page from its
        // mask. In the other cases the pad gets an empty image and only the name.
        if (mode == 0 && modeState[0] == kNothing && task != nullptr) {
          image = task->GetPageTexture();
        } else if (modeState[mode] == kScanned && captureProcess != nullptr) {
          image = captureProcess->GetMaskTexture();
        }
        sketchPad.Open(DrawingName(mode), image);
        break;
      }
      // Transmit is the only action left for this case; it ends the screen and starts the level.
      default:
        return 2;
    }
  } else if (sketchPad.open) {
    // A return of 1 hands the sketch over. TakeCapture(2) only records the result; the page is
    // read from pageTarget in a later call, through the pendingResult branch.
    if (sketchPad.Update(dt) == 1) {
      TakeCapture(2);
    }
  } else if (modemBox != nullptr && modemBox->closed) {
    // Only a yes prints the page, and the page is then drawn again. Any other choice changes
    // nothing.
    if (modemBox->choice == TModemBox::kYes) {
      printPage.Print();
      printPage.Render(1);
    }
  } else if (pendingResult != 0) {
    // Recorded even without a capture process, so transmitting becomes possible in any case.
    modeState[mode] = pendingResult;
    if (captureProcess != nullptr) {
      if (pendingResult == kScanned) {
        captureProcess->ProcessPage(true);
      } else {
        captureProcess->CaptureFromTexture(sketchPad.pageTarget);
      }
      SaveDatedCopy();
      const char* how = pendingResult == kScanned ? "scanned" : "sketched";
      // The same capture has two uses: in mode 0 its mask becomes regionTree, in mode 1 the
      // selected design's character is built from it. A failed build is only logged, and the mode
      // still counts as scanned or sketched.
      if (mode == 0) {
        DrawMaskOutline(captureProcess->maskBytes, TCaptureProcess::kPageSize, TCaptureProcess::kPageSize);
        LogPrintf("Command center: the %s page holds %i drawn regions", how, regionTree.children.Count());
      } else {
        const int32 kind = GetSelectedKind();
        if (kind >= 0 && characterScenes != nullptr) {
          if (characterScenes[kind].BuildFromCapture(*captureProcess)) {
            LogPrintf("Design lab: \"%s\" built from the %s sheet", characterScenes[kind].name.CStr(), how);
          } else {
            LogPrintf("Design lab: \"%s\" could not be built from the %s sheet", characterScenes[kind].name.CStr(), how);
          }
        }
      }
    }
    pendingResult = 0;
  } else {
    // Once a page is sketched the camera is left alone here, as its picture would take the place
    // of the sketch.
    if (modeState[mode] != kSketched && captureProcess != nullptr) {
      captureProcess->UpdateFromCamera();
    }
    captureScene.SetDrawingShown(modeState[mode] != kNothing);
    captureScene.Update(dt);
    const uint32 picked = ModeMenu().Update();
    result = HandleItem(picked, TInputSystem::Instance().ActionPressed(kCancelAction));
    // Leaves before ProcessPage below, so the mask that PREVIEW has just filled is not worked on
    // again. A result of 1 still runs through to the end.
    if (result == 2) {
      return 2;
    }
    if (modeState[mode] != kSketched && pendingResult == 0 && captureProcess != nullptr) {
      captureProcess->ProcessPage(false);
    }
  }
  UpdateBlink(dt);
  return result;
}

// Slow work is not done here but left in pendingAction for a later Update. Cancel counts only when
// none of the items tested before it was picked.
int32 TCommandCenter::HandleItem(uint32 id, bool cancelPressed) {
  if (id == kHelp) {
    ShowDialog("capture-screen-help");
  } else if (id == kRecap) {
    if (task != nullptr && !task->dialog.IsEmpty()) {
      ShowDialog(task->dialog.CStr());
    }
  } else if (id == kScanItem) {
    // The hint shows once, because its bit is cleared right away. The scan is queued in the same
    // call and runs after the dialog has closed.
    if ((hintFlags & 2u) != 0) {
      ShowDialog("capture-screen-first-scan");
      hintFlags &= ~2u;
    }
    pendingAction = kScan;
  } else if (id == kReceiveItem) {
    printSound.Play(1.0f);
    if ((hintFlags & 1u) != 0) {
      ShowDialog("capture-screen-first-print");
      hintFlags &= ~1u;
    }
    pendingAction = kReceive;
  } else if (id == kDrawItem) {
    if ((hintFlags & 4u) != 0) {
      ShowDialog("capture-screen-first-edit");
      hintFlags &= ~4u;
    }
    pendingAction = kDraw;
  } else if (id == kTransmitItem) {
    if (modeState[mode] != kNothing) {
      transmitSound.Play(1.0f);
      pendingAction = kTransmit;
    } else {
      ShowDialog("capture-cant-transmit-yet");
    }
  } else if (id == kDesignLab) {
    SetMode(1);
  } else if (id == kSpin) {
    // A spin of 1 is the resting value, so a pick while the design is still turning does not
    // restart it.
    if (captureScene.spin == 1.0f) {
      captureScene.spin = 0.0f;
    }
  } else if (id == kPreview) {
    // The mask exists both as a texture and as bytes, and both are filled with 255 so that they
    // agree.
    if (captureProcess != nullptr && captureProcess->GetMaskTexture()) {
      if (TTexture* mask = captureProcess->GetMaskTexture()->GetTexture()) {
        mask->Fill(255);
      }
      std::fill(captureProcess->maskBytes.Data(), captureProcess->maskBytes.Data() + captureProcess->maskBytes.Count(),
                uint8(255));
    }
    return 2;
  } else if (id == kExit || id == kBack || cancelPressed) {
    // Leaving works in two steps: the design lab goes back to the command center, and only from
    // there does the result 1 leave the screen.
    if (mode == 1) {
      SetMode(0);
    } else {
      return 1;
    }
  } else if (mode == 1 && id != TMenu::kNone) {
    const int32 kind = FindDesignKindById(id);
    // Picking the design that is already selected does nothing, so its page and preview are not
    // reset.
    if (kind >= 0 && kind != GetSelectedKind()) {
      SelectDesign(kind);
    }
  }
  return 0;
}

// The time runs at twice real speed and the label changes only when its whole part does, so each
// state lasts half a second. With dt 0.25 it goes 0, 0.5, 1.0 (label emptied), 1.5, 2.0 (label
// "NEW!", time back to 0).
void TCommandCenter::UpdateBlink(float dt) {
  if (newBlinkTime < 0.0f) {
    return;
  }
  const int32 whole = static_cast<int32>(newBlinkTime);
  newBlinkTime += 2.0f * dt;
  if (static_cast<int32>(newBlinkTime) == whole) {
    return;
  }
  const char* text = "";
  if (newBlinkTime >= 2.0f) {
    text = "NEW!";
    newBlinkTime -= 2.0f;
  }
  if (mode == 0) {
    commandCenterMenu.SetLabelText(kDesignLab, text);
  } else if (task != nullptr) {
    for (int32 k = 0; k < kDesignKindCount; ++k) {
      if ((task->designMask & (1 << k)) != 0) {
        designLabMenu.SetLabelText(g_designKinds[k].id, text);
      }
    }
  }
}

void TCommandCenter::FlashAndSound() {
  captureScene.StartFlash();
  captureSound.Play(1.0f);
}

// Kind 1 scans the camera page and kind 2 takes the sketch. Success only sets pendingResult and
// starts the flash and sound; modeState changes later, in Update.
void TCommandCenter::TakeCapture(int32 kind) {
  if (kind == 2) {
    pendingResult = kSketched;
    // The sketch replaces any earlier scan of this mode, whose file is no longer wanted.
    DeleteFileForce(GetTempPagePath(mode));
    FlashAndSound();
    ShowResult(2);
    return;
  }
  if (kind != 1 || captureProcess == nullptr) {
    ShowResult(pendingResult);
    return;
  }
  if (modeState[mode] == kSketched) {
    // The camera was not polled while the sketch was in place, so the old count says nothing about
    // the present. Starting at the limit means the page counts as seen only if this one update
    // brings the count down.
    captureProcess->framesWithoutPage = TCaptureProcess::kPageLostFrames;
    captureProcess->UpdateFromCamera();
  }
  if (!captureProcess->camera) {
    ShowDialog("capture-no-camera");
    return;
  }
  if (captureProcess->framesWithoutPage >= TCaptureProcess::kPageLostFrames) {
    // Scanning over a sketch with no page in view discards the sketch and returns to the live
    // picture. Without a sketch the player is only told that the dots cannot be seen.
    if (modeState[mode] == kSketched) {
      regionTree = TOutline();
      ClearDataFlow();
      modeState[mode] = kNothing;
      ShowResult(0);
    } else {
      ShowDialog("capture-cant-see-dots");
    }
    return;
  }
  pendingResult = kScanned;
  // SetMode reloads this file when the player comes back to the mode. A failed save does not stop
  // the scan, but a later switch then finds no file and shows blank paper.
  if (TRefPtr<TResTexture> preview = captureProcess->GetPreviewTexture()) {
    const TString path = GetTempPagePath(mode);
    TSketchPad::RemoveStaleFiles(SchematicsFolder());
    // Written whole or not at all (SaveSurface): a half-written image would
    // load as garbage.
    TTexture* texture = preview->GetTexture();
    if (texture == nullptr || !texture->SaveSurface(path)) {
      LogPrintf("Command center: cannot save the page image %s", path.CStr());
    }
  }
  FlashAndSound();
  ShowResult(1);
}

// Kinds 0 and 1 show the live preview while there is a camera; kind 2, or a missing camera, shows
// the mask. The texture and the mask switch must change together, as they tell the screen what it
// holds and how to show it.
void TCommandCenter::ShowResult(int32 kind) {
  const bool live = kind != 2 && captureProcess != nullptr && captureProcess->camera;
  if (live) {
    captureScene.SetResultTexture(captureProcess->GetPreviewTexture());
  } else if (captureProcess != nullptr) {
    captureScene.SetResultTexture(captureProcess->GetMaskTexture());
  }
  captureScene.SetMaskShown(live ? 0.0f : 1.0f);
}

// Keeps an extra copy of the mask only when a folder is set, which is taken relative to the
// program. It must run after the capture has been processed, as it saves the mask as it is at that
// moment.
void TCommandCenter::SaveDatedCopy() {
  const TString& folderSetting = TSettings::Instance().saveAllSketchesDir;
  if (folderSetting.IsEmpty() || captureProcess == nullptr || !captureProcess->GetMaskTexture()) {
    return;
  }
  const TString folder = PathJoin(GetExeDirectory() + folderSetting, "");
  CreateDirectories(folder);
  char stamp[64] = {};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof(stamp), "%Y-%m-%d-%H-%M-%S", &local);
  const TString base = TString::Formatted("%s%s-%s", folder.CStr(), SafeFileName(DrawingName(mode)).CStr(), stamp);
  // Two copies within one second get a counter instead of overwriting.
  TString path = base + ".png";
  // The first copy is the plain name and the counter starts at 2: "x.png", then "x-2.png", then
  // "x-3.png".
  for (int32 n = 2; FileExists(path) && n < 1000; ++n) {
    path = TString::Formatted("%s-%i.png", base.CStr(), n);
  }
  TTexture* mask = captureProcess->GetMaskTexture()->GetTexture();
  if (mask == nullptr || !mask->SaveSurface(path)) {
    LogPrintf("Command center: cannot save the copy %s", path.CStr());
  }
}

// Turns a page mask into regionTree and then into the data-flow picture. A mask too small for the
// given size is refused and empties the tree, so the outliner never reads past its end. The tree
// is complete even when there is no target to draw on.
void TCommandCenter::DrawMaskOutline(TArray<uint8> mask, int32 width, int32 height) {
  if (width <= 0 || height <= 0 || mask.Count() < width * height) {
    LogPrintf("Command center: a page mask of %i bytes is not %i x %i", mask.Count(), width, height);
    regionTree = TOutline();
    return;
  }
  m_work.SetCount(mask.Count());
  for (int32 i = 0; i < mask.Count(); ++i) {
    // The outliner gets the mask inverted: 0 becomes 1 and any other value becomes 0, so a blank
    // page of 255 yields nothing to outline.
    m_work[i] = mask[i] == 0 ? 1 : 0;
  }
  outliner.Init(std::span<const uint8>(m_work.Data(), size_t(m_work.Count())), width, height);
  // Gaps are closed before the search, since the outlines are taken from the outliner's own state
  // after this step.
  outliner.CloseGaps();
  regionTree = TOutline();
  outliner.FindOutlines(regionTree);

  TRenderer& renderer = TRenderer::Instance();
  if (!dataFlowTarget) {
    return;
  }
  // The target in use is remembered and put back at the end, so later drawing does not land in the
  // data-flow picture.
  TResTexture* previous = renderer.GetRenderTarget();
  renderer.SetRenderTarget(dataFlowTarget.Get());
  renderer.Clear(TColor(0.0f, 0.0f, 0.0f, 1.0f));
  renderer.ClearDepth();
  renderer.SetCamera(g_identityCamera);
  DebugBegin();
  DebugSetColour(TColor(1.0f, 1.0f, 1.0f, 1.0f));
  DrawOutlineTree(regionTree, width);
  renderer.SetRenderTarget(previous);
}

// Draws a node's outline as a closed loop, then its children in the same way. A node without
// points, as a root may be, draws no lines but still passes on to its children.
void TCommandCenter::DrawOutlineTree(const TOutline& node, int32 width) {
  TRenderer& renderer = TRenderer::Instance();
  const int32 n = node.points.Count();
  auto at = [&](int32 i) {
    const uint32 packed = node.points[i];
    const float x = float(packed & 0xffffu);
    const float y = float(packed >> 16);
    // A point packs x in the low 16 bits and y in the high 16. With width 512, x 128 and y 128
    // give -0.5 and 0.5, so row 0 lies at the top. Both axes divide by the width, which suits the
    // square pages passed in.
    return TVec3{2.0f * x / float(width) - 1.0f, 1.0f - 2.0f * y / float(width), 0.0f};
  };
  for (int32 i = 0; i + 1 < n; ++i) {
    renderer.DrawLine(at(i), at(i + 1));
  }
  if (n > 1) {
    renderer.DrawLine(at(n - 1), at(0));
  }
  for (int32 i = 0; i < node.children.Count(); ++i) {
    DrawOutlineTree(node.children[i], width);
  }
}

// Each mode has its own file, so a scan in one does not overwrite the other's. Asking for the path
// also creates the folder if it is missing.
TString TCommandCenter::GetTempPagePath(int32 m) const {
  return TString::Formatted("%sTemp%s.png", SchematicsFolder().CStr(), m == 0 ? "CC" : "DL");
}

// Forgets the pad's remembered pages along with both scan files, so SetMode has no earlier page
// left to bring back.
void TCommandCenter::DeleteTempSchematics() {
  sketchPad.rememberedPages.Clear();
  DeleteFileForce(GetTempPagePath(0));
  DeleteFileForce(GetTempPagePath(1));
}

// Draws from back to front: background, scene, menu, dialog, and the fax box on top. An open
// sketch pad takes the place of the scene, the menu and the fax box.
void TCommandCenter::Render() {
  TRenderer& renderer = TRenderer::Instance();
  renderer.SetCamera(backgroundScene.GetCamera());
  backgroundScene.Render();
  if (sketchPad.open) {
    sketchPad.Render();
    // The sketch pad's first-time hint is shown over the pad.
    if (dialogBox != nullptr) {
      dialogBox->Render();
    }
    return;
  }
  captureScene.Render();
  ModeMenu().Render();
  if (dialogBox != nullptr) {
    dialogBox->Render();
  }
  if (modemBox != nullptr) {
    modemBox->Render();
  }
}

void TCommandCenter::Shutdown() {
  captureScene.ReleaseMaterials();
  DeleteTempSchematics();
}
