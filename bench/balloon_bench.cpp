// A drawn design becomes a body: balloon inflation of a typical design sheet
// and of a large one that needs coarser retries, and skinning a 4096-vertex
// body on the processor, as a character pays for them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "capture/Ballooner.h"
#include "core/Log.h"
#include "core/Matrix.h"
#include "core/Quaternion.h"
#include "media/SkinnedMesh.h"
#include "tests/capture/MaskDrawing.h"

namespace {

void RunBalloon(benchmark::State& state, const TTestMask& drawing) {
  const std::vector<uint8> mask = drawing.PageMask();
  const TArray<TVec2> frame = Polygon({{100.0f, 60.0f}, {924.0f, 60.0f}, {924.0f, 964.0f}, {100.0f, 964.0f}});
  TSceneMesh body;
  body.subMeshes.SetCount(1);
  TArray<TVec3> references;
  // The log would dominate the figures: send it nowhere for the run.
  OpenLogFile("/dev/null");
  bool ok = true;
  for (auto _ : state) {
    ok = TBallooner::Balloon(references, 1024, 1024, std::span<const uint8>(mask.data(), mask.size()), frame,
                             g_identityMatrix, body) &&
         ok;
  }
  CloseLogFile();
  if (!ok) {
    state.SkipWithError("inflation failed");
  }
  state.counters["vertices"] = double(body.vertices.Count());
  state.counters["triangles"] = double(body.subMeshes[0].indices.Count() / 3);
}

// One hero in the middle of the sheet: about 115 boundary points, the first
// spacing fits.
void BM_BalloonTypicalDesign(benchmark::State& state) {
  TTestMask drawing;
  drawing.StickFigure(512.0f, 470.0f, 150.0f);
  RunBalloon(state, drawing);
}
BENCHMARK(BM_BalloonTypicalDesign)->Unit(benchmark::kMillisecond);

// A crowd of figures filling the sheet: over budget at 20 pixels, inflated
// after coarser retries.
void BM_BalloonLargeDesign(benchmark::State& state) {
  TTestMask drawing;
  for (int32 row = 0; row < 2; ++row) {
    for (int32 col = 0; col < 3; ++col) {
      drawing.StickFigure(250.0f + 260.0f * float(col), 290.0f + 420.0f * float(row), 95.0f);
    }
  }
  drawing.Stroke(140, 960, 890, 960, 40);
  RunBalloon(state, drawing);
}
BENCHMARK(BM_BalloonLargeDesign)->Unit(benchmark::kMillisecond);

// A 4096-vertex body on a 22-bone biped, every vertex on four bones, skinned
// the way TSkinnedMesh::Skin does it: bone matrices once, then the loop.
void BM_Skin4096Vertices(benchmark::State& state) {
  constexpr int32 kBones = 22;
  constexpr int32 kVertices = 4096;
  std::vector<TMatrix> boneWorld(kBones);
  for (int32 b = 0; b < kBones; ++b) {
    boneWorld[size_t(b)] = MatrixFromQuaternion(QuaternionFromYawPitchRoll(0.1f * float(b), 0.05f * float(b), 0.0f));
    boneWorld[size_t(b)].SetRow(3, TVec3{float(b % 5), float(b / 5), 0.0f});
  }
  std::vector<TSkinVertex> skin(kVertices);
  for (int32 v = 0; v < kVertices; ++v) {
    for (int32 k = 0; k < 4; ++k) {
      TSkinInfluence& influence = skin[size_t(v)].influences[k];
      influence.bone = (v + k * 5) % kBones;
      influence.weight = 0.25f;
      influence.position = TVec3{float(v % 17) * 0.1f, float(v % 29) * 0.1f, float(k)};
      influence.normal = TVec3{0.0f, 0.0f, 1.0f};
    }
  }
  std::vector<TVertWithNorm> out(kVertices);
  std::vector<TMatrix> boneMatrices(kBones);
  std::vector<TMatrix> boneRotations(kBones);
  TMatrix skinWorld = MatrixFromQuaternion(QuaternionFromYawPitchRoll(0.3f, 0.0f, 0.0f));
  skinWorld.SetRow(3, TVec3{10.0f, 0.0f, 5.0f});
  for (auto _ : state) {
    TMatrix inverse;
    TMatrix rotationInverse;
    TMatrix rotation = skinWorld;
    rotation.SetRow(3, TVec3{});
    MatrixInverse(inverse, skinWorld);
    MatrixInverse(rotationInverse, rotation);
    for (int32 b = 0; b < kBones; ++b) {
      ComputeBoneMatrices(boneWorld[size_t(b)], inverse, rotationInverse, boneMatrices[size_t(b)],
                          boneRotations[size_t(b)]);
    }
    SkinVertices(skin.data(), kVertices, boneMatrices.data(), boneRotations.data(), kBones, out.data(), kVertices);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_Skin4096Vertices)->Unit(benchmark::kMicrosecond);

}  // namespace
