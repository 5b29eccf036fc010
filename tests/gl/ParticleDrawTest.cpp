// Particles drawn on the real device through the default "particle" material
// and "particle.fx": quads land where their particles are and face the camera
// from any side; and every effect the game ships plays and is saved as a
// picture under the build folder (build-test/particles/*.png) for a person to
// look at.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "core/Matrix.h"
#include "core/Path.h"
#include "core/Random.h"
#include "core/Resource.h"
#include "media/Camera.h"
#include "media/Particle.h"
#include "media/ParticleSystem.h"
#include "media/Renderer.h"
#include "platform/Image.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

constexpr int32 kWidth = 320;
constexpr int32 kHeight = 240;

TMatrix Rows(const TVec3& x, const TVec3& y, const TVec3& z, const TVec3& position) {
  TMatrix m = g_identityMatrix;
  m.SetRow(0, x);
  m.SetRow(1, y);
  m.SetRow(2, z);
  m.SetRow(3, position);
  return m;
}

TMatrix At(const TVec3& position) { return Rows({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, position); }

// A camera at eye looking toward target.
TCamera LookAt(const TVec3& eye, const TVec3& target) {
  TCamera camera;
  camera.matrix = g_identityMatrix;
  MatrixFromDirection(target - eye, TVec3{0, 1, 0}, camera.matrix);
  camera.matrix.SetRow(3, eye);
  camera.fov = 1.4f;
  camera.nearZ = 0.1f;
  camera.farZ = 200.0f;
  return camera;
}

int32 Red(uint32 argb) { return int32((argb >> 16) & 0xFF); }
int32 Green(uint32 argb) { return int32((argb >> 8) & 0xFF); }
int32 Blue(uint32 argb) { return int32(argb & 0xFF); }

class ParticleDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(TRenderer::Instance().Init(false, kWidth, kHeight)) << "no OpenGL 3.3 device";
    TRandom::Instance().Seed(1);
  }

  void TearDown() override {
    TRenderer::Instance().Shutdown();
    // Effects and textures belong to the device that closed.
    TResManager::Instance().Flush();
  }

  // A frame cleared to the colour, drawn by draw, read back.
  template <typename Draw>
  TArray<uint32> Frame(const TColor& background, const TCamera& camera, Draw draw) {
    TRenderer& renderer = TRenderer::Instance();
    EXPECT_TRUE(renderer.BeginScene());
    renderer.SetRenderTarget(nullptr);
    renderer.Clear(background);
    renderer.ClearDepth();
    renderer.SetCamera(camera);
    draw();
    renderer.EndScene();
    TArray<uint32> pixels;
    EXPECT_TRUE(renderer.ReadBackBuffer(pixels));
    return pixels;
  }

  // The pixel a world point lands on.
  static void PixelOf(const TCamera& camera, const TVec3& p, int32& x, int32& y) {
    const TVec3 clip = camera.Project(p);
    x = int32((clip.x + 1.0f) * 0.5f * kWidth);
    y = int32((1.0f - clip.y) * 0.5f * kHeight);
  }

  testfiles::ScratchFolder m_folder;
};

