/*
 * Lets the player draw on numbered pages and keeps each as a PNG file in the "Schematics" folder.
 * Open chooses a page for a name; each Update turns the mouse into a menu pick or a point on the
 * pad and draws strokes straight into pageTarget, the texture the pad's mesh shows. name and page
 * together say which drawing pageTarget holds, so a page is saved before either changes. The dirty
 * flag marks a drawing that may differ from its file, and a page that cannot be written waits in
 * heldPages for a later save.
 */
#include "game/SketchPad.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/FileStream.h"
#include "core/HashName.h"
#include "core/Log.h"
#include "core/Path.h"
#include "core/Resource.h"
#include "media/Input.h"
#include "media/Renderer.h"
#include "media/Scene.h"
#include "game/Cursor.h"
#include "world/PrintPage.h"

namespace {

// The material of a mesh's first sub-mesh, or null.
TMaterial* FirstMaterial(TDynamicMesh* mesh) {
  if (mesh == nullptr || mesh->subMeshes.Count() == 0) {
    return nullptr;
  }
  return &mesh->subMeshes[0].material;
}

// An index past the renderer's list, or an empty slot in it, gives a plain TMaterial, which is why
// the users below test textureCount before they set a texture.
TMaterial DefaultMaterial(int32 index) {
  TMaterial material;
  const TRenderer& renderer = TRenderer::Instance();
  if (index < renderer.GetDefaultMaterialCount()) {
    if (const TResSceneMaterial* source = renderer.GetDefaultMaterial(index)) {
      material.Init(*source, renderer.GetDefaultMaterialsScene());
    }
  }
  return material;
}

TVert Vertex(const TVec3& p, uint32 colour, float u, float v) { return TVert{p.x, p.y, p.z, colour, u, v}; }

}  // namespace

// Tool 0 is the pen and tool 1 the eraser. The size is measured against the page's 1000 × 1200
// units.
const TSketchPad::TToolSize TSketchPad::kToolSizes[6] = {
    {"PENSIZE0", 0, 10.0f},    {"PENSIZE1", 0, 20.0f},    {"PENSIZE2", 0, 30.0f},
    {"ERASERSIZE0", 1, 20.0f}, {"ERASERSIZE1", 1, 40.0f}, {"ERASERSIZE2", 1, 50.0f},
};

TSketchPad::TSketchPad() = default;

TSketchPad::~TSketchPad() {
  rememberedPages.Clear();
  scene.Clear();
}

// Each byte that is not an ASCII letter, digit or underscore becomes an underscore: "Room 4-B"
// gives "Room_4_B". Two names can therefore end up with the same file name.
TString TSketchPad::EarlierFileName(const TString& text) {
  TString out;
  for (const char* c = text.CStr(); *c != '\0'; ++c) {
    const bool keep = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') || *c == '_';
    const char piece[2] = {keep ? *c : '_', 0};
    out += piece;
  }
  return out;
}

// The path is built once, at the first call, but the folder is looked for at each call, so one
// deleted while the game runs is made again.
const TString& TSketchPad::Folder() const {
  if (folder.IsEmpty()) {
    const_cast<TSketchPad*>(this)->folder = GetExeDirectory() + "Schematics/";
  }
  if (!FileExists(folder)) {
    // Without the folder every page would be lost without a word.
    CreateDirectories(folder);
    if (!FileExists(folder)) {
      LogPrintf("Sketch pad: cannot create the folder %s; pages are not kept", folder.CStr());
    }
  }
  return folder;
}

void TSketchPad::RemoveStaleFiles(const TString& pageFolder) {
  RemoveStaleTemporaryFiles(pageFolder, TemporaryFilePattern("*"));
  // Earlier versions staged a page as "<page>.png.tmp" before renaming it.
  RemoveStaleTemporaryFiles(pageFolder, "*.png.tmp");
}

