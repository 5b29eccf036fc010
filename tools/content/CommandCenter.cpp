// The command center's scenes and the pen's dot:
//   "captureScene.sce"      the 3D set: the camera monitor ("Screen"), the page
//                           screen ("Sketch"), two data-flow cables
//                           ("DataFlowScreen", "DataFlowSketch"), the transmit
//                           button ("TransmitRedButton") and the spot the
//                           design preview stands on ("CharacterSpot"), which
//                           grows in from frame 0 to frame 1;
//   "commandCenterBack.sce" the room behind it;
//   "sketchPad.sce"         the drawing pad: the page ("Sketch", a unit quad
//                           scaled to the page's 1000 x 1200 shape) on a board;
//   "PenDot.dds"            the pen's round dot, white, opaque inside its
//                           circle and clear outside.
// All three scenes are seen by a camera at z = -1350 looking at the origin;
// rectangles face it (clockwise as seen), x right and y up.
#include <cmath>
#include <numbers>

#include "media/SceneWriter.h"
#include "tools/DataFiles.h"
#include "tools/content/Generator.h"

namespace {

namespace fs = std::filesystem;

TVertWithNorm Vertex(float x, float y, float z, uint32 color, float u, float v) {
  return TVertWithNorm{x, y, z, 0.0f, 0.0f, -1.0f, color, u, v};
}

// A rectangle facing the camera with texture coordinates 0..1 (v down, or v
// up for pictures whose first row is their bottom), top and bottom colours.
void AddRect(TSceneFileMesh& mesh, float x0, float y0, float x1, float y1, float z, uint32 top, uint32 bottom,
             bool vUp = false) {
  const uint16 base = uint16(mesh.vertices.Count());
  const float vTop = vUp ? 1.0f : 0.0f;
  mesh.vertices.Append(Vertex(x0, y0, z, bottom, 0.0f, 1.0f - vTop));
  mesh.vertices.Append(Vertex(x0, y1, z, top, 0.0f, vTop));
  mesh.vertices.Append(Vertex(x1, y1, z, top, 1.0f, vTop));
  mesh.vertices.Append(Vertex(x1, y0, z, bottom, 1.0f, 1.0f - vTop));
  for (const uint16 i : {0, 1, 2, 0, 2, 3}) {
    mesh.subMeshes[0].indices.Append(uint16(base + i));
  }
}

// A flat disc of n segments facing the camera.
void AddDisc(TSceneFileMesh& mesh, float cx, float cy, float radius, float z, int32 n, uint32 centre, uint32 rim) {
  const uint16 base = uint16(mesh.vertices.Count());
  mesh.vertices.Append(Vertex(cx, cy, z, centre, 0.5f, 0.5f));
  for (int32 i = 0; i < n; ++i) {
    const float a = float(i) * 2.0f * float(std::numbers::pi) / float(n);
    mesh.vertices.Append(Vertex(cx + radius * std::cos(a), cy + radius * std::sin(a), z, rim, 0.0f, 0.0f));
  }
  for (int32 i = 0; i < n; ++i) {
    // Counter-clockwise angles: (centre, next, this) runs clockwise on screen.
    mesh.subMeshes[0].indices.Append(base);
    mesh.subMeshes[0].indices.Append(uint16(base + 1 + (i + 1) % n));
    mesh.subMeshes[0].indices.Append(uint16(base + 1 + i));
  }
}

TSceneFileMesh& NewMesh(TSceneFile& file, const char* name, int32 material) {
  TSceneFileMesh& mesh = file.meshes.AppendNew();
  mesh.name = name;
  mesh.subMeshes.AppendNew().material = material;
  return mesh;
}

int32 NewNode(TSceneFile& file, const char* name, int32 parent, int32 mesh, const TVec3& position) {
  TSceneFileNode& node = file.nodes.AppendNew();
  node.name = name;
  node.parent = parent;
  node.mesh = mesh;
  node.tracks.positionKeys.Append({0, position});
  return file.nodes.Count() - 1;
}

int32 NewMaterial(TSceneFile& file, const char* name, const char* effect) {
  TSceneFileMaterial& material = file.materials.AppendNew();
  material.name = name;
  material.effect = effect;
  return file.materials.Count() - 1;
}

// The camera every scene of the screen is seen by; returns ROOT.
int32 AddRootAndCamera(TSceneFile& file, const char* cameraName) {
  const int32 root = NewNode(file, "ROOT", -1, -1, TVec3{0, 0, 0});
  const int32 cameraNode = NewNode(file, "Camera", root, -1, TVec3{0, 0, -1350});
  const int32 target = NewNode(file, "CameraTarget", root, -1, TVec3{0, 0, 0});
  TSceneFileCamera& camera = file.cameras.AppendNew();
  camera.name = cameraName;
  camera.node = cameraNode;
  camera.target = target;
  camera.nearPlane = 10.0f;
  camera.farPlane = 5000.0f;
  camera.fovKeys.Append({0, float(std::numbers::pi / 3.0)});
  return root;
}

bool Write(const fs::path& path, const TSceneFile& file) {
  TArray<uint8> bytes;
  file.WriteBytes(bytes);
  return databuild::WriteBytes(path, bytes.Data(), size_t(bytes.Count()));
}

constexpr uint32 kCasingTop = 0xff8796b0u;
constexpr uint32 kCasingBottom = 0xff55627au;
constexpr uint32 kBezel = 0xff1c2233u;

bool WriteCaptureScene(const fs::path& data) {
  TSceneFile file;
  const int32 panel = NewMaterial(file, "capture-panel", "dialog-panel.fx");
  const int32 screen = NewMaterial(file, "capture-screen", "capture-screen.fx");
  file.materials[screen].AddTexture("Sampler_Camera", "White.dds");
  file.materials[screen].AddTexture("Sampler_Overlay", "White.dds");
  file.materials[screen].AddParameter("ViewParams", 0, 0, 0, 0);
  const int32 sketch = NewMaterial(file, "capture-sketch", "capture-sketch.fx");
  file.materials[sketch].AddTexture("Sampler_Result", "White.dds");
  file.materials[sketch].AddTexture("Sampler_Page", "White.dds");
  file.materials[sketch].AddTexture("Sampler_DataFlow", "White.dds");
  file.materials[sketch].AddParameter("ViewParams", 0, 0, 0, 0);
  const int32 flowScreen = NewMaterial(file, "capture-flow-screen", "capture-flow.fx");
  file.materials[flowScreen].AddParameter("FlowParams", 0, 0, 0, 0);
  const int32 flowSketch = NewMaterial(file, "capture-flow-sketch", "capture-flow.fx");
  // Pulses while the mode has a drawing: the switch is 0 then.
  file.materials[flowSketch].AddParameter("FlowParams", 0, 1, 1, 0);

  // The consoles: the monitor's casing, the page screen's frame, the
  // transmit pedestal and the design's stand.
  TSceneFileMesh& consoles = NewMesh(file, "Consoles", panel);
  AddRect(consoles, -250, -40, 10, 165, 8, kCasingTop, kCasingBottom);    // monitor casing
  AddRect(consoles, -240, -30, 0, 155, 7, kBezel, kBezel);                // its bezel
  AddRect(consoles, -140, -70, -100, -40, 8, kCasingBottom, kCasingBottom);  // its neck
  AddRect(consoles, 25, -170, 275, 135, 8, kCasingTop, kCasingBottom);    // page screen frame
  AddRect(consoles, 35, -160, 265, 125, 7, kBezel, kBezel);               // its bezel
  AddRect(consoles, 90, -330, 210, -230, 8, kCasingTop, kCasingBottom);   // transmit pedestal
  consoles.ComputeBounds();
  const int32 consolesMesh = file.meshes.Count() - 1;

  // The monitor: 4:3 like the camera picture. The camera connection hands
  // the picture over bottom row first, and the page outline over it is drawn
  // the same way up: v runs up the monitor, or the page would stand on its
  // head.
  TSceneFileMesh& screenMesh = NewMesh(file, "Screen", screen);
  AddRect(screenMesh, -230, -20, -10, 145, 6, 0xffffffffu, 0xffffffffu, true);
  screenMesh.ComputeBounds();
  const int32 screenIndex = file.meshes.Count() - 1;

  // The page screen: the page's 1000 x 1200 shape.
  TSceneFileMesh& sketchMesh = NewMesh(file, "Sketch", sketch);
  AddRect(sketchMesh, 45, -150, 255, 102, 6, 0xffffffffu, 0xffffffffu);
  sketchMesh.ComputeBounds();
  const int32 sketchIndex = file.meshes.Count() - 1;

  // From the monitor to the page screen, and from the page screen down to
  // the transmit button.
  TSceneFileMesh& flowScreenMesh = NewMesh(file, "DataFlowScreen", flowScreen);
  AddRect(flowScreenMesh, 0, 60, 45, 72, 7.5f, 0xff40e0ffu, 0xff40e0ffu);
  flowScreenMesh.ComputeBounds();
  const int32 flowScreenIndex = file.meshes.Count() - 1;
  TSceneFileMesh& flowSketchMesh = NewMesh(file, "DataFlowSketch", flowSketch);
  // u runs along the cable, top to bottom.
  {
    const uint16 base = uint16(flowSketchMesh.vertices.Count());
    const uint32 c = 0xffff6040u;
    flowSketchMesh.vertices.Append(Vertex(144, -230, 7.5f, c, 1.0f, 1.0f));
    flowSketchMesh.vertices.Append(Vertex(144, -170, 7.5f, c, 0.0f, 1.0f));
    flowSketchMesh.vertices.Append(Vertex(156, -170, 7.5f, c, 0.0f, 0.0f));
    flowSketchMesh.vertices.Append(Vertex(156, -230, 7.5f, c, 1.0f, 0.0f));
    for (const uint16 i : {0, 1, 2, 0, 2, 3}) {
      flowSketchMesh.subMeshes[0].indices.Append(uint16(base + i));
    }
  }
  flowSketchMesh.ComputeBounds();
  const int32 flowSketchIndex = file.meshes.Count() - 1;

  TSceneFileMesh& button = NewMesh(file, "TransmitButton", panel);
  AddDisc(button, 0, 0, 36, 0, 24, 0xff801010u, 0xff801010u);
  AddDisc(button, 0, 0, 30, -1, 24, 0xffff5a4au, 0xffc01818u);
  button.ComputeBounds();
  const int32 buttonIndex = file.meshes.Count() - 1;

  TSceneFileMesh& stand = NewMesh(file, "Stand", panel);
  AddRect(stand, -60, -8, 60, 8, 0, 0xff6a7ea8u, 0xff3a4868u);
  AddDisc(stand, 0, 8, 60, 1, 24, 0xff2a3650u, 0xff2a3650u);
  stand.ComputeBounds();
  const int32 standIndex = file.meshes.Count() - 1;

  const int32 root = AddRootAndCamera(file, "CaptureCamera");
  NewNode(file, "Consoles", root, consolesMesh, TVec3{0, 0, 0});
  NewNode(file, "ScreenNode", root, screenIndex, TVec3{0, 0, 0});
  NewNode(file, "SketchNode", root, sketchIndex, TVec3{0, 0, 0});
  NewNode(file, "DataFlowScreenNode", root, flowScreenIndex, TVec3{0, 0, 0});
  NewNode(file, "DataFlowSketchNode", root, flowSketchIndex, TVec3{0, 0, 0});
  NewNode(file, "TransmitRedButton", root, buttonIndex, TVec3{150, -280, 6});
  // The design's stand rises and grows in with the preview. Nothing in front
  // hides it, so at frame 0 it is too small to see: a stand merely sunk into
  // the desk would still show its top half.
  const int32 standNode = NewNode(file, "StandNode", root, standIndex, TVec3{-120, -330, -20});
  TTransformTracks& standTracks = file.nodes[standNode].tracks;
  standTracks.positionKeys.Append({256, TVec3{-120, -250, -20}});
  standTracks.scaleKeys.Append({0, TVec3{0.01f, 0.01f, 0.01f}});
  standTracks.scaleKeys.Append({256, TVec3{1, 1, 1}});
  const int32 spot = NewNode(file, "CharacterSpot", root, -1, TVec3{-120, -330, -40});
  TTransformTracks& spotTracks = file.nodes[spot].tracks;
  spotTracks.positionKeys.Append({256, TVec3{-120, -242, -40}});
  spotTracks.scaleKeys.Append({0, TVec3{0.01f, 0.01f, 0.01f}});
  spotTracks.scaleKeys.Append({256, TVec3{1, 1, 1}});
  return Write(data / "captureScene.sce", file);
}

bool WriteCommandCenterBack(const fs::path& data) {
  TSceneFile file;
  const int32 panel = NewMaterial(file, "back-panel", "dialog-panel.fx");
  TSceneFileMesh& room = NewMesh(file, "Room", panel);
  // A deep blue wall with a floor, lit from above, and a faint grid.
  AddRect(room, -1400, -200, 1400, 1100, 600, 0xff0b1430u, 0xff1a2a55u);
  AddRect(room, -1400, -1100, 1400, -200, 600, 0xff2a3048u, 0xff101420u);
  for (int32 i = -13; i <= 13; ++i) {
    const float x = float(i) * 100.0f;
    AddRect(room, x - 1.5f, -200, x + 1.5f, 1100, 599, 0xff1f3468u, 0xff2a4480u);
  }
  for (int32 j = 0; j < 12; ++j) {
    const float y = -200.0f + float(j) * 100.0f;
    AddRect(room, -1400, y - 1.5f, 1400, y + 1.5f, 599, 0xff2a4480u, 0xff2a4480u);
  }
  // The desk the consoles stand on.
  AddRect(room, -700, -420, 700, -330, 300, 0xff5a6478u, 0xff2c3240u);
  room.ComputeBounds();
  const int32 root = AddRootAndCamera(file, "BackCamera");
  NewNode(file, "RoomNode", root, 0, TVec3{0, 0, 0});
  return Write(data / "commandCenterBack.sce", file);
}

bool WriteSketchPadScene(const fs::path& data) {
  TSceneFile file;
  const int32 panel = NewMaterial(file, "pad-board", "dialog-panel.fx");
  const int32 page = NewMaterial(file, "pad-page", "sketch-page.fx");
  file.materials[page].AddTexture("Sampler_Drawing", "White.dds");
  file.materials[page].AddTexture("Sampler_Page", "White.dds");

  TSceneFileMesh& board = NewMesh(file, "Board", panel);
  AddRect(board, -275, -325, 275, 325, 4, 0xff8a6a44u, 0xff5c4428u);   // the board
  AddRect(board, -60, 312, 60, 340, 3, 0xffb0b8c8u, 0xff7a8498u);      // its clip
  board.ComputeBounds();
  // The page: a unit quad the node scales to 500 x 600, so that the pad's
  // inverse matrix times 2 gives -1..1 across it.
  TSceneFileMesh& sheet = NewMesh(file, "Sketch", page);
  AddRect(sheet, -0.5f, -0.5f, 0.5f, 0.5f, 0, 0xffffffffu, 0xffffffffu);
  sheet.ComputeBounds();

  const int32 root = AddRootAndCamera(file, "PadCamera");
  NewNode(file, "BoardNode", root, 0, TVec3{0, -10, 0});
  const int32 sketchNode = NewNode(file, "Sketch", root, 1, TVec3{0, -10, 0});
  TTransformTracks& tracks = file.nodes[sketchNode].tracks;
  tracks.scaleKeys.Append({0, TVec3{500, 600, 1}});
  // Frame 1 is where the pad is sampled; the same place.
  tracks.positionKeys.Append({256, TVec3{0, -10, 0}});
  tracks.scaleKeys.Append({256, TVec3{500, 600, 1}});
  return Write(data / "sketchPad.sce", file);
}

// White, its alpha 1 inside the radius and 0 outside. The dots are blended
// into the sketch page's target, alpha included: a soft edge would leave the
// page part see-through in a ring at every dot (faint white rings in the
// page files and wherever the page is shown over something).
bool WritePenDot(const fs::path& data) {
  constexpr int32 kSize = 32;
  std::vector<uint32> pixels(kSize * kSize);
  for (int32 y = 0; y < kSize; ++y) {
    for (int32 x = 0; x < kSize; ++x) {
      const float dx = float(x) + 0.5f - kSize / 2.0f;
      const float dy = float(y) + 0.5f - kSize / 2.0f;
      const float r = std::sqrt(dx * dx + dy * dy);
      const uint32 alpha = r <= kSize / 2.0f ? 0xffu : 0u;
      pixels[size_t(y * kSize + x)] = (alpha << 24) | 0x00ffffffu;
    }
  }
  return databuild::WriteDds(data / "PenDot.dds", kSize, kSize, pixels);
}

const databuild::TGeneratorRegistration kCapture("captureScene", &WriteCaptureScene);
const databuild::TGeneratorRegistration kBack("commandCenterBack", &WriteCommandCenterBack);
const databuild::TGeneratorRegistration kPad("sketchPad", &WriteSketchPadScene);
const databuild::TGeneratorRegistration kDot("PenDot", &WritePenDot);

}  // namespace
