/*
 * Builds a sheet as coloured quads in page units and renders it into one square target, for the
 * screen or for the printer. Init comes first, then SetTask or SetDesign, which fill the batch and
 * record in designFlag which kind of sheet it is; Render can then run repeatedly, since it only
 * swaps tints and picks another page matrix. Placing marks is kept apart from drawing them: the
 * Lay functions are static and hand finished frames, boxes and colours to a TMarks. Print and
 * SaveToFile render layout 2 and read the target back into memory.
 */
#include "world/PrintPage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "capture/CharacterScene.h"
#include "capture/DesignKind.h"
#include "core/Color.h"
#include "core/FileStream.h"
#include "core/Log.h"
#include "core/Resource.h"
#include "media/Camera.h"
#include "media/Printer.h"
#include "media/Renderer.h"
#include "media/Scene.h"
#include "platform/Image.h"
#include "world/Marker.h"
#include "world/Task.h"


namespace {

constexpr float kPi = std::numbers::pi_v<float>;

TMatrix ScaleMatrix(float x, float y, float z) {
  TMatrix m = g_identityMatrix;
  m.m[0][0] = x;
  m.m[1][1] = y;
  m.m[2][2] = z;
  return m;
}

// The icon's frame: turned about z by the angle, at the marker's page point,
// slightly in front of the page.
TMatrix IconMatrix(float angle, const TVec2& position) {
  TMatrix m = g_identityMatrix;
  const float c = std::cos(angle), s = std::sin(angle);
  // The rows are the turned axes: x becomes (cos, sin), so with y up a positive angle turns the
  // icon counter-clockwise.
  m.m[0][0] = c;
  m.m[0][1] = s;
  m.m[1][0] = -s;
  m.m[1][1] = c;
  m.SetRow(3, TVec3{(position.x - 0.5f) * 750.0f, (position.y - 0.5f) * -900.0f, 0.01f});
  return m;
}

}  // namespace

// The page's own marks go into its batch: icons into the icon entry, cut
// from the sheet by whole cells, texts into the text entry in the font.
class TPrintPage::TBatchMarks : public TPrintPage::TMarks {
 public:
  // Writes to the entries of the batch now being filled, so it is only of use between BeginBatch
  // and batch.End.
  explicit TBatchMarks(TPrintPage& page) : m_page(page) {}

  bool Icon(const TMatrix& frame, int32 cell, uint32 colour) override {
    TPrintPage& p = m_page;
    // Cells are cut from the sheet by whole 64-pixel steps. A missing
    // sheet, or one narrower or lower than a cell, has no cells: nothing is
    // drawn (the division below would otherwise be by zero).
    if (!p.m_cellsKnown && p.iconTexture) {
      p.m_cellsAcross = p.iconTexture->GetWidth() / kCellPixels;
      p.m_cellsDown = p.iconTexture->GetHeight() / kCellPixels;
      p.m_cellsKnown = true;
    }
    if (p.m_cellsAcross <= 0 || p.m_cellsDown <= 0) {
      return false;
    }
    p.batch.SetMatrix(frame);
    const float across = float(p.m_cellsAcross);
    const float down = float(p.m_cellsDown);
    const float column = float(cell % p.m_cellsAcross);
    const float line = float(cell / p.m_cellsAcross);
    p.batch.AddQuad(p.m_iconEntry, TVec3{-32.0f, -32.0f, 0.0f}, TVec3{32.0f, 32.0f, 0.0f},
                    TVec2{column / across, (line + 1.0f) / down}, TVec2{(column + 1.0f) / across, line / down},
                    colour);
    return true;
  }

  void Text(const TMatrix& frame, const char* text, const TTextBox& box, uint32 colour) override {
    if (m_page.font) {
      m_page.batch.SetMatrix(frame);
      m_page.font->DrawText(text, box, m_page.m_textEntry, m_page.batch, colour);
    }
  }