void TSketchPad::Load(TPrintPage* printPage, TCursor* newCursor) {
  cursor = newCursor;
  TRenderer& renderer = TRenderer::Instance();
  pageTarget = renderer.CreateRenderTarget(kTargetSize, kTargetSize, TEXFMT_A8R8G8B8);
  renderer.ClearRenderTarget(pageTarget.Get(), TColor(1.0f, 1.0f, 1.0f, 1.0f));

  plainMaterial = DefaultMaterial(TRenderer::MATERIAL_DIFFUSE_QUAD);
  dotMaterial = DefaultMaterial(TRenderer::MATERIAL_DIFFUSE_QUAD_ALPHA_POINT);
  if (dotMaterial.textureCount > 0) {
    dotMaterial.textures[0].texture = TResManager::Get<TResTexture>("PenDot.dds");
  }

  // Two entries, one for dots and one for bands. A stroke takes three quads at most: a dot at each
  // end and the band between them.
  strokeQuads.Init(2, 4);
  open = false;
  page = 0;
  dirty = false;

  scene.Instantiate(TResManager::Get<TResScene>("sketchPad.sce").Get(), "ROOT");
  if (TMaterial* material = FirstMaterial(scene.FindMesh("Sketch"))) {
    if (material->textureCount > 0) {
      // The mesh shows the render target itself, so a stroke appears on the pad without any
      // copying.
      material->textures[0].texture = pageTarget;
    }
    if (printPage != nullptr && material->textureCount > 1) {
      material->textures[1].texture = printPage->target;
    }
  }
  // Frame 1, counted in 1/256. The update must come before toPad is taken, since it places the
  // Sketch node.
  scene.QueueAnimation(256, 1.0f);
  scene.Update(g_identityMatrix);
  // Takes world points into the Sketch node's space. It is computed once, so the pad must not move
  // afterwards; without a node or an inverse it stays the identity.
  toPad = g_identityMatrix;
  if (TSceneSpatial* node = scene.FindNode("Sketch")) {
    if (!MatrixInverse(toPad, node->worldMatrix)) {
      toPad = g_identityMatrix;
    }
  }

  // Comes after the scene is instantiated, because the menu looks for the nodes of its 3D items in
  // it.
  menu.Load("SKETCHPAD", &scene);
  tool = 0;
  radius = 10.0f;
  pageWidth = 1000.0f;
  pageHeight = 1200.0f;
  pageCamera.SetScreen(std::floor(pageWidth + 0.5f), std::floor(pageHeight + 0.5f));
}

void TSketchPad::Open(const TString& pageName, const TRefPtr<TResTexture>& image) {
  open = true;
  drawing = false;
  tool = 0;
  radius = 10.0f;
  name = pageName;
  if (image) {
    // A picture goes on a page not yet in use, so it replaces no drawing while one of the
    // kMaxPages is free.
    page = FirstFreePage();
    TRenderer& renderer = TRenderer::Instance();
    TMaterial material = plainMaterial;
    if (material.textureCount > 0) {
      material.textures[0].texture = image;
    }
    TQuadBatch full;
    full.Init(1, 1);
    full.Begin();
    const int32 entry = full.AddEntry(material);
    full.AddQuad(entry, {-1.0f, -1.0f, 0.0f}, {1.0f, 1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}, 0xffffffffu);
    full.End();
    // The caller may be drawing into a target of its own, so that one is put back afterwards.
    TResTexture* previous = renderer.GetRenderTarget();
    renderer.SetRenderTarget(pageTarget.Get());
    renderer.SetCamera(g_identityCamera);
    full.Draw(g_identityMatrix);
    renderer.SetRenderTarget(previous);
    // The picture has no file of its own yet; this makes the next save write it.
    dirty = true;
  } else {
    page = GetRememberedPage();
    LoadPage();
  }
  // The hover index is reset directly, so the nodes the last hover may have left showing are
  // hidden here as well.
  menu.hovered = -1;
  for (int32 i = 0; i < menu.itemCount; ++i) {
    if (menu.items[i].showNode != nullptr) {
      menu.items[i].showNode->visible = false;
    }
  }
  menu.Redraw();
  menu.SetLabelText(HashName("TITLE"), name.CStr());
  SetPage(page);
  LogPrintf("Sketch pad: \"%s\" open at page %i", name.CStr(), page + 1);
}

