#pragma once
// TPrintPage: the sheet the player prints and draws on, either a task's page
// (the frame of "printPage.sce", the task's name and continue code, an icon
// from "MarkerIcons.dds" with its heights for every marker, the texts of
// TEXT markers) or a design sheet (the frame, the character's drawing
// frame and, for a design that stands, its ground line labelled "ground").
// It is rendered into a 1024 x 1024 target in one of two layouts:
//   1  the screen view: the page's dot rectangle fills the target;
//   2  the print layout: one page unit is one pixel, the page centre at
//      pixel (395, 554), and the printed picture is columns 0-791 and rows
//      0-1023, 5.28 x 6.83 inches at 150 dpi.
// Page units: 750 wide and 900 tall around the origin, y up; a marker at
// page fractions (x, y) (0 at the left and top) lies at
// ((x - 0.5) * 750, (y - 0.5) * -900).
//
// Icons and labels are light tints when printed (a scan reads anything dark
// between the dots as ink) and stronger colours on the screen; every Render
// recolours the quads for its layout.
//
//   page.Init(characterScenes, &printer);
//   page.SetTask(task);   // or SetDesign(kind)
//   page.Render(1);       // the target shows the page
//   page.Print();         // or SaveToFile("...bmp")
#include "core/Array.h"
#include "core/Matrix.h"
#include "core/RefCount.h"
#include "core/String.h"
#include "core/Types.h"
#include "core/Vector.h"
#include "media/Font.h"
#include "media/Material.h"
#include "media/QuadBatch.h"
#include "media/SceneInstance.h"
#include "media/Texture.h"

class TCharacterScene;
class TPrinter;
class TTask;

class TPrintPage {
 public:
  static constexpr int32 kTargetSize = 1024;
  static constexpr int32 kPrintWidth = 792;
  static constexpr int32 kPrintHeight = 1024;
  static constexpr int32 kIconCells = 10;
  static constexpr int32 kCellPixels = 64;
  static constexpr float kPageHalfWidth = 375.0f;
  static constexpr float kPageHalfHeight = 450.0f;

  static constexpr uint32 kPrintCyan = 0xffe0ffffu;
  static constexpr uint32 kPrintYellow = 0xffffff40u;
  static constexpr uint32 kPrintPeach = 0xffffe0c0u;
  static constexpr uint32 kScreenCyan = 0xff00ffffu;
  static constexpr uint32 kScreenPeach = 0xffd080d0u;
  // The label under a design sheet's ground line, and how far below the
  // line (page units) it starts, clear of the hatching.
  static constexpr const char* kGroundLabel = "ground";
  static constexpr float kGroundLabelDrop = 20.0f;

  // How one icon cell is labelled: offsets from the icon's upper-left corner
  // (y down, page units; a negative x means no label), horizontal alignments
  // (TTextBox), the colour mode and whether the labels are white.
  struct TIconLayout {
    float label0X = -1.0f;
    float label0Y = -1.0f;
    float label1X = -1.0f;
    float label1Y = -1.0f;
    int32 label0Align = 1;
    int32 label1Align = 1;
    int32 colourMode = 1;
    int32 whiteLabels = 0;
  };

  // What a task page prints over its frame, in page units: the task's name
  // and continue code, every marker's icon with its labels, the TEXT
  // markers' texts. The page's batch takes them to draw; a simulated print
  // paints them on paper.
  class TMarks {
   public:
    virtual ~TMarks() = default;
    // An icon cell over (-32, -32)-(32, 32) of the frame in the colour;
    // false when the icon sheet has no such cell (nor labels are drawn).
    virtual bool Icon(const TMatrix& frame, int32 cell, uint32 colour) = 0;
    virtual void Text(const TMatrix& frame, const char* text, const TTextBox& box, uint32 colour) = 0;
  };

  // The icon layout rows Init sets, kIconCells of them.
  static const TIconLayout* InitialIconLayout();
  // A task page's marks: the title and code around the title's middle (the
  // "Title" node's place), then every marker's.
  static void LayTask(const TTask& task, const TIconLayout layout[kIconCells], const TVec2& title, TMarks& marks);
  static void LayMarkerIcon(const TIconLayout layout[kIconCells], int32 cell, const TVec2& position, int32 height0,
                            int32 height1, bool relative, float angle, TMarks& marks);
  static void LayTextMarker(const TVec2& position, const char* text, TMarks& marks);

  TPrintPage();
  ~TPrintPage();
  TPrintPage(const TPrintPage&) = delete;
  TPrintPage& operator=(const TPrintPage&) = delete;

  // characterScenes: the seven of the design-kind table (may be null: design
  // sheets then show the page frame alone); printer: where Print sends the
  // page (may be null: nothing is printed).
  void Init(TCharacterScene* characterScenes, TPrinter* printer);
  void SetTask(const TTask& task);
  void SetDesign(int32 designKind);
  void Render(int32 layout);
  // Renders the print layout and prints it; false when nothing was printed.
  bool Print();
  // Renders the print layout and saves the whole target as a BMP file
  // (whole or not at all), then renders the layout in use before again.
  bool SaveToFile(const TString& path);

  // The print layout read back as the printer takes it: 792 x 1024 pixels,
  // bytes blue, green, red, the bottom row first, rows of 2376 bytes. False
  // (image empty) when the target cannot be read.
  bool RenderPrintImage(TArray<uint8>& image);

  // The icon cell of a marker type, with the angle to draw it at; -1 for
  // types that draw no icon (TEXT, TRIGGER, unknown).
  static int32 IconCellForMarker(int32 type, float angle, float* drawAngle);
  // The print tint of a colour mode.
  static uint32 IconColour(int32 colourMode);
  // The page matrix of a layout: page units to the target's clip space.
  static TMatrix LayoutMatrix(int32 layout);

  TQuadBatch batch;  // entry 0 the icons, entry 1 the text glyphs
  TRefPtr<TResFont> font;
  TSceneInstance pageScene;
  TPrinter* printer = nullptr;
  TCharacterScene* characterScenes = nullptr;
  int32 designKind = 0;
  int32 layout = 0;
  int32 designFlag = 0;
  TIconLayout iconLayout[kIconCells];
  TRefPtr<TResTexture> iconTexture;
  TMaterial iconMaterial;
  TRefPtr<TResTexture> target;
  TString pageTextureName;

 private:
  // Starts the batch with its icon and text entries.
  void BeginBatch();
  class TBatchMarks;
  void RecolourQuads(int32 newLayout);
  void RenderDesignFrame(int32 newLayout, const TMatrix& page);

  int32 m_iconEntry = -1;
  int32 m_textEntry = -1;
  int32 m_cellsAcross = 0;
  int32 m_cellsDown = 0;
  bool m_cellsKnown = false;
};