 private:
  TPrintPage& m_page;
};

// The row number is the cell number that IconCellForMarker returns and that Icon cuts from the
// sheet, so all three must change together. Init copies the rows into iconLayout, and SetTask lays
// its icons by that copy.
const TPrintPage::TIconLayout* TPrintPage::InitialIconLayout() {
  static const TIconLayout rows[kIconCells] = {
      {32, 32, -1, -1, 1, 1, 1, 1},  // 0 star
      {32, 48, 32, 16, 1, 1, 1, 0},  // 1 elevator: height0 low, height1 high
      {-1, -1, -1, -1, 1, 1, 1, 0},  // 2 enemy
      {32, 32, -1, -1, 1, 1, 0, 0},  // 3 platform
      {16, 32, 48, 32, 2, 0, 0, 0},  // 4 ramp rising to the right
      {48, 32, 16, 32, 0, 2, 0, 0},  // 5 ramp rising to the left
      {-1, -1, -1, -1, 1, 1, 1, 0},  // 6 butterfly
      {-1, -1, -1, -1, 1, 1, 1, 0},  // 7 player
      {32, 32, -1, -1, 1, 1, 1, 1},  // 8 goal
      {-1, -1, -1, -1, 1, 1, 2, 0},  // 9 arrow
  };
  return rows;
}

TPrintPage::TPrintPage() = default;
TPrintPage::~TPrintPage() = default;

// RecolourQuads knows a screen twin only for the cyan and the peach; yellow and white look the
// same in both layouts.
uint32 TPrintPage::IconColour(int32 colourMode) {
  switch (colourMode) {
    case 0:
      return kPrintCyan;
    case 1:
      return kPrintYellow;
    case 2:
      return kPrintPeach;
    default:
      return 0xffffffffu;
  }
}

int32 TPrintPage::IconCellForMarker(int32 type, float angle, float* drawAngle) {
  *drawAngle = angle;
  switch (type) {
    case MARKER_PLATFORM_ABS:
    case MARKER_PLATFORM_REL:
      return 3;
    case MARKER_PLATFORM_RAMP_ABS:
    case MARKER_PLATFORM_RAMP_REL:
      // A ramp turned past a quarter turn is drawn with the mirrored icon
      // the other way round, so its labels stay upright-ish.
      if (angle > kPi / 2.0f && angle <= 3.0f * kPi / 2.0f) {
        *drawAngle = angle - kPi;
        // Drawn at 170 degrees, a ramp gets this cell at -10 degrees. Row 5 of the layout also
        // swaps the two label places, so height0 stays at the same end of the ramp as with cell 4.
        return 5;
      }
      return 4;
    case MARKER_ELEVATOR:
      return 1;
    case MARKER_STAR:
      return 0;
    case MARKER_BUTTERFLY:
      return 6;
    case MARKER_ENEMY:
      return 2;
    case MARKER_PLAYER:
      return 7;
    case MARKER_GOAL:
      return 8;
    case MARKER_ARROW:
      return 9;
    default:
      return -1;
  }
}

// Inverts a matrix that maps clip space to page units. In layout 1 page x = 375 lands on clip x =
// 1, the target's right edge.
TMatrix TPrintPage::LayoutMatrix(int32 newLayout) {
  TMatrix scale;
  if (newLayout == 1) {
    scale = ScaleMatrix(kPageHalfWidth, kPageHalfHeight, 1000.0f);
  } else {
    // One page unit per target pixel; the 792-pixel printed picture starts
    // at the target's left edge with the page centred in it.
    scale = ScaleMatrix(512.0f, 512.0f, 1000.0f);
    // The offset is (117, 42), so the page centre lands on clip (-117 / 512, -42 / 512), which is
    // pixel (395, 554). The page itself then covers columns 20 to 770 and rows 104 to 1004, inside
    // the 792 columns that are printed.
    scale.SetRow(3, TVec3{(1024.0f - 790.0f) / 2.0f, (1024.0f - 940.0f) / 2.0f, 0.0f});
  }
  TMatrix page = g_identityMatrix;
  MatrixInverse(page, scale);
  return page;
}

