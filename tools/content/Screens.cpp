// The interface's generated data: the mouse cursors, the speakers' faces and
// the dialog box scene.
//
// "MouseCursors.dds": two 64 x 64 cells side by side: the pointer, its tip 18
// pixels from the cell's left on the top row, and the drawing cursor, a ring
// around the cell's centre. White with a dark outline, on transparent.
//
// "DialogFaces.dds": a 4 x 4 atlas of 64 x 64 portraits, one row per speaker
// (Colonel Ziva, Professor Dodir, the Pilot, the Bad Guy), the columns eyes
// open mouth shut, eyes open mouth open, eyes shut mouth shut, eyes shut
// mouth open.
//
// "dialogBox.sce": a panel across the bottom of the screen seen by its own
// camera, with the face at the left, the speaker's name and the page text in
// the middle ("TitleSpot", "MessageSpot") and the picture ("Display") at the
// right. Frames: 0 open; 10 -> 30 the panel unfolds from a thin strip; 39
// and 40 bob a small "more" arrow at its lower right; the arrow is hidden in
// every other frame.
#include "tools/content/Screens.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <vector>

#include "media/SceneWriter.h"
#include "tools/DataFiles.h"
#include "tools/content/Generator.h"
#include "tools/content/SceneKit.h"

namespace {

namespace fs = std::filesystem;

using databuild::AddBoxCamera;
using databuild::AddRect;
using databuild::FacingVertex;
using databuild::NewMesh;
using databuild::NewNode;
using databuild::WriteScene;

// --- a small supersampled painter -----------------------------------------

// Paints shapes into an ARGB picture at 4 x 4 samples a pixel; later shapes
// cover earlier ones.
class TPainter {
 public:
  static constexpr int32 kSamples = 4;

  TPainter(int32 width, int32 height)
      : m_width(width), m_height(height), m_samples(size_t(width * height * kSamples * kSamples), 0u) {}

  // Fills every sample whose centre (in pixels, y down) the test accepts.
  void Fill(const std::function<bool(float, float)>& inside, uint32 argb, float x0, float y0, float x1, float y1) {
    const int32 sw = m_width * kSamples;
    const int32 sx0 = std::max(0, int32(std::floor(x0 * kSamples)));
    const int32 sy0 = std::max(0, int32(std::floor(y0 * kSamples)));
    const int32 sx1 = std::min(sw, int32(std::ceil(x1 * kSamples)));
    const int32 sy1 = std::min(m_height * kSamples, int32(std::ceil(y1 * kSamples)));
    for (int32 sy = sy0; sy < sy1; ++sy) {
      for (int32 sx = sx0; sx < sx1; ++sx) {
        const float x = (float(sx) + 0.5f) / kSamples;
        const float y = (float(sy) + 0.5f) / kSamples;
        if (inside(x, y)) {
          m_samples[size_t(sy) * size_t(sw) + size_t(sx)] = argb;
        }
      }
    }
  }

  void Ellipse(float cx, float cy, float rx, float ry, uint32 argb) {
    Fill([=](float x, float y) { return Sq((x - cx) / rx) + Sq((y - cy) / ry) <= 1.0f; }, argb, cx - rx, cy - ry,
         cx + rx, cy + ry);
  }
  void Rect(float x0, float y0, float x1, float y1, uint32 argb) {
    Fill([](float, float) { return true; }, argb, x0, y0, x1, y1);
  }
  void Ring(float cx, float cy, float r0, float r1, uint32 argb) {
    Fill(
        [=](float x, float y) {
          const float d = std::sqrt(Sq(x - cx) + Sq(y - cy));
          return d >= r0 && d <= r1;
        },
        argb, cx - r1, cy - r1, cx + r1, cy + r1);
  }
  // A polygon given as x, y pairs, by the even-odd rule.
  void Polygon(const std::vector<float>& points, uint32 argb) {
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (size_t i = 0; i + 1 < points.size(); i += 2) {
      x0 = std::min(x0, points[i]);
      x1 = std::max(x1, points[i]);
      y0 = std::min(y0, points[i + 1]);
      y1 = std::max(y1, points[i + 1]);
    }
    Fill([&points](float x, float y) { return InsidePolygon(points, x, y); }, argb, x0, y0, x1, y1);
  }
  // A thick line with round ends.
  void Line(float ax, float ay, float bx, float by, float halfWidth, uint32 argb) {
    Fill(
        [=](float x, float y) {
          const float dx = bx - ax;
          const float dy = by - ay;
          const float len = dx * dx + dy * dy;
          const float t = len > 0.0f ? std::clamp(((x - ax) * dx + (y - ay) * dy) / len, 0.0f, 1.0f) : 0.0f;
          return Sq(x - (ax + t * dx)) + Sq(y - (ay + t * dy)) <= halfWidth * halfWidth;
        },
        argb, std::min(ax, bx) - halfWidth, std::min(ay, by) - halfWidth, std::max(ax, bx) + halfWidth,
        std::max(ay, by) + halfWidth);
  }

