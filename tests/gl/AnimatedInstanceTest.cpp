// An instance of a generated scene animated over a few samples on the real
// device: the drawn square must stand where the keys put it, at keys, between
// them, beyond the last one and when two samples are blended.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "GlFixture.h"
#include "core/Log.h"
#include "core/Path.h"
#include "core/Resource.h"
#include "media/SceneInstance.h"
#include "media/SceneWriter.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

const char* const kFlatEffect = R"(
common {
  uniform mat4 WorldViewProjectionMatrix;
  uniform vec4 Colour;
}
vertex VS {
  layout(location = 0) in vec3 inPosition;
  out vec4 unused;
  void main() { gl_Position = WorldViewProjectionMatrix * vec4(inPosition, 1.0); unused = vec4(0.0); }
}
fragment FS {
  in vec4 unused;
  out vec4 result;
  void main() { result = Colour + unused; }
}
technique Main { pass P0 { VertexProgram = VS; FragmentProgram = FS; } }
)";

TVertWithNorm Corner(float x, float y) { return TVertWithNorm{x, y, 0.5f, 0.0f, 0.0f, -1.0f, 0xffffffffu, 0, 0}; }

TVectorKey Key(uint32 time, float x, float y) {
  TVectorKey key;
  key.time = time;
  key.value = TVec3{x, y, 0.0f};
  return key;
}

class AnimatedInstance : public gltest::GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    std::ofstream(m_dir / "flat.fx") << kFlatEffect;
    m_previous = SetErrorSink([this](const char*, const char* message) { m_boxes += message; });
  }

  void TearDown() override {
    instance.Clear();
    SetErrorSink(m_previous);
    GlTest::TearDown();
    TResManager::Instance().Flush();
    SetDataFolder("");
  }

  // A red square of half-size 0.125 (clip units) shown by "Mover", which
  // runs below "Root": x from -0.5 at frame 0 to 0.5 at frame 2, then y from
  // 0 to 0.5 at frame 3. Root itself sits still.
  void WriteScene() {
    TSceneFile file;
    TSceneFileMaterial& red = file.materials.AppendNew();
    red.name = "red";
    red.effect = "flat.fx";
    red.AddParameter("Colour", 1.0f, 0.0f, 0.0f, 1.0f);
    TSceneFileMesh& square = file.meshes.AppendNew();
    square.name = "Square";
    const float h = 0.125f;
    square.vertices.Append(Corner(-h, -h));
    square.vertices.Append(Corner(-h, h));
    square.vertices.Append(Corner(h, h));
    square.vertices.Append(Corner(h, -h));
    TSceneFileSubMesh& sub = square.subMeshes.AppendNew();
    for (uint16 i : {0, 1, 2, 0, 2, 3}) sub.indices.Append(i);
    square.ComputeBounds();
    TSceneFileNode& root = file.nodes.AppendNew();
    root.name = "Root";
    TSceneFileNode& mover = file.nodes.AppendNew();
    mover.name = "Mover";
    mover.parent = 0;
    mover.mesh = 0;
    mover.tracks.positionKeys.Append(Key(0, -0.5f, 0.0f));
    mover.tracks.positionKeys.Append(Key(512, 0.5f, 0.0f));
    mover.tracks.positionKeys.Append(Key(768, 0.5f, 0.5f));
    ASSERT_TRUE(file.Write(TString((m_dir.string() + "/animated.sce").c_str())));
    SetDataFolder(TString((m_dir.string() + "/").c_str()));
  }

  // The centre of the red pixels in clip units (x right, y up); NaN when
  // nothing red was drawn.
  static TVec2 RedCentre(const TArray<uint32>& pixels) {
    double sumX = 0.0, sumY = 0.0;
    int count = 0;
    for (int32 y = 0; y < gltest::kHeight; ++y) {
      for (int32 x = 0; x < gltest::kWidth; ++x) {
        if (At(pixels, x, y) == 0xffff0000u) {
          sumX += x + 0.5;
          sumY += y + 0.5;
          ++count;
        }
      }
    }
    if (count == 0) {
      return TVec2{NAN, NAN};
    }
    return TVec2{float(sumX / count / gltest::kWidth * 2.0 - 1.0), float(1.0 - sumY / count / gltest::kHeight * 2.0)};
  }

  TVec2 DrawFrame() {
    BeginFrame();
    instance.Render();
    return RedCentre(EndFrame());
  }

  TSceneInstance instance;
  std::string m_boxes;

 private:
  testfiles::ScratchFolder m_scratch;
  const fs::path m_dir = m_scratch.Folder();
  TErrorSink m_previous;
};

}  // namespace

TEST_F(AnimatedInstance, DrawnSquareMovesAsTheKeysSay) {
  WriteScene();
  TRefPtr<TResScene> scene = TResManager::Get<TResScene>("animated.sce");
  ASSERT_TRUE(scene);
  instance.Instantiate(scene.Get(), "Root");
  ASSERT_EQ(instance.GetMeshes().Count(), 1);

  struct {
    const char* name;
    uint32 time;
    float weight;
    TVec2 centre;
  } const frames[] = {
      {"pose at time 0", 0, 1.0f, {-0.5f, 0.0f}},
      {"halfway to frame 2", 256, 1.0f, {0.0f, 0.0f}},
      {"at frame 2", 512, 1.0f, {0.5f, 0.0f}},
      {"between frames 2 and 3", 640, 1.0f, {0.5f, 0.25f}},
      {"beyond the last key", 5000, 1.0f, {0.5f, 0.5f}},
      {"a quarter of the way back to frame 0", 0, 0.25f, {0.25f, 0.375f}},
  };
  bool first = true;
  for (const auto& frame : frames) {
    SCOPED_TRACE(frame.name);
    // The first frame shows the pose instantiation queued.
    if (!first) {
      instance.QueueAnimation(frame.time, frame.weight);
    }
    first = false;
    instance.Update(g_identityMatrix);
    const TVec2 centre = DrawFrame();
    // One pixel is 1/32 of a clip unit.
    EXPECT_NEAR(centre.x, frame.centre.x, 0.02f);
    EXPECT_NEAR(centre.y, frame.centre.y, 0.02f);
  }

  // The instance's own world matrix carries the whole subtree.
  TMatrix world = g_identityMatrix;
  world.SetRow(3, TVec3{-0.5f, -0.5f, 0.0f});
  instance.QueueAnimation(0, 1.0f);
  instance.Update(world);
  const TVec2 moved = DrawFrame();
  // Centred on the left edge: only its right half (-1 to -0.875) is drawn.
  EXPECT_NEAR(moved.x, -0.9375f, 0.02f);
  EXPECT_NEAR(moved.y, -0.5f, 0.02f);

  // A hidden node draws nothing.
  instance.FindNode("mover")->visible = false;
  EXPECT_TRUE(std::isnan(DrawFrame().x));
  EXPECT_TRUE(m_boxes.empty()) << m_boxes;
}