void TPrintPage::Init(TCharacterScene* scenes, TPrinter* pagePrinter) {
  characterScenes = scenes;
  printer = pagePrinter;
  batch.Init(2, 1000);
  font = TResManager::Get<TResFont>("marker.fnb");
  iconTexture = TResManager::Get<TResTexture>("MarkerIcons.dds");

  const TIconLayout* rows = InitialIconLayout();
  for (int32 i = 0; i < kIconCells; ++i) {
    iconLayout[i] = rows[i];
  }

  const TRenderer& renderer = TRenderer::Instance();
  if (const TResSceneMaterial* source = renderer.GetDefaultMaterial(TRenderer::MATERIAL_DIFFUSE_QUAD_ALPHA)) {
    iconMaterial.Init(*source, renderer.GetDefaultMaterialsScene());
    if (iconMaterial.textureCount > 0) {
      iconMaterial.textures[0].texture = iconTexture;
    }
  }
  pageScene.Instantiate(TResManager::Get<TResScene>("printPage.sce").Get(), "ROOT");
  target = TRenderer::Instance().CreateRenderTarget(kTargetSize, kTargetSize, TEXFMT_X8R8G8B8);
  // Layout 0 means nothing has been rendered yet, so SaveToFile finds no screen view to bring
  // back.
  layout = 0;
  designFlag = 1;
}

// The text entry is added even without a font, so the entry numbers stay the same; the callers
// test the font before they draw text. Whoever calls this must finish with batch.End.
void TPrintPage::BeginBatch() {
  batch.Begin();
  m_iconEntry = batch.AddEntry(iconMaterial);
  m_textEntry = batch.AddEntry(font ? font->GetMaterial() : TMaterial());
}

void TPrintPage::SetTask(const TTask& task) {
  designFlag = 0;
  BeginBatch();

  // Puts the nodes back into page units before the title's position is read. Render updates the
  // same scene with its page matrix, which would leave that position in clip space.
  pageScene.Update(g_identityMatrix);
  pageTextureName = task.pageTexture;

  const TSceneSpatial* title = pageScene.FindNode("Title");
  const TVec3 at = title != nullptr ? title->GetWorldPosition() : TVec3{0.0f, 0.0f, 0.0f};
  // The cumulative mask is used, not the task's own, so the jetpack distance stays on the pages of
  // the later tasks once one task has brought the design.
  const bool jetpack = (task.cumulativeDesignMask & (1 << DESIGN_JETPACK)) != 0;
  if (TSceneSpatial* jump = pageScene.FindNode("JumpDistance")) {
    jump->visible = !jetpack;
  }
  if (TSceneSpatial* jet = pageScene.FindNode("JetpackDistance")) {
    jet->visible = jetpack;
  }

  TBatchMarks marks(*this);
  LayTask(task, iconLayout, TVec2{at.x, at.y}, marks);
  // Each icon leaves its own frame set in the batch. SetDesign draws its label without setting a
  // matrix, so the identity is put back here.
  batch.SetMatrix(g_identityMatrix);
  batch.End();
}