  // The picture: each pixel the average of its samples, colour weighted by
  // alpha.
  std::vector<uint32> Resolve() const {
    std::vector<uint32> out(size_t(m_width * m_height));
    const int32 sw = m_width * kSamples;
    for (int32 y = 0; y < m_height; ++y) {
      for (int32 x = 0; x < m_width; ++x) {
        float a = 0, r = 0, g = 0, b = 0;
        for (int32 j = 0; j < kSamples; ++j) {
          for (int32 i = 0; i < kSamples; ++i) {
            const uint32 s = m_samples[size_t(y * kSamples + j) * size_t(sw) + size_t(x * kSamples + i)];
            const float sa = float(s >> 24) / 255.0f;
            a += sa;
            r += sa * float((s >> 16) & 0xff);
            g += sa * float((s >> 8) & 0xff);
            b += sa * float(s & 0xff);
          }
        }
        const float n = float(kSamples * kSamples);
        uint32 pixel = 0;
        if (a > 0.0f) {
          pixel = (uint32(std::lround(a / n * 255.0f)) << 24) | (uint32(std::lround(r / a)) << 16) |
                  (uint32(std::lround(g / a)) << 8) | uint32(std::lround(b / a));
        }
        out[size_t(y * m_width + x)] = pixel;
      }
    }
    return out;
  }

 private:
  static float Sq(float v) { return v * v; }
  static bool InsidePolygon(const std::vector<float>& p, float x, float y) {
    bool inside = false;
    const size_t n = p.size() / 2;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
      const float xi = p[2 * i], yi = p[2 * i + 1], xj = p[2 * j], yj = p[2 * j + 1];
      if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) {
        inside = !inside;
      }
    }
    return inside;
  }

  int32 m_width;
  int32 m_height;
  std::vector<uint32> m_samples;
};

// --- the cursors ------------------------------------------------------------