TEST_F(ParticleDraw, BurstDrawsCameraFacingSquaresWhereTheParticlesAre) {
  // Motionless red particles of scale 0.5 (corners half a unit from the
  // centre) on the data folder's white texture.
  m_folder.Write("red.par",
                 "<emitters><emitter emitAngle='0'><particle speed='0' lifetime='100'/>"
                 "<frame0 scale='0.5' color='1 0 0'/><frame1 scale='0.5' color='1 0 0'/>"
                 "<frame2 scale='0.5' color='1 0 0'/></emitter></emitters>");
  TRefPtr<TResParticle> resource(new TResParticle());
  TFileReader reader(TString(m_folder.Path("red.par").c_str()));
  resource->Load(reader);
  ASSERT_EQ(resource->GetEmitterCount(), 1);
  ASSERT_TRUE(resource->GetEmitter(0).texture);

  TParticleSystem system;
  system.SetResource(resource.Get());
  const TVec3 spot{-2.0f, 1.0f, 0.0f};
  system.Burst(At(spot), 3);

  // Seen from the front, then from the side: a square turned with the
  // camera, never edge-on.
  const TCamera cameras[] = {LookAt({0, 1, -10}, {0, 1, 0}), LookAt({-12, 1, 0}, {0, 1, 0})};
  for (const TCamera& camera : cameras) {
    const TArray<uint32> pixels = Frame(TColor(0, 0, 0, 1), camera, [&] { system.Render(); });
    int32 x = 0;
    int32 y = 0;
    PixelOf(camera, spot, x, y);
    ASSERT_TRUE(x > 10 && x < kWidth - 10 && y > 10 && y < kHeight - 10) << x << ", " << y;
    const uint32 centre = pixels[y * kWidth + x];
    EXPECT_GT(Red(centre), 200) << std::hex << centre;
    EXPECT_LT(Green(centre), 30) << std::hex << centre;
    // Half the square's side (0.35 units) to either side along the screen's
    // axes is still inside; a unit away is outside.
    const TVec3 right = camera.matrix.GetRow(0);
    const TVec3 up = camera.matrix.GetRow(1);
    for (const TVec3& offset : {right * 0.25f, right * -0.25f, up * 0.25f, up * -0.25f}) {
      PixelOf(camera, spot + offset, x, y);
      EXPECT_GT(Red(pixels[y * kWidth + x]), 200) << x << ", " << y;
    }
    for (const TVec3& offset : {right * 1.0f, right * -1.0f, up * 1.0f, up * -1.0f}) {
      PixelOf(camera, spot + offset, x, y);
      EXPECT_EQ(pixels[y * kWidth + x], 0xff000000u) << x << ", " << y;
    }
    EXPECT_EQ(pixels[5 * kWidth + 5], 0xff000000u);
  }
  // Nothing in the shadow pass.
  const TArray<uint32> shadow = Frame(TColor(0, 0, 0, 1), cameras[0], [&] {
    TRenderer::Instance().SetPass(TRenderer::kPassShadow);
    system.Render();
    TRenderer::Instance().SetPass(TRenderer::kPassNormal);
  });
  for (int32 i = 0; i < shadow.Count(); ++i) {
    ASSERT_EQ(shadow[i], 0xff000000u) << i;
  }
}

// How an owner drives an effect: where it is placed and what it does each
// frame, for the picture.
struct TEffectRun {
  const char* file;
  float seconds;     // played before the picture
  TVec3 eye;         // camera
  TVec3 target;
  // The matrix of the effect at time t, and what the owner does then.
  TMatrix (*place)(float t);
  void (*drive)(TParticleSystem& system, float t, float dt);
};

// Down the hero's back, the hero moving right and up.
TMatrix Nozzle(float t) { return Rows({0, 0, -1}, {1, 0, 0}, {0, -1, 0}, {-3.0f + 4.0f * t, 2.0f + 1.5f * t, 0}); }
TMatrix NozzleStill(float) { return Rows({0, 0, -1}, {1, 0, 0}, {0, -1, 0}, {0, 2.5f, 0}); }
TMatrix Centre(float) { return At({0, 2, 0}); }
// Laser frames: the axis points up; the beam sweeps along x over the page.
TMatrix Beam(float t) { return Rows({1, 0, 0}, {0, 0, -1}, {0, 1, 0}, {-2.0f + 3.0f * t, 0, 0}); }
TMatrix BeamStill(float) { return Rows({1, 0, 0}, {0, 0, -1}, {0, 1, 0}, {0, 0, 0}); }
TMatrix Origin(float) { return g_identityMatrix; }

void Nothing(TParticleSystem&, float, float) {}