int32 TSketchPad::Update(float /*dt*/) {
  if (!open) {
    return 0;
  }
  TSketchPointer pointer;
  TCursor::GetUiPosition(pointer.uiX, pointer.uiY);
  const TMouse* mouse = TInputSystem::Instance().GetMouse();
  const TRenderer& renderer = TRenderer::Instance();
  // The sizes are divisors, so with no mouse or an empty back buffer the fractions stay 0.
  if (mouse != nullptr && renderer.GetWidth() > 0 && renderer.GetHeight() > 0) {
    pointer.u = float(mouse->cursorX) / float(renderer.GetWidth());
    pointer.v = float(mouse->cursorY) / float(renderer.GetHeight());
  }
  return UpdateWith(pointer, menu.Update());
}

// Returns 1 only in the call that closes the pad, otherwise 0. The menu's pick is handled before
// the drawing, so a stroke made in the same frame goes on the page just turned to.
int32 TSketchPad::UpdateWith(const TSketchPointer& pointer, uint32 picked) {
  if (!open) {
    return 0;
  }
  const TInputSystem& input = TInputSystem::Instance();
  // Stays true only for a pick handled here. Cancel closes the pad when it is false, so a cancel
  // in the same frame as a tool change or a page turn has no effect.
  bool known = true;
  if (picked == HashName("CLEAR")) {
    TRenderer::Instance().ClearRenderTarget(pageTarget.Get(), TColor(1.0f, 1.0f, 1.0f, 1.0f));
    dirty = true;
  } else if (picked == HashName("PREVPAGE")) {
    ChangePage(-1);
  } else if (picked == HashName("NEXTPAGE")) {
    ChangePage(1);
  } else if (picked == HashName("DONE")) {
    known = false;
  } else {
    known = false;
    for (const TToolSize& size : kToolSizes) {
      if (picked == HashName(size.item)) {
        tool = size.tool;
        radius = size.radius;
        known = true;
      }
    }
  }
  if (picked == HashName("DONE") || (!known && input.ActionPressed(kCancelAction))) {
    // The page is saved while name and page still describe it; the number is then remembered under
    // the name, so a later Open without a picture returns to this page.
    SavePage();
    rememberedPages.Set(name, page);
    open = false;
    LogPrintf("Sketch pad: \"%s\" done at page %i", name.CStr(), page + 1);
    SelectCursor(0);
    return 1;
  }

  // Empties the batch of last frame's footprint, so that the early returns below leave nothing for
  // Render to draw.
  strokeQuads.Begin();
  strokeQuads.End();

  const TCamera& camera = scene.GetCamera();
  const float u = std::clamp(pointer.u, 0.0f, 1.0f);
  const float v = std::clamp(pointer.v, 0.0f, 1.0f);
  // Two points on the line of sight under the mouse. The fractions become -1..1 with y turned
  // upwards: u 0.75 and v 0.25 give 0.5 and 0.5.
  const TVec3 p0 = camera.Unproject({2.0f * u - 1.0f, 1.0f - 2.0f * v, camera.nearZ});
  const TVec3 p1 = camera.Unproject({2.0f * u - 1.0f, 1.0f - 2.0f * v, 100.0f});
  TPlane plane;
  const TVec3 normal = toPad.GetRow(2);
  const TVec3 point = toPad.GetRow(3);
  plane.Set(normal, -Vec3Dot(normal, point));
  TVec3 hit;
  if (!IntersectLinePlane(p0, p1, plane, hit)) {
    SelectCursor(0);
    return 0;
  }
  // Doubling takes the node's -0.5..0.5 to the -1..1 in which strokes are drawn, so 0.25 becomes
  // 0.5.
  const TVec3 onPad = Vec3TransformCoord(hit, toPad) * 2.0f;
  const TVec3 prev = position;
  // Stored before the bounds test: when a held stroke leaves the pad and comes back, its next band
  // starts at the last point outside and reaches the edge without a gap.
  position = onPad;
  if (position.x < -1.0f || position.x > 1.0f || position.y < -1.0f || position.y > 1.0f) {
    SelectCursor(0);
    return 0;
  }
  SelectCursor(1);
  const bool newPress = input.ActionPressed(kDrawActionA) || input.ActionPressed(kDrawActionB);
  // Needs a press on the pad since Open, so a button still held down from opening it draws
  // nothing.
  if (newPress) {
    drawing = true;
  }
  const bool held = input.actions[kDrawActionA] != 0.0f || input.actions[kDrawActionB] != 0.0f;
  if (drawing && held) {
    // A new stroke starts where the button went down: joining it to last
    // frame's cursor would draw a band that can merge two separate shapes.
    DrawStroke(newPress ? position : prev);
  }
  // Refills the batch that DrawStroke has just drawn into the page, so it has to come second;
  // Render then finds only the footprint.
  DrawFootprint(pointer);
  return 0;
}