void TPrintPage::LayTask(const TTask& task, const TIconLayout layout[kIconCells], const TVec2& title,
                         TMarks& marks) {
  TTextBox box;
  box.scale = 1.5f;
  box.SetAnchor(4, title);
  marks.Text(g_identityMatrix, task.name.CStr(), box, 0xff000000u);
  // The continue code ends at the page's right edge.
  TTextBox code;
  code.scale = 0.75f;
  code.SetAnchor(3, TVec2{kPageHalfWidth, title.y});
  marks.Text(g_identityMatrix, task.continue_.CStr(), code, 0xff808080u);

  for (int32 i = 0; i < task.markers.count; ++i) {
    const TMarker& marker = task.markers.markers[i];
    const TVec2 position{marker.x, marker.y};
    if (marker.type == MARKER_TEXT) {
      LayTextMarker(position, marker.text.CStr(), marks);
      continue;
    }
    float angle = 0.0f;
    const int32 cell = IconCellForMarker(marker.type, marker.angle, &angle);
    if (cell >= 0) {
      LayMarkerIcon(layout, cell, position, marker.height0, marker.height1, IsRelativePlatformMarker(marker.type),
                    angle, marks);
    }
  }
}

// The kind is stored unchecked. Here and in RenderDesignFrame it is tested before it indexes
// characterScenes, so one out of range gives the bare page frame.
void TPrintPage::SetDesign(int32 kind) {
  designKind = kind;
  designFlag = 1;
  // Without this the last task's page texture would still be put on the page when the design sheet
  // is printed.
  pageTextureName.Clear();
  for (const char* name : {"JumpDistance", "JetpackDistance"}) {
    if (TSceneSpatial* node = pageScene.FindNode(name)) {
      node->visible = false;
    }
  }
  BeginBatch();
  if (font && characterScenes != nullptr && kind >= 0 && kind < kDesignKindCount && characterScenes[kind].hasGround) {
    // The ground line's label, under its hatching, in the frame's tint.
    const TVec2 ground = characterScenes[kind].groundPoint;
    TTextBox box;
    box.scale = 0.75f;
    // groundPoint is measured in half pages from the centre: y = -0.5 is -225 page units, and the
    // label is anchored at -245.
    box.SetAnchor(7, TVec2{ground.x * kPageHalfWidth, ground.y * kPageHalfHeight - kGroundLabelDrop});
    // The print tint is required here, as RecolourQuads can only turn a colour it knows into its
    // screen twin.
    font->DrawText(kGroundLabel, box, m_textEntry, batch, kPrintCyan);
  }
  batch.End();
}

void TPrintPage::LayMarkerIcon(const TIconLayout layout[kIconCells], int32 cell, const TVec2& position,
                               int32 height0, int32 height1, bool relative, float angle, TMarks& marks) {
  if (cell < 0 || cell >= kIconCells) {
    return;
  }
  const TIconLayout& row = layout[cell];
  const TMatrix frame = IconMatrix(angle, position);
  const uint32 colour = IconColour(row.colourMode);
  if (!marks.Icon(frame, cell, colour)) {
    return;
  }
  TString labels[2];
  const int32 heights[2] = {height0, height1};
  for (int32 i = 0; i < 2; ++i) {
    if (relative) {
      // The sign is written apart from the digits so that a rise shows one too: 5 gives "+5", -5
      // gives "-5" and 0 gives "+0".
      labels[i].Format("%s%i", heights[i] >= 0 ? "+" : "-", std::abs(heights[i]));
    } else {
      labels[i].Format("%i", heights[i]);
    }
  }
  const float offsets[2][2] = {{row.label0X, row.label0Y}, {row.label1X, row.label1Y}};
  const int32 aligns[2] = {row.label0Align, row.label1Align};
  const uint32 labelColour = row.whiteLabels != 0 ? 0xffffffffu : colour;
  for (int32 i = 0; i < 2; ++i) {
    if (offsets[i][0] < 0.0f) {
      continue;
    }
    TTextBox box;
    box.scale = 1.0f;
    // Goes from offsets off the upper-left corner with y down to the icon's centred frame with y
    // up. The elevator's (32, 48) becomes (0, -22) and its (32, 16) becomes (0, 10); 26 instead of
    // 32 sets every label six units lower than the plain conversion would.
    const TVec2 at{offsets[i][0] - 32.0f, 26.0f - offsets[i][1]};
    box.minX = box.maxX = at.x;
    box.minY = box.maxY = at.y;
    box.alignX = aligns[i];
    box.alignY = TTextBox::ALIGN_CENTRE_Y;
    marks.Text(frame, labels[i].CStr(), box, labelColour);
  }
}