// Bursts of 2 at 20 points of an outline as the platform breaks free, then
// single crumbs while it rises.
void Break(TParticleSystem& system, float t, float dt) {
  if (t == 0.0f) {
    for (int32 i = 0; i < 20; ++i) {
      const float a = float(i) * 6.2831855f / 20.0f;
      system.Burst(Rows({1, 0, 0}, {0, 0, 1}, {0, -1, 0}, {3.5f * std::cos(a), 1.5f, 2.0f * std::sin(a)}), 2);
    }
  } else if (int32(t / dt) % 3 == 0) {
    const float a = t * 9.0f;
    system.Burst(Rows({1, 0, 0}, {0, 0, 1}, {0, -1, 0}, {3.5f * std::cos(a), 1.5f + t, 2.0f * std::sin(a)}), 1);
  }
}

const TEffectRun kEffects[] = {
    {"jetpack-during.par", 1.2f, {0, 3, -9}, {0, 2.5f, 0}, Nozzle, Nothing},
    {"jetpack-after.par", 0.4f, {0, 3, -7}, {0, 2.5f, 0}, NozzleStill, Nothing},
    {"kill-enemy.par", 0.3f, {0, 3, -10}, {0, 2, 0}, Centre, Nothing},
    {"star-energy.par", 2.0f, {0, 2.5f, -7}, {0, 2.5f, 0}, Centre, Nothing},
    {"collect-star.par", 0.35f, {0, 3, -12}, {0, 2, 0}, Centre, Nothing},
    {"collect-butterfly.par", 0.5f, {0, 3, -9}, {0, 2, 0}, Centre, Nothing},
    {"platform-break.par", 0.45f, {0, 4, -11}, {0, 1, 0}, Origin, Break},
    {"laser-cut.par", 1.0f, {0, 3, -7}, {0, 1, 0}, Beam, Nothing},
    {"laser-heat.par", 0.8f, {0, 2.5f, -6}, {0, 1.2f, 0}, BeamStill, Nothing},
};

TEST_F(ParticleDraw, ShippedEffectsPlayAndArePictured) {
  const fs::path pictures = fs::path(ZEPHRANE_BUILD_DIR) / "particles";
  fs::create_directories(pictures);
  // A sky and a sheet of paper: effects must read on both.
  const TColor backgrounds[2] = {TColor(0.35f, 0.45f, 0.6f, 1.0f), TColor(0.92f, 0.9f, 0.85f, 1.0f)};
  for (const TEffectRun& run : kEffects) {
    SCOPED_TRACE(run.file);
    const TRefPtr<TResParticle> resource = TResManager::Get<TResParticle>(run.file);
    ASSERT_TRUE(resource);
    TRandom::Instance().Seed(7);
    TParticleSystem system;
    system.SetResource(resource.Get());
    system.Start();
    const float dt = 1.0f / 60.0f;
    const int32 frames = int32(run.seconds / dt);
    for (int32 f = 0; f < frames; ++f) {
      const float t = float(f) * dt;
      run.drive(system, t, dt);
      system.Update(dt, run.place(t));
    }
    const TCamera camera = LookAt(run.eye, run.target);
    TArray<uint32> sheet;
    sheet.SetCount(2 * kWidth * kHeight);
    for (int32 b = 0; b < 2; ++b) {
      const TArray<uint32> pixels = Frame(backgrounds[b], camera, [&] { system.Render(); });
      const uint32 plain = pixels[0];
      int32 changed = 0;
      for (int32 y = 0; y < kHeight; ++y) {
        for (int32 x = 0; x < kWidth; ++x) {
          const uint32 p = pixels[y * kWidth + x];
          sheet[y * 2 * kWidth + b * kWidth + x] = p;
          changed += (std::abs(Red(p) - Red(plain)) + std::abs(Green(p) - Green(plain)) +
                      std::abs(Blue(p) - Blue(plain))) > 24;
        }
      }
      // Something of the effect shows on either background.
      EXPECT_GT(changed, 300) << "background " << b;
    }
    std::string error;
    const std::string png = (pictures / (std::string(run.file) + ".png")).string();
    EXPECT_TRUE(platform::WritePngFile(png.c_str(), platform::TGpuFormat::XRGB8, 2 * kWidth, kHeight, sheet.Data(),
                                       &error))
        << error;
  }
}

}  // namespace
