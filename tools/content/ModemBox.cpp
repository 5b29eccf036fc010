// "modemBox.sce": the incoming-fax box, seen by its own camera: a fax
// machine's panel with a strip of paper coming out of its slot, the message
// in the middle ("MessageSpot") and the three buttons under it ("YesSpot",
// "NoSpot", "SelectPrinterSpot"). Frames: 0 open, 10 closed (the panel
// folded to a thin strip); the code plays 10 -> 0 to open and 0 -> 10 to
// close. Text spots face the camera with x right and y up, as the font is
// drawn with culling.
#include "media/SceneWriter.h"
#include "tools/content/Generator.h"
#include "tools/content/SceneKit.h"

namespace {

namespace fs = std::filesystem;

using databuild::AddBoxCamera;
using databuild::AddRect;
using databuild::NewMesh;
using databuild::NewNode;
using databuild::WriteScene;

bool WriteModemBoxScene(const fs::path& data) {
  TSceneFile file;
  TSceneFileMaterial& panel = file.materials.AppendNew();
  panel.name = "modem-panel";
  panel.effect = "dialog-panel.fx";

  TSceneFileMesh& mesh = NewMesh(file, "Fax", 0);
  AddRect(mesh, -340, -215, 340, 215, 6, 0xff9fb3cfu, 0xff6d7f99u);    // casing
  AddRect(mesh, -332, -207, 332, 207, 5, 0xff2a3350u, 0xff151a2du);    // panel
  AddRect(mesh, -250, 150, 250, 162, 4, 0xff0b0e18u, 0xff0b0e18u);     // paper slot
  AddRect(mesh, -230, 156, 230, 240, 3, 0xfff4f1e8u, 0xffe2ded2u);     // the fax coming out
  for (int32 line = 0; line < 4; ++line) {                              // its printed lines
    const float y = 172.0f + float(line) * 16.0f;
    AddRect(mesh, -200, y, line == 3 ? 40.0f : 200.0f, y + 4, 2, 0xff8a8a8au, 0xff8a8a8au);
  }
  AddRect(mesh, -320, -170, -180, -74, 4, 0xff3b4a78u, 0xff303c62u);   // YES key
  AddRect(mesh, -180 + 10, -170, -40, -74, 4, 0xff3b4a78u, 0xff303c62u);  // NO key
  AddRect(mesh, 0, -170, 320, -74, 4, 0xff3b4a78u, 0xff303c62u);       // SELECT PRINTER key
  AddRect(mesh, 280, 180, 300, 200, 4, 0xff40ff60u, 0xff20c040u);      // the line lamp
  mesh.ComputeBounds();

  const int32 root = NewNode(file, "ROOT", -1, -1, TVec3{0, 0, 0});
  const int32 cameraNode = NewNode(file, "Camera", root, -1, TVec3{0, 0, -1350});
  const int32 target = NewNode(file, "CameraTarget", root, -1, TVec3{0, 0, 0});
  const int32 box = NewNode(file, "Box", root, 0, TVec3{0, 20, 0});
  TTransformTracks& tracks = file.nodes[box].tracks;
  tracks.scaleKeys.Append({0, TVec3{1, 1, 1}});
  tracks.scaleKeys.Append({10 * 256, TVec3{0.6f, 0.02f, 1}});
  // The message in the middle, 280 x 180 units of its spot at 1.6.
  NewNode(file, "MessageSpot", box, -1, TVec3{0, 20, -1}, 1.6f);
  // The buttons over their keys; their mouse rectangles are the spots'
  // projections +- (20, 15), (20, 15) and (95, 15) interface units apart.
  NewNode(file, "YesSpot", box, -1, TVec3{-250, -122, -1}, 1.6f);
  NewNode(file, "NoSpot", box, -1, TVec3{-105, -122, -1}, 1.6f);
  NewNode(file, "SelectPrinterSpot", box, -1, TVec3{160, -122, -1}, 1.6f);

  AddBoxCamera(file, "ModemCamera", cameraNode, target);
  return WriteScene(data / "modemBox.sce", file);
}

const databuild::TGeneratorRegistration kRegistration("modemBox", &WriteModemBoxScene);

}  // namespace