void TPrintPage::LayTextMarker(const TVec2& position, const char* text, TMarks& marks) {
  // Measured from the page's left edge and clamped so that the 250-unit box stays within the
  // page's width. At x = 0.1 the centre 75 is raised to 125, and the box runs from -375 to -125.
  const float cx = std::clamp(position.x * 750.0f, 125.0f, 625.0f);
  const float top = 450.0f - position.y * 900.0f;
  TTextBox box;
  box.scale = 0.75f;
  box.bounded = 1;
  box.minX = cx - 500.0f;
  box.minY = top - 200.0f;
  box.maxX = cx - 250.0f;
  box.maxY = top;
  box.alignX = TTextBox::ALIGN_CENTRE_X;
  box.alignY = TTextBox::ALIGN_TOP;
  marks.Text(g_identityMatrix, text, box, kPrintPeach);
}

// A freshly filled batch holds print tints, and later it holds those of the last Render. Only the
// other layout's tints are looked for, so rendering the same layout twice changes nothing the
// second time.
void TPrintPage::RecolourQuads(int32 newLayout) {
  // Screen and print tints trade places; every other colour stays.
  const uint32 from[2] = {newLayout == 1 ? kPrintCyan : kScreenCyan, newLayout == 1 ? kPrintPeach : kScreenPeach};
  const uint32 to[2] = {newLayout == 1 ? kScreenCyan : kPrintCyan, newLayout == 1 ? kScreenPeach : kPrintPeach};
  batch.Lock();
  for (int32 e = 0; e < batch.GetUsedEntries(); ++e) {
    const TQuadBatchEntry& entry = batch.GetEntry(e);
    for (int32 q = 0; q < entry.vertexCount / 4; ++q) {
      // Four vertices make a quad and share one colour, so the first one stands for all. It is
      // read before the loop, so a tint just written is not compared again.
      const uint32 colour = entry.vertices[q * 4].color;
      for (int32 k = 0; k < 2; ++k) {
        if (colour == from[k]) {
          batch.SetQuadColour(e, q, to[k]);
        }
      }
    }
  }
  batch.Unlock();
}

void TPrintPage::RenderDesignFrame(int32 newLayout, const TMatrix& page) {
  const TColor base(newLayout == 2 ? kPrintCyan : kScreenCyan);
  const TColor white(1.0f, 1.0f, 1.0f, 1.0f);
  // The screen's cyan (0, 1, 1) becomes (0.75, 1, 1), and the paler print cyan, with red near
  // 0.88, comes to about 0.94.
  const TColor frame = TColor::Lerp(base, white, newLayout == 2 ? 0.5f : 0.75f);
  if (characterScenes != nullptr && designKind >= 0 && designKind < kDesignKindCount) {
    TCharacterScene& scene = characterScenes[designKind];
    scene.SetFrameColour(TVec3{frame.r, frame.g, frame.b});
    TMatrix sheet = page;
    // The sheet is modelled in half pages, like groundPoint, so its x = 1 must reach 375 page
    // units. The page matrix's own offset in layout 2 has to stay unscaled.
    MatrixScaleKeepTranslation(sheet, TVec3{kPageHalfWidth, kPageHalfHeight, 1.0f});
    scene.sheetInstance.Update(sheet);
    scene.sheetInstance.Render();
  }
}