// Builds the band that joins two cursor positions and returns how many quads it made, 0 or 1. A
// move shorter than 0.001 makes none, as the dot alone covers it. The corners run clockwise, with
// y up, for the pen and for each eraser direction.
int32 TSketchPad::StrokeQuads(int32 strokeTool, float rx, float ry, const TVec3& prev, const TVec3& pos,
                              TVert band[4]) {
  const TVec3 delta = pos - prev;
  if (Vec3LengthSq(delta) < 0.000001f) {
    return 0;
  }
  const uint32 colour = strokeTool == 0 ? kPenColour : kEraserColour;
  if (strokeTool == 0) {
    // The move turned by a right angle, brought to length 1 and scaled on each axis. A move to the
    // right gives (0, -1), so the band reaches ry above and ry below the line.
    float nx = delta.y;
    float ny = -delta.x;
    const float length = std::sqrt(nx * nx + ny * ny);
    // A move along z alone passes the test above but has no length here, and dividing by it would
    // give NaN.
    if (length > 0.0f) {
      nx /= length;
      ny /= length;
    }
    const TVec3 o{nx * rx, ny * ry, 0.0f};
    band[0] = Vertex(pos - o, colour, 0.0f, 0.0f);
    band[1] = Vertex(pos + o, colour, 0.0f, 0.0f);
    band[2] = Vertex(prev + o, colour, 0.0f, 0.0f);
    band[3] = Vertex(prev - o, colour, 0.0f, 0.0f);
    return 1;
  }
  // The eraser is an upright square, so its band joins the two corners that lie across the move.
  // Going right and down, these are the upper right and lower left ones; the squares drawn at both
  // ends cover the rest.
  auto corner = [&](const TVec3& c, float sx, float sy) { return Vertex({c.x + sx * rx, c.y + sy * ry, 0.0f}, colour, 0, 0); };
  const bool right = delta.x >= 0.0f;
  const bool down = delta.y <= 0.0f;
  if (right && down) {
    band[0] = corner(pos, 1, 1);
    band[1] = corner(pos, -1, -1);
    band[2] = corner(prev, -1, -1);
    band[3] = corner(prev, 1, 1);
  } else if (!right && down) {
    // Moves to the left start with the corners at prev instead of pos, which keeps the winding the
    // same.
    band[0] = corner(prev, -1, 1);
    band[1] = corner(prev, 1, -1);
    band[2] = corner(pos, 1, -1);
    band[3] = corner(pos, -1, 1);
  } else if (right) {
    band[0] = corner(pos, -1, 1);
    band[1] = corner(pos, 1, -1);
    band[2] = corner(prev, 1, -1);
    band[3] = corner(prev, -1, 1);
  } else {
    band[0] = corner(prev, 1, 1);
    band[1] = corner(prev, -1, -1);
    band[2] = corner(pos, -1, -1);
    band[3] = corner(pos, 1, 1);
  }
  return 1;
}

