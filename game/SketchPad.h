#pragma once
// TSketchPad: the player draws a page with the mouse instead of on paper. A
// 3D pad (scene "sketchPad.sce") shows the printable page with the drawing
// over it; the left or right button draws with a round black pen or erases
// with a square eraser, three sizes each. The drawing lives in a 1024 x 1024
// render target and is kept as numbered page files per name in the
// "Schematics" folder beside the program ("<safe name>-<n>.png", n from 1,
// the name made safe one to one by SafeFileName). Pages an earlier version
// wrote under its own safe names ("_" for every other character) are still
// found and read; saving writes the new name.
//
// A page that cannot be saved (disk full, folder not writable) is held in
// memory and counts as existing; every later save tries it again, and the
// page label says "NOT SAVED" while it is on screen.
//
//   pad.Load(&printPage, &cursor);     // once
//   pad.Open("Task 1", nullptr);       // DRAW
//   if (pad.Update(step) == 1) ...     // DONE or cancel: take pageTarget
//   pad.Render();
//
// Game thread only.
#include <vector>

#include "core/Matrix.h"
#include "core/NamedArray.h"
#include "core/RefCount.h"
#include "core/String.h"
#include "core/Types.h"
#include "core/Vector.h"
#include "media/Camera.h"
#include "media/DeviceBuffer.h"
#include "media/Material.h"
#include "media/QuadBatch.h"
#include "media/SceneInstance.h"
#include "media/Texture.h"
#include "game/Menu.h"

class TCursor;
class TPrintPage;

// Where the mouse is for one pad frame: the fraction of the back buffer (0..1
// from the left and the top) and the interface point of the footprint.
struct TSketchPointer {
  float u = 0.0f;
  float v = 0.0f;
  int32 uiX = 0;
  int32 uiY = 0;
};

class TSketchPad {
 public:
  static constexpr int32 kTargetSize = 1024;
  static constexpr int32 kMaxPages = 1000;
  static constexpr int32 kCancelAction = 10;
  static constexpr int32 kDrawActionA = 11;
  static constexpr int32 kDrawActionB = 12;
  static constexpr uint32 kPenColour = 0xff000000u;
  static constexpr uint32 kEraserColour = 0xffffffffu;
  static constexpr uint32 kEraserFootprint = 0xfff8a4c0u;

  struct TToolSize {
    const char* item;
    int32 tool;
    float radius;
  };
  static const TToolSize kToolSizes[6];

  TSketchPad();
  ~TSketchPad();
  TSketchPad(const TSketchPad&) = delete;
  TSketchPad& operator=(const TSketchPad&) = delete;

  void Load(TPrintPage* printPage, TCursor* cursor);
  void Open(const TString& pageName, const TRefPtr<TResTexture>& image);
  int32 Update(float dt);
  // The same with the mouse given (what Update reads from the mouse) and the
  // menu's pick (TMenu::kNone for none).
  int32 UpdateWith(const TSketchPointer& pointer, uint32 picked);
  void Render();

  // Saves the page when dirty; false when it could not be saved (it is then
  // held in memory). Pages held from earlier failures are tried again.
  bool SavePage();
  void LoadPage();
  void ChangePage(int32 delta);
  void SetPage(int32 p);

  // The page file of a name: "<folder><safe name>-<p + 1>.png", where the
  // page is saved.
  TString GetPagePath(const TString& pageName, int32 p) const;
  // The file the page is read from: the page file, or when only an earlier
  // version's file of that page exists, that one.
  TString GetReadPagePath(const TString& pageName, int32 p) const;
  // The page has a file (of either naming) or is held unsaved.
  bool PageExists(const TString& pageName, int32 p) const;
  // The page is held in memory because its save failed.
  bool IsPageHeld(const TString& pageName, int32 p) const;
  TString GetRememberedPagePath(const TString& pageName) const;
  int32 FirstFreePage() const;
  int32 OldestPage() const;
  // The page number of one of this name's page files, -1 for any other file.
  int32 ParsePageNumber(const TString& path) const;
  int32 GetRememberedPage() const;

  // The stroke pieces of one frame from prev to position: entry 0 (dots or
  // squares at both ends) and entry 1 (the band), in page units -1..1.
  // Returns the number of band quads (0 or 1).
  static int32 StrokeQuads(int32 tool, float radiusX, float radiusY, const TVec3& prev, const TVec3& position,
                           TVert band[4]);

  // The file-name form of a name in earlier versions: letters, digits and
  // '_' kept, every other byte '_' (so several names shared one form).
  static TString EarlierFileName(const TString& name);
  // The folder of the page files, created when missing; with its separator.
  const TString& Folder() const;
  // Removes what interrupted saves left in a page folder (this pad's and the
  // command center's page images share it).
  static void RemoveStaleFiles(const TString& pageFolder);

  bool open = false;
  bool drawing = false;
  TString name;
  TSceneInstance scene;
  TMatrix toPad;
  TCursor* cursor = nullptr;
  int32 tool = 0;
  float radius = 10.0f;
  TVec3 position;
  TQuadBatch strokeQuads;
  TMaterial plainMaterial;
  TMaterial dotMaterial;
  TMenu menu;
  TCamera pageCamera;
  float pageWidth = 1000.0f;
  float pageHeight = 1200.0f;
  TRefPtr<TResTexture> pageTarget;
  int32 page = 0;
  bool dirty = false;
  TNamedArray<int32> rememberedPages;
  // Where the page files lie: the program's "Schematics" folder unless a
  // test points it elsewhere (before the first use).
  TString folder;

 private:
  // A page whose save failed, kept until a save of it succeeds.
  struct THeldPage {
    TString name;
    int32 page = 0;
    TRefPtr<TResTexture> copy;
  };

  int32 FindHeld(const TString& pageName, int32 p) const;
  void Hold(const TTexture& texture);
  void SaveHeldPages();
  TString EarlierPagePath(const TString& pageName, int32 p) const;
  void ShowPageLabel();

  std::vector<THeldPage> heldPages;

  void SelectCursor(int32 cell);
  void DrawStroke(const TVec3& prev);
  void DrawFootprint(const TSketchPointer& pointer);
};