void TPrintPage::Render(int32 newLayout) {
  TRenderer& renderer = TRenderer::Instance();
  const TMatrix page = LayoutMatrix(newLayout);

  if (TDynamicMesh* mesh = pageScene.FindMesh("Page"); mesh != nullptr && mesh->subMeshes.Count() > 0) {
    TMaterial& material = mesh->subMeshes[0].material;
    if (material.textureCount > 0) {
      // A task's page texture shows only in the print layout; the screen view and design sheets
      // get plain white.
      const bool printed = !pageTextureName.IsEmpty() && newLayout == 2;
      material.textures[0].texture = TResManager::Get<TResTexture>(printed ? pageTextureName.CStr() : "White.dds");
    }
  }

  renderer.SetRenderTarget(target.Get());
  renderer.Clear(TColor(1.0f, 1.0f, 1.0f, 1.0f));
  renderer.ClearDepth();
  // The page matrix already leads to clip space, so the camera must add nothing.
  renderer.SetCamera(g_identityCamera);
  pageScene.Update(page);
  pageScene.Render();
  // Clears the page's depth so that it cannot hide the design frame and the marks drawn over it.
  renderer.ClearDepth();

  if (designFlag != 0) {
    RenderDesignFrame(newLayout, page);
  }
  RecolourQuads(newLayout);
  batch.Draw(page);
  layout = newLayout;
  renderer.SetRenderTarget(nullptr);
}

bool TPrintPage::RenderPrintImage(TArray<uint8>& image) {
  image.Clear();
  // The image was emptied first, so each early return below leaves it empty.
  Render(2);
  if (!target || target->GetTexture() == nullptr) {
    return false;
  }
  TTextureLocal copy;
  copy.Create(TEXFMT_X8R8G8B8, kTargetSize, kTargetSize);
  copy.CopyFrom(*target->GetTexture());
  const uint8* pixels = copy.Lock();
  if (pixels == nullptr) {
    return false;
  }
  constexpr int32 kStride = kPrintWidth * 3;  // 2376, already a multiple of 4
  image.SetCount(kStride * kPrintHeight);
  for (int32 i = 0; i < kPrintHeight; ++i) {
    const uint8* source = pixels + size_t(i) * kTargetSize * 4;
    // Target row 0, the top, goes to the last image row, 1023 * 2376 = 2430648 bytes in. Source
    // rows are 4096 bytes long, of which the right 232 pixels and every fourth byte are dropped.
    uint8* row = image.Data() + size_t(kPrintHeight - 1 - i) * kStride;
    for (int32 x = 0; x < kPrintWidth; ++x) {
      row[x * 3 + 0] = source[x * 4 + 0];
      row[x * 3 + 1] = source[x * 4 + 1];
      row[x * 3 + 2] = source[x * 4 + 2];
    }
  }
  copy.Unlock();
  return true;
}

// The page is rendered before the printer is tested, and the target is left in the print layout:
// Render(1) must follow before the screen view is shown again.
bool TPrintPage::Print() {
  TArray<uint8> image;
  if (!RenderPrintImage(image) || printer == nullptr) {
    return false;
  }
  return printer->PrintImage(kPrintWidth, kPrintHeight, image.Data(), kPrintWidth * 3);
}

bool TPrintPage::SaveToFile(const TString& path) {
  // Must be read before Render, which overwrites layout.
  const int32 before = layout;
  Render(2);
  bool saved = false;
  if (target && target->GetTexture() != nullptr) {
    TTextureLocal copy;
    copy.Create(TEXFMT_X8R8G8B8, kTargetSize, kTargetSize);
    copy.CopyFrom(*target->GetTexture());
    if (const uint8* pixels = copy.Lock()) {
      std::vector<uint8_t> bmp;
      std::string error;
      if (platform::EncodeBmp(platform::TGpuFormat::XRGB8, kTargetSize, kTargetSize, pixels, &bmp, &error)) {
        TFileWriter writer(path);
        saved = writer.IsOpen() && writer.Write(bmp.data(), int32(bmp.size()));
        // Close stands first so that it runs even after a failed write, and its own failure also
        // counts.
        saved = writer.Close() && saved;
      }
      copy.Unlock();
    }
  }
  if (before == 1) {
    Render(before);
  }
  return saved;
}