void TSketchPad::DrawStroke(const TVec3& prev) {
  dirty = true;
  strokeQuads.Begin();
  const int32 dots = strokeQuads.AddEntry(tool == 0 ? dotMaterial : plainMaterial);
  const int32 bands = strokeQuads.AddEntry(plainMaterial);
  // The page spans -1..1, a width of 2. A pen of 10 on a page of 1000 gives rx 0.01, a dot 0.02
  // across, or a hundredth of the page.
  const float rx = radius / pageWidth;
  const float ry = radius / pageHeight;
  const uint32 colour = tool == 0 ? kPenColour : kEraserColour;
  auto dot = [&](const TVec3& c) {
    strokeQuads.AddQuad(dots, {c.x - rx, c.y - ry, c.z}, {c.x + rx, c.y + ry, c.z}, {0.0f, 1.0f}, {1.0f, 0.0f},
                        colour);
  };
  dot(position);
  TVert band[4];
  // At a new press prev is the position itself, so no band is made and a single dot remains.
  // Otherwise the dot at prev rounds off the joint with the band before it.
  if (StrokeQuads(tool, rx, ry, prev, position, band) > 0) {
    dot(prev);
    if (tool == 0) {
      band[0].z = band[1].z = position.z;
      band[2].z = band[3].z = prev.z;
    }
    strokeQuads.AddQuadVertices(bands, band);
  }
  strokeQuads.End();

  TRenderer& renderer = TRenderer::Instance();
  TResTexture* previous = renderer.GetRenderTarget();
  renderer.SetRenderTarget(pageTarget.Get());
  renderer.SetCamera(pageCamera);
  strokeQuads.Draw(pageCamera.matrix);
  renderer.SetRenderTarget(previous);
}

// Shows the tool's size at the mouse in interface units, not on the page: a pen of 10 gives a mark
// 4.4 units across.
void TSketchPad::DrawFootprint(const TSketchPointer& pointer) {
  strokeQuads.Begin();
  const int32 entry = strokeQuads.AddEntry(tool == 0 ? dotMaterial : plainMaterial);
  const float half = radius * 0.22f;
  const float x = float(pointer.uiX);
  const float y = float(pointer.uiY);
  strokeQuads.AddQuad(entry, {x - half, y - half, 0.0f}, {x + half, y + half, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.0f},
                      tool == 0 ? kPenColour : kEraserFootprint);
  strokeQuads.End();
}

void TSketchPad::SelectCursor(int32 cell) {
  if (cursor != nullptr) {
    cursor->Select(cell, 1.0f);
  }
}

void TSketchPad::Render() {
  TRenderer& renderer = TRenderer::Instance();
  renderer.SetCamera(scene.GetCamera());
  scene.Render();
  menu.Render();
  // The footprint is laid out in interface units, so it needs the screen camera, and it comes last
  // to lie over the pad and the menu.
  renderer.SetCamera(g_screenCamera);
  strokeQuads.Draw(g_identityMatrix);
}

// Writes the page on the pad if it is dirty, then tries the held ones again. The result is false
// only when the pad's own page could not be written. dirty is left set here; LoadPage settles it
// for the page that follows.
bool TSketchPad::SavePage() {
  bool saved = true;
  if (dirty && pageTarget && pageTarget->GetTexture() != nullptr) {
    const TString path = GetPagePath(name, page);
    RemoveStaleFiles(Folder());
    const TTexture& texture = *pageTarget->GetTexture();
    saved = texture.SaveSurface(path);
    if (saved && IsPageHeld(name, page)) {
      // The held copy is older than the file just written, and a later SaveHeldPages would write
      // it over that file.
      heldPages.erase(heldPages.begin() + FindHeld(name, page));
    } else if (!saved) {
      LogPrintf("Sketch pad: the page %s was not saved; it is kept here and saved again with the next page saved",
                path.CStr());
      Hold(texture);
    }
  }
  SaveHeldPages();
  ShowPageLabel();
  return saved;
}

int32 TSketchPad::FindHeld(const TString& pageName, int32 p) const {
  for (size_t i = 0; i < heldPages.size(); ++i) {
    if (heldPages[i].page == p && heldPages[i].name == pageName) {
      return int32(i);
    }
  }
  return -1;
}

bool TSketchPad::IsPageHeld(const TString& pageName, int32 p) const { return FindHeld(pageName, p) >= 0; }

// Keeps a copy of the current page's pixels, because pageTarget is reused for the next page. A
// page already held gets its copy refreshed, so there is one for each name and page. If no copy
// can be made the page is not held, and ChangePage then refuses to leave it.
void TSketchPad::Hold(const TTexture& texture) {
  int32 index = FindHeld(name, page);
  if (index < 0) {
    THeldPage held;
    held.name = name;
    held.page = page;
    held.copy = TRenderer::Instance().CreateRenderTarget(kTargetSize, kTargetSize, TEXFMT_A8R8G8B8);
    if (!held.copy || held.copy->GetTexture() == nullptr) {
      LogPrintf("Sketch pad: no room to keep the unsaved page %i of \"%s\"", page + 1, name.CStr());
      return;
    }
    heldPages.push_back(held);
    index = int32(heldPages.size()) - 1;
  }
  heldPages[size_t(index)].copy->GetTexture()->CopyPixelDataFrom(texture);
}