bool WriteCursors(const fs::path& data) {
  TPainter painter(128, 64);
  // Cell 0: the arrow, tip at (18, 0). The outline is the same shape grown
  // by painting it first in dark, a little larger.
  const std::vector<float> arrow = {18.5f, 1.0f,  18.5f, 43.0f, 27.5f, 34.5f, 34.5f, 49.0f,
                                    40.0f, 46.5f, 33.0f, 32.0f, 46.0f, 32.0f};
  const std::vector<float> outline = {17.0f, -1.0f, 17.0f, 47.0f, 27.0f, 38.0f, 33.5f, 52.0f,
                                      42.5f, 48.0f, 36.0f, 34.5f, 50.0f, 34.5f};
  painter.Polygon(outline, 0xff141414u);
  painter.Polygon(arrow, 0xffffffffu);
  // Cell 1: a ring with four ticks around the centre (96, 32).
  painter.Ring(96.0f, 32.0f, 7.0f, 13.0f, 0xff141414u);
  painter.Ring(96.0f, 32.0f, 8.5f, 11.5f, 0xffffffffu);
  const float ticks[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  for (const auto& t : ticks) {
    painter.Line(96.0f + t[0] * 15.0f, 32.0f + t[1] * 15.0f, 96.0f + t[0] * 24.0f, 32.0f + t[1] * 24.0f, 2.6f,
                 0xff141414u);
  }
  for (const auto& t : ticks) {
    painter.Line(96.0f + t[0] * 15.5f, 32.0f + t[1] * 15.5f, 96.0f + t[0] * 23.5f, 32.0f + t[1] * 23.5f, 1.1f,
                 0xffffffffu);
  }
  painter.Ellipse(96.0f, 32.0f, 1.6f, 1.6f, 0xffffffffu);
  return databuild::WriteDds(data / "MouseCursors.dds", 128, 64, painter.Resolve());
}

// --- the faces --------------------------------------------------------------

struct TSpeakerLook {
  uint32 backdrop;
  uint32 skin;
  uint32 hair;
  uint32 eye;      // the iris
  uint32 mouth;
};

// One portrait into the 64 x 64 cell whose top-left corner is (ox, oy).
void PaintFace(TPainter& p, float ox, float oy, int32 speaker, bool eyesOpen, bool mouthOpen) {
  static const TSpeakerLook kLooks[4] = {
      {0xff2f5d46u, 0xffe0ac83u, 0xff4a2c1cu, 0xff2a6f3au, 0xffa0483eu},  // Colonel Ziva
      {0xff4a4f7au, 0xfff1caa8u, 0xfff2f2f2u, 0xff3a5ca8u, 0xff9c5a50u},  // Professor Dodir
      {0xff2d6d8fu, 0xffc98c62u, 0xff6b3f1fu, 0xff5a3a1au, 0xff8c3f36u},  // Pilot
      {0xff5a1f2bu, 0xff9b6fc0u, 0xff1b1020u, 0xffff3030u, 0xff2a0f18u},  // Bad Guy
  };
  const TSpeakerLook& look = kLooks[speaker];
  const uint32 outline = 0xff151018u;
  auto X = [ox](float x) { return ox + x; };
  auto Y = [oy](float y) { return oy + y; };

  // Backdrop with rounded corners.
  p.Rect(X(4), Y(1), X(60), Y(63), look.backdrop);
  p.Rect(X(1), Y(4), X(63), Y(60), look.backdrop);
  p.Ellipse(X(4), Y(4), 3, 3, look.backdrop);
  p.Ellipse(X(60), Y(4), 3, 3, look.backdrop);
  p.Ellipse(X(4), Y(60), 3, 3, look.backdrop);
  p.Ellipse(X(60), Y(60), 3, 3, look.backdrop);

  // Shoulders.
  const uint32 clothes[4] = {0xff3f6b35u, 0xfff5f5f0u, 0xffd9822bu, 0xff24121cu};
  p.Ellipse(X(32), Y(66), 24, 12, outline);
  p.Ellipse(X(32), Y(66), 22.5f, 10.5f, clothes[speaker]);

  // Hair behind the head.
  if (speaker == 0) {
    p.Ellipse(X(32), Y(30), 19, 20, look.hair);  // a bob
  } else if (speaker == 1) {
    p.Ellipse(X(14), Y(30), 8, 9, look.hair);  // white tufts at the sides
    p.Ellipse(X(50), Y(30), 8, 9, look.hair);
  } else if (speaker == 3) {
    for (int32 k = 0; k < 5; ++k) {  // spikes
      const float x = 14.0f + float(k) * 9.0f;
      p.Polygon({X(x - 6), Y(22), X(x), Y(4 + float(k % 2) * 4), X(x + 6), Y(22)}, look.hair);
    }
  }

  // Head.
  p.Ellipse(X(32), Y(32), 16.5f, 19.5f, outline);
  p.Ellipse(X(32), Y(32), 15, 18, look.skin);
  p.Ellipse(X(16.5f), Y(33), 3, 4, look.skin);  // ears
  p.Ellipse(X(47.5f), Y(33), 3, 4, look.skin);

  // Hair and hats over the head.
  if (speaker == 0) {
    p.Ellipse(X(32), Y(19), 15, 6, look.hair);
    p.Rect(X(15), Y(10), X(49), Y(17), 0xff3f6b35u);  // cap
    p.Ellipse(X(32), Y(10), 17, 5, 0xff3f6b35u);
    p.Rect(X(14), Y(16), X(50), Y(19), 0xff2b4a24u);  // brim
    p.Polygon({X(32), Y(6.5f), X(33.6f), Y(10.5f), X(37.5f), Y(10.5f), X(34.3f), Y(13), X(35.5f), Y(16.5f),
               X(32), Y(14.2f), X(28.5f), Y(16.5f), X(29.7f), Y(13), X(26.5f), Y(10.5f), X(30.4f), Y(10.5f)},
              0xffffd23au);  // star
  } else if (speaker == 1) {
    p.Ellipse(X(32), Y(15), 11, 3, look.hair);  // a thin white fringe
  } else if (speaker == 2) {
    p.Ellipse(X(32), Y(22), 18.5f, 14, outline);  // helmet
    p.Ellipse(X(32), Y(22), 17, 12.5f, 0xffe8e8e8u);
    p.Rect(X(14), Y(22), X(50), Y(26), 0xffe8e8e8u);
    p.Rect(X(15), Y(19), X(49), Y(23), 0xffd24a3au);  // stripe
    p.Ellipse(X(24), Y(14), 6, 4.5f, 0xff203040u);  // goggles up on the helmet
    p.Ellipse(X(40), Y(14), 6, 4.5f, 0xff203040u);
    p.Ellipse(X(24), Y(14), 4, 2.8f, 0xff7fd4ffu);
    p.Ellipse(X(40), Y(14), 4, 2.8f, 0xff7fd4ffu);
  } else if (speaker == 3) {
    p.Polygon({X(19), Y(20), X(32), Y(12), X(45), Y(20), X(32), Y(17)}, look.hair);  // widow's peak
  }

  // Eyes.
  const float eyeY = 32.0f;
  for (const float ex : {25.0f, 39.0f}) {
    if (eyesOpen) {
      p.Ellipse(X(ex), Y(eyeY), 4.2f, 4.6f, outline);
      p.Ellipse(X(ex), Y(eyeY), 3.4f, 3.8f, speaker == 3 ? 0xffffe060u : 0xffffffffu);
      p.Ellipse(X(ex + 0.6f), Y(eyeY + 0.4f), 2.0f, 2.4f, look.eye);
      p.Ellipse(X(ex + 0.6f), Y(eyeY + 0.4f), 1.0f, 1.2f, 0xff101010u);
      p.Ellipse(X(ex - 0.6f), Y(eyeY - 1.2f), 0.7f, 0.7f, 0xffffffffu);
    } else {
      p.Line(X(ex - 3.6f), Y(eyeY + 0.5f), X(ex + 3.6f), Y(eyeY + 0.5f), 0.9f, outline);
    }
    // Brows (the Pilot's helmet rim stands in for his): the Bad Guy frowns.
    if (speaker == 2) {
      continue;
    }
    const float tilt = speaker == 3 ? (ex < 32.0f ? 2.5f : -2.5f) : 0.0f;
    p.Line(X(ex - 4), Y(eyeY - 7 - tilt), X(ex + 4), Y(eyeY - 7 + tilt), 1.0f,
           speaker == 1 ? 0xffd8d8d8u : look.hair == 0xfff2f2f2u ? outline : look.hair);
  }
  if (speaker == 1) {  // round glasses
    p.Ring(X(25), Y(eyeY), 5.6f, 6.6f, 0xff303030u);
    p.Ring(X(39), Y(eyeY), 5.6f, 6.6f, 0xff303030u);
    p.Line(X(30.6f), Y(eyeY), X(33.4f), Y(eyeY), 0.6f, 0xff303030u);
  }

  // Nose.
  p.Line(X(32), Y(35), X(30.5f), Y(40), 0.8f, 0xff000000u | ((look.skin & 0xfefefeu) >> 1));

  // Mouth.
  const float mouthY = 45.0f;
  if (mouthOpen) {
    p.Ellipse(X(32), Y(mouthY + 0.5f), 5.5f, 3.8f, outline);
    p.Ellipse(X(32), Y(mouthY + 0.5f), 4.6f, 3.0f, look.mouth);
    p.Ellipse(X(32), Y(mouthY + 2.0f), 2.8f, 1.3f, 0xffe06070u);
  } else if (speaker == 3) {
    p.Polygon({X(25), Y(mouthY - 1), X(39), Y(mouthY - 1), X(36), Y(mouthY + 1.5f), X(28), Y(mouthY + 1.5f)},
              outline);  // a sly grin
  } else {
    p.Line(X(28), Y(mouthY), X(36), Y(mouthY), 0.9f, look.mouth);
  }
  if (speaker == 1) {  // moustache
    p.Ellipse(X(28.5f), Y(mouthY - 3), 4.5f, 1.8f, look.hair);
    p.Ellipse(X(35.5f), Y(mouthY - 3), 4.5f, 1.8f, look.hair);
  }
}

// Each face is painted on a cell of its own and copied in, so nothing of a
// face (a speaker's shoulders) reaches into the cell below it.
bool WriteFaces(const fs::path& data) {
  std::vector<uint32> atlas(size_t(256 * 256), 0u);
  for (int32 speaker = 0; speaker < 4; ++speaker) {
    for (int32 column = 0; column < 4; ++column) {
      const bool eyesOpen = column < 2;
      const bool mouthOpen = column % 2 == 1;
      TPainter cell(64, 64);
      PaintFace(cell, 0.0f, 0.0f, speaker, eyesOpen, mouthOpen);
      const std::vector<uint32> pixels = cell.Resolve();
      for (int32 y = 0; y < 64; ++y) {
        std::copy_n(pixels.begin() + y * 64, 64, atlas.begin() + (speaker * 64 + y) * 256 + column * 64);
      }
    }
  }
  return databuild::WriteDds(data / "DialogFaces.dds", 256, 256, atlas);
}

// --- the dialog box scene ---------------------------------------------------

uint32 Frame(int32 f) { return uint32(f) * 256u; }

bool WriteDialogBoxScene(const fs::path& data) {
  TSceneFile file;
  TSceneFileMaterial& panel = file.materials.AppendNew();
  panel.name = "dialog-panel";
  panel.effect = "dialog-panel.fx";
  TSceneFileMaterial& faces = file.materials.AppendNew();
  faces.name = "dialog-face";
  faces.effect = "dialog-face.fx";
  faces.AddTexture("Sampler_Faces", "DialogFaces.dds");
  faces.AddParameter("FaceCell", 0.0f, 0.0f, 0.0f, 0.0f);
  TSceneFileMaterial& display = file.materials.AppendNew();
  display.name = "dialog-display";
  display.effect = "dialog-display.fx";
  display.AddTexture("Sampler_Picture", "White.dds");
  display.AddParameter("DisplayTint", 1.0f, 1.0f, 1.0f, 0.0f);

  // The panel, in its own node's space: 704 x 204 around its centre.
  TSceneFileMesh& back = NewMesh(file, "Panel", 0);
  AddRect(back, -352, -102, 352, 102, 4, 0xff8fa3cfu, 0xff5d6f99u);          // frame
  AddRect(back, -347, -97, 347, 97, 3, 0xff202a4cu, 0xff0f1529u);            // panel
  AddRect(back, -343, -93, -197, 53, 2, 0xff5d6f99u, 0xff5d6f99u);           // face frame
  AddRect(back, -205, 64, 345, 65.5f, 2, 0xff3b4a78u, 0xff3b4a78u);          // rule under the name
  back.ComputeBounds();

  TSceneFileMesh& face = NewMesh(file, "Face", 1);
  AddRect(face, -70, -70, 70, 70, 0, 0xffffffffu, 0xffffffffu, 0.0f, 0.0f, 0.25f, 0.25f);
  face.ComputeBounds();

  TSceneFileMesh& picture = NewMesh(file, "Display", 2);
  AddRect(picture, -56, -56, 56, 56, 0, 0xffffffffu, 0xffffffffu);
  picture.ComputeBounds();

  TSceneFileMesh& arrow = NewMesh(file, "NextArrow", 0);
  {
    const uint16 base = uint16(arrow.vertices.Count());
    arrow.vertices.Append(FacingVertex(-9, 6, 0, 0xffffd23au, 0, 0));
    arrow.vertices.Append(FacingVertex(9, 6, 0, 0xffffd23au, 0, 0));
    arrow.vertices.Append(FacingVertex(0, -7, 0, 0xffe0a020u, 0, 0));
    for (const uint16 i : {0, 1, 2}) {
      arrow.subMeshes[0].indices.Append(uint16(base + i));
    }
  }
  arrow.ComputeBounds();

  const int32 root = NewNode(file, "ROOT", -1, -1, TVec3{0, 0, 0});
  const int32 cameraNode = NewNode(file, "Camera", root, -1, TVec3{0, 0, -1000});
  const int32 target = NewNode(file, "CameraTarget", root, -1, TVec3{0, 0, 0});
  // The panel sits across the bottom of the view (which reaches y ±268 at
  // the panel's depth) and unfolds from a thin strip in frames 10 to 30.
  const int32 panelNode = NewNode(file, "Box", root, 0, TVec3{0, -160, 0});
  TTransformTracks& panelTracks = file.nodes[panelNode].tracks;
  panelTracks.scaleKeys.Append({Frame(0), TVec3{1, 1, 1}});
  panelTracks.scaleKeys.Append({Frame(10), TVec3{0.7f, 0.03f, 1}});
  panelTracks.scaleKeys.Append({Frame(30), TVec3{1, 1, 1}});
  NewNode(file, "Face", panelNode, 1, TVec3{-270, -20, 0});
  NewNode(file, "Display", panelNode, 2, TVec3{285, -7, 0});
  // Text spots: x right and y up as the camera sees them. The name stands
  // above the rule; the page text below it, 320 units at scale 1.25 (400
  // wide) between the face and the picture.
  const int32 title = NewNode(file, "TitleSpot", panelNode, -1, TVec3{-200, 80, -1});
  file.nodes[title].tracks.scaleKeys.Append({0, TVec3{1.3f, 1.3f, 1}});
  const int32 message = NewNode(file, "MessageSpot", panelNode, -1, TVec3{-200, 56, -1});
  file.nodes[message].tracks.scaleKeys.Append({0, TVec3{1.25f, 1.25f, 1}});
  // The "more" arrow shows only in frames 39 and 40, bobbing between them.
  const int32 arrowNode = NewNode(file, "NextArrow", panelNode, 3, TVec3{326, -80, -1});
  TTransformTracks& arrowTracks = file.nodes[arrowNode].tracks;
  arrowTracks.positionKeys.Append({Frame(39), TVec3{326, -80, -1}});
  arrowTracks.positionKeys.Append({Frame(40), TVec3{326, -86, -1}});
  arrowTracks.scaleKeys.Append({Frame(0), TVec3{0.001f, 0.001f, 0.001f}});
  arrowTracks.scaleKeys.Append({Frame(38), TVec3{0.001f, 0.001f, 0.001f}});
  arrowTracks.scaleKeys.Append({Frame(39), TVec3{1, 1, 1}});
  arrowTracks.scaleKeys.Append({Frame(40), TVec3{1, 1, 1}});
  arrowTracks.scaleKeys.Append({Frame(41), TVec3{0.001f, 0.001f, 0.001f}});

  AddBoxCamera(file, "DialogCamera", cameraNode, target);
  return WriteScene(data / "dialogBox.sce", file);
}

bool WriteScreens(const fs::path& data) {
  bool ok = WriteCursors(data);
  ok = WriteFaces(data) && ok;
  ok = WriteDialogBoxScene(data) && ok;
  return ok;
}

const databuild::TGeneratorRegistration kRegistration("screens", &WriteScreens);

}  // namespace
