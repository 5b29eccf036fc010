// Particles: a frame with the whole pool of 8192 particles alive, updated and
// written into their vertex buffers (the null device, so the figure is the
// CPU's work alone). Target: within 1 ms on one core.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include "core/Path.h"
#include "core/Random.h"
#include "core/Resource.h"
#include "media/Particle.h"
#include "media/ParticleSystem.h"
#include "media/Renderer.h"

namespace {

namespace fs = std::filesystem;

// Four emitters of the most an emitter may draw (2000), as busy as a real
// effect: spread, gravity and every variance in use.
std::string Description() {
  std::string emitter =
      "<emitter max='2000' numPerSec='0' emitAngle='60'>"
      "<particle lifetime='1000' speed='3' radius='0.5' frame1Time='0.3'/>"
      "<frame0 gravity='-1' scale='0.3' color='1 0.9 0.5 1'/>"
      "<frame1 gravity='-5' scale='0.4' color='1 0.5 0.1 0.8'/>"
      "<frame2 gravity='-5' scale='0.1' color='0.5 0.1 0 0'/>"
      "<variance lifetime='100' speed='1' gravity='1' scale='0.1' color='0.1 0.1 0.1 0.1'/>"
      "</emitter>";
  return "<emitters>" + emitter + emitter + emitter + emitter + "</emitters>";
}

void BM_ParticlesUpdateAndWrite(benchmark::State& state) {
  // The description comes from a scratch file; its texture and the default
  // "particle" material from the data folder beside the program.
  const fs::path file = fs::temp_directory_path() / ("zephrane-bench-" + std::to_string(::getpid()) + ".par");
  std::ofstream(file) << Description();
  SetDataFolder(GetExeDirectory() + "Data/");
  TRenderer::Instance().InitNull(800, 600);
  {
    TRefPtr<TResParticle> resource(new TResParticle());
    TFileReader reader(TString(file.string().c_str()));
    resource->Load(reader);
    // Two systems of four emitters: 8000 particles in the first, the 192
    // left in the pool in the second.
    TParticleSystem first;
    TParticleSystem second;
    first.SetResource(resource.Get());
    second.SetResource(resource.Get());
    TMatrix place = g_identityMatrix;
    place.SetRow(3, TVec3{0, 50, 0});
    TRandom::Instance().Seed(1);
    first.Burst(place, 2000);
    second.Burst(place, 48);
    int32 alive = 0;
    for (int32 i = 0; i < first.GetEmitterCount(); ++i) {
      alive += first.GetEmitter(i).count + second.GetEmitter(i).count;
    }
    for (auto _ : state) {
      first.Update(1.0f / 60.0f, place);
      second.Update(1.0f / 60.0f, place);
      first.Render();
      second.Render();
      benchmark::ClobberMemory();
    }
    state.counters["particles"] = alive;
    state.counters["pool_used"] = g_particlePool.GetUsedCount();
  }
  TRenderer::Instance().Shutdown();
  TResManager::Instance().Flush();
  SetDataFolder("");
  fs::remove(file);
}
BENCHMARK(BM_ParticlesUpdateAndWrite)->Unit(benchmark::kMicrosecond);

}  // namespace