void TSketchPad::SaveHeldPages() {
  // The index moves on only when an entry stays, since erasing brings the next one to the same
  // place. held refers into the vector, so it is logged before the erase.
  for (size_t i = 0; i < heldPages.size();) {
    const THeldPage& held = heldPages[i];
    // A dirty page on the pad has just been tried from the pad itself.
    if (dirty && held.page == page && held.name == name) {
      ++i;
      continue;
    }
    if (held.copy->GetTexture()->SaveSurface(GetPagePath(held.name, held.page))) {
      LogPrintf("Sketch pad: the held page %i of \"%s\" is saved now", held.page + 1, held.name.CStr());
      heldPages.erase(heldPages.begin() + std::ptrdiff_t(i));
    } else {
      ++i;
    }
  }
}

// Fills the pad from the held copy first, then from the file, and with white when there is
// neither. A missing file is simply a new page; only a file that exists but cannot be read is
// logged.
void TSketchPad::LoadPage() {
  TTexture* texture = pageTarget ? pageTarget->GetTexture() : nullptr;
  const int32 held = FindHeld(name, page);
  if (held >= 0 && texture != nullptr) {
    // Still unsaved: the drawing comes from memory and stays dirty, so the
    // next save writes it.
    texture->CopyPixelDataFrom(*heldPages[size_t(held)].copy->GetTexture());
    dirty = true;
    return;
  }
  const TString path = GetReadPagePath(name, page);
  if (texture == nullptr || !FileExists(path) || !texture->LoadSurface(path)) {
    if (FileExists(path)) {
      LogPrintf("Sketch pad: cannot load the page %s; a blank page instead", path.CStr());
    }
    TRenderer::Instance().ClearRenderTarget(pageTarget.Get(), TColor(1.0f, 1.0f, 1.0f, 1.0f));
  }
  dirty = false;
}

void TSketchPad::ChangePage(int32 delta) {
  // Going back from the first page stays at 0 and ends at the next test.
  const int32 next = std::max(page + delta, 0);
  if (next == page) {
    return;
  }
  // A page that does not reach its file is held, so it is not lost by
  // turning; one that could not even be held keeps the pad on it.
  if (dirty && !SavePage() && !IsPageHeld(name, page)) {
    return;
  }
  // Tested after the save, which may just have created the file. A page with nothing stored has no
  // next one, so empty pages do not pile up: with two pages stored, the blank third can be reached
  // but not a fourth.
  if (next > page && !PageExists(name, page)) {
    return;
  }
  // LoadPage reads the page number that SetPage stores, so the order matters.
  SetPage(next);
  LoadPage();
}

void TSketchPad::SetPage(int32 p) {
  page = p;
  ShowPageLabel();
  menu.SetItemEnabled(PageExists(name, p), HashName("NEXTPAGE"));
  menu.SetItemEnabled(p != 0, HashName("PREVPAGE"));
}

void TSketchPad::ShowPageLabel() {
  const TString text = IsPageHeld(name, page) ? TString::Formatted("PAGE %i - NOT SAVED", page + 1)
                                              : TString::Formatted("PAGE %i", page + 1);
  menu.SetLabelText(HashName("PAGE"), text.CStr());
}

// Pages count from 0 in the code and from 1 in file names and labels: page 0 ends in "-1.png".
TString TSketchPad::GetPagePath(const TString& pageName, int32 p) const {
  return TString::Formatted("%s%s-%i.png", Folder().CStr(), SafeFileName(pageName).CStr(), p + 1);
}

TString TSketchPad::EarlierPagePath(const TString& pageName, int32 p) const {
  return TString::Formatted("%s%s-%i.png", Folder().CStr(), EarlierFileName(pageName).CStr(), p + 1);
}

// The present naming wins over the earlier one. When neither file exists the present path is
// returned, so callers still have to test it. Saving uses GetPagePath, so an earlier page gets a
// file of the present naming once it is changed.
TString TSketchPad::GetReadPagePath(const TString& pageName, int32 p) const {
  const TString path = GetPagePath(pageName, p);
  if (FileExists(path)) {
    return path;
  }
  const TString earlier = EarlierPagePath(pageName, p);
  return FileExists(earlier) ? earlier : path;
}

// A held page counts as existing although its file may not, so its number is not given to a new
// drawing.
bool TSketchPad::PageExists(const TString& pageName, int32 p) const {
  return IsPageHeld(pageName, p) || FileExists(GetReadPagePath(pageName, p));
}

// Empty when no page is remembered for the name; otherwise the path may still name a file that
// does not exist.
TString TSketchPad::GetRememberedPagePath(const TString& pageName) const {
  const int32 index = rememberedPages.Find(pageName.CStr());
  if (index < 0) {
    return TString();
  }
  return GetReadPagePath(pageName, rememberedPages[index].value);
}

int32 TSketchPad::FirstFreePage() const {
  for (int32 p = 0; p < kMaxPages; ++p) {
    if (!PageExists(name, p)) {
      return p;
    }
  }
  // With all kMaxPages in use, the page written longest ago is taken again.
  return OldestPage();
}

int32 TSketchPad::OldestPage() const {
  int32 oldest = 0;
  uint64 oldestTime = 0;
  bool found = false;
  // The files of both namings; an earlier file counts only for a page that
  // has no file of its own yet (that is the one read).
  const TString safe = SafeFileName(name);
  const TString earlier = EarlierFileName(name);
  for (const TString* form : {&safe, &earlier}) {
    // When both namings agree, a second search would only find the same files.
    if (form == &earlier && earlier == safe) {
      break;
    }
    TFileFinder finder(Folder() + *form + "-*.png");
    while (finder.Next()) {
      const int32 number = ParsePageNumber(finder.GetPath());
      // The pattern also matches files of longer names: for "Lab" it finds "Lab-2-1.png", whose
      // "2-1" is no number and is skipped. The second test drops an earlier file whose page has
      // one of the present naming.
      if (number < 0 || GetFileNamePart(GetReadPagePath(name, number)) != finder.GetEntry().fileName) {
        continue;
      }
      const uint64 time = static_cast<uint64>(finder.GetEntry().lastWriteTime);
      // found lets the first file in whatever its time, as oldestTime starts at 0; of equal times
      // the last one found wins.
      if (!found || time <= oldestTime) {
        oldest = number;
        oldestTime = time;
        found = true;
      }
    }
  }
  return oldest;
}

// Gives the page, counted from 0, that a file of the current name holds, or -1 for any other file:
// "Lab-12.png" gives 11. A number of 0 in the name also comes out as -1.
int32 TSketchPad::ParsePageNumber(const TString& path) const {
  // Only the file's own name counts: the name searched in the whole path
  // could match a folder.
  const TString fileName = GetFileNamePart(path);
  TString prefix = SafeFileName(name) + "-";
  if (fileName.Find(prefix.CStr()) != 0) {
    prefix = EarlierFileName(name) + "-";
  }
  const char* text = fileName.CStr();
  const int32 prefixLength = prefix.Length();
  // The 4 is the length of ".png"; the name must be longer still, so that at least one digit
  // remains.
  if (fileName.Length() <= prefixLength + 4 || fileName.Find(prefix.CStr()) != 0) {
    return -1;
  }
  const int32 end = fileName.Length() - 4;
  if (fileName.Find(".png", end) != end) {
    return -1;
  }
  int32 number = 0;
  for (int32 i = prefixLength; i < end; ++i) {
    // The limit is tested before each digit is added, so number cannot pass 1000009 and never
    // overflows.
    if (text[i] < '0' || text[i] > '9' || number > 100000) {
      return -1;
    }
    number = number * 10 + (text[i] - '0');
  }
  return number - 1;
}

// The page at which the pad was last closed for this name, or else the first free one.
int32 TSketchPad::GetRememberedPage() const {
  const int32 index = rememberedPages.Find(name.CStr());
  return index >= 0 ? rememberedPages[index].value : FirstFreePage();
}
