// Particle descriptions and live particle systems on the null device: what a
// ".par" file reads as, how emission follows its rates, how particles age and
// move, what their quads carry, and that the shared pool of 8192 nodes is never
// lost.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>

#include "core/Memory.h"
#include "core/Path.h"
#include "core/Random.h"
#include "core/Resource.h"
#include "core/Scalar.h"
#include "media/Input.h"
#include "media/Particle.h"
#include "media/ParticleSystem.h"
#include "media/Renderer.h"
#include "platform/Input.h"
#include "support/ScratchFolder.h"
#include "support/ScratchLog.h"

namespace {

namespace fs = std::filesystem;

constexpr float kDeg = 3.1415927f / 180.0f;

class ParticleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The descriptions and their default texture live in a folder of their
    // own; the renderer finds no default materials there, which the logic
    // tested here does not need.
    fs::copy_file(fs::path(ZEPHRANE_BUILD_DIR) / "bin/Data/white.dds", m_folder.Folder() / "white.dds");
    SetDataFolder(TString(m_folder.Path().c_str()));
    ASSERT_TRUE(TRenderer::Instance().InitNull(640, 480));
    m_boxes.Clear();
    g_assertFailed = 0;
    m_poolBefore = g_particlePool.GetUsedCount();
  }

  void TearDown() override {
    TRenderer::Instance().Shutdown();
    TResManager::Instance().Flush();
    SetDataFolder("");
    // Every test gives back what it took.
    EXPECT_EQ(g_particlePool.GetUsedCount(), m_poolBefore);
  }

  TRefPtr<TResParticle> Load(const std::string& name, const std::string& xml) {
    m_folder.Write(name, xml);
    return TResManager::Get<TResParticle>(name.c_str());
  }

  // A system on a description of one emitter with the attributes and
  // children given.
  TRefPtr<TResParticle> OneEmitter(const std::string& name, const std::string& attributes,
                                   const std::string& children = "") {
    return Load(name, "<emitters><emitter " + attributes + ">" + children + "</emitter></emitters>");
  }

  testfiles::ScratchFolder m_folder;
  testfiles::ScratchLog m_log;
  testfiles::ErrorBoxes m_boxes;
  int32 m_poolBefore = 0;
};

// Particles of an emitter in list order.
std::vector<const TParticle*> Particles(const TParticleEmitter& emitter) {
  std::vector<const TParticle*> list;
  for (const TParticle* p = emitter.first; p != nullptr; p = p->next) {
    list.push_back(p);
  }
  return list;
}

void ExpectColor(const TColor& c, float r, float g, float b, float a, const char* what) {
  EXPECT_FLOAT_EQ(c.r, r) << what;
  EXPECT_FLOAT_EQ(c.g, g) << what;
  EXPECT_FLOAT_EQ(c.b, b) << what;
  EXPECT_FLOAT_EQ(c.a, a) << what;
}

TEST_F(ParticleTest, DescriptionsReadAsTheFileSays) {
  struct Case {
    const char* what;
    std::string xml;
    int32 emitters;
    bool checkRaised;
    std::function<void(const TResParticle&)> check;
  };
  const Case cases[] = {
      {"an empty emitter keeps every default",
       "<emitters><emitter/></emitters>", 1, false,
       [](const TResParticle& r) {
         const TParticleEmitterDesc& e = r.GetEmitter(0);
         EXPECT_TRUE(e.texture);  // "white.dds" beside the file
         EXPECT_EQ(e.runTimeSec, 0.0f);
         EXPECT_EQ(e.numPerSec, 1.0f);
         EXPECT_EQ(e.max, 100);
         EXPECT_FLOAT_EQ(e.emitAngle, 3.1415927f);
         EXPECT_EQ(e.deadAngle, 0.0f);
         EXPECT_EQ(e.pos, (TVec3{0, 0, 0}));
         EXPECT_EQ(e.dir, (TVec3{0, 0, 1}));
         EXPECT_EQ(e.lifetime, 10.0f);
         EXPECT_EQ(e.speed, 1.0f);
         EXPECT_EQ(e.radius, 0.0f);
         EXPECT_EQ(e.frame1Time, 0.5f);
         for (const TParticleKeyframe& k : e.frames) {
           EXPECT_EQ(k.gravity, 0.0f);
           EXPECT_EQ(k.scale, 1.0f);
           ExpectColor(k.color, 0, 0, 0, 0, "a keyframe without colour is transparent black");
         }
         EXPECT_EQ(e.lifetimeVariance, 0.0f);
         EXPECT_EQ(e.speedVariance, 0.0f);
         EXPECT_EQ(e.gravityVariance, 0.0f);
         EXPECT_EQ(e.scaleVariance, 0.0f);
         ExpectColor(e.colorVariance, 0, 0, 0, 0, "variance");
       }},
      {"keys as attributes",
       "<emitters><emitter runTimeSec='0.5' numPerSec='8' max='7' emitAngle='90' deadAngle='30' pos='1 2 3' "
       "dir='0,1,0'><particle lifetime='2' speed='3' radius='0.25' frame1Time='0.2'/>"
       "<frame0 gravity='-1' scale='0.5' color='1 0.5 0.25 0.75'/><frame1 color='0 1 0'/><frame2 scale='0'/>"
       "<variance lifetime='0.1' speed='0.2' gravity='0.3' scale='0.4' color='0.1 0.2 0.3 0.4'/>"
       "</emitter></emitters>",
       1, false,
       [](const TResParticle& r) {
         const TParticleEmitterDesc& e = r.GetEmitter(0);
         EXPECT_EQ(e.runTimeSec, 0.5f);
         EXPECT_EQ(e.numPerSec, 8.0f);
         EXPECT_EQ(e.max, 7);
         EXPECT_FLOAT_EQ(e.emitAngle, 90 * kDeg);
         EXPECT_FLOAT_EQ(e.deadAngle, 30 * kDeg);
         EXPECT_EQ(e.pos, (TVec3{1, 2, 3}));
         EXPECT_EQ(e.dir, (TVec3{0, 1, 0}));
         EXPECT_EQ(e.lifetime, 2.0f);
         EXPECT_EQ(e.speed, 3.0f);
         EXPECT_EQ(e.radius, 0.25f);
         EXPECT_EQ(e.frame1Time, 0.2f);
         EXPECT_EQ(e.frames[0].gravity, -1.0f);
         EXPECT_EQ(e.frames[0].scale, 0.5f);
         ExpectColor(e.frames[0].color, 1, 0.5f, 0.25f, 0.75f, "four numbers");
         ExpectColor(e.frames[1].color, 0, 1, 0, 1, "three numbers get alpha 1");
         EXPECT_EQ(e.frames[2].scale, 0.0f);
         EXPECT_EQ(e.lifetimeVariance, 0.1f);
         EXPECT_EQ(e.speedVariance, 0.2f);
         EXPECT_EQ(e.gravityVariance, 0.3f);
         EXPECT_EQ(e.scaleVariance, 0.4f);
         ExpectColor(e.colorVariance, 0.1f, 0.2f, 0.3f, 0.4f, "variance");
       }},
      {"keys as child elements",
       "<emitters><emitter><numPerSec>8</numPerSec><max>0x10</max><emitAngle>45</emitAngle><dir>1 0 0</dir>"
       "<particle><lifetime>2</lifetime><speed>4</speed></particle>"
       "<frame1><gravity>-9</gravity><color>1 1 1</color></frame1>"
       "</emitter></emitters>",
       1, false,
       [](const TResParticle& r) {
         const TParticleEmitterDesc& e = r.GetEmitter(0);
         EXPECT_EQ(e.numPerSec, 8.0f);
         EXPECT_EQ(e.max, 16);  // integers read as "%i"
         EXPECT_FLOAT_EQ(e.emitAngle, 45 * kDeg);
         EXPECT_EQ(e.dir, (TVec3{1, 0, 0}));
         EXPECT_EQ(e.lifetime, 2.0f);
         EXPECT_EQ(e.speed, 4.0f);
         EXPECT_EQ(e.frame1Time, 0.5f);
         EXPECT_EQ(e.frames[1].gravity, -9.0f);
         ExpectColor(e.frames[1].color, 1, 1, 1, 1, "three numbers get alpha 1");
       }},
      {"a vector that is not three numbers keeps its default",
       "<emitters><emitter pos='1 2' dir='1 2 3 4'/></emitters>", 1, false,
       [](const TResParticle& r) {
         EXPECT_EQ(r.GetEmitter(0).pos, (TVec3{0, 0, 0}));
         EXPECT_EQ(r.GetEmitter(0).dir, (TVec3{0, 0, 1}));
       }},
      {"a fifth emitter is ignored",
       "<emitters><emitter max='1'/><emitter max='2'/><note/><emitter max='3'/><emitter max='4'/>"
       "<emitter max='5'/></emitters>",
       4, true,
       [](const TResParticle& r) {
         for (int32 i = 0; i < 4; ++i) {
           EXPECT_EQ(r.GetEmitter(i).max, i + 1);
         }
       }},
      {"max above the shared index buffer's 2000 quads is clamped",
       "<emitters><emitter max='5000'/><emitter max='-3'/><emitter max='2000'/></emitters>", 3, false,
       [](const TResParticle& r) {
         EXPECT_EQ(r.GetEmitter(0).max, 2000);
         EXPECT_EQ(r.GetEmitter(1).max, 0);
         EXPECT_EQ(r.GetEmitter(2).max, 2000);
       }},
      {"another root tag gives no emitters", "<emitter><emitter/></emitter>", 0, false, nullptr},
      {"a file that does not parse gives no emitters", "<emitters><emitter max='3'>", 0, false, nullptr},
  };
  int32 serial = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_assertFailed = 0;
    const TRefPtr<TResParticle> r = Load("case" + std::to_string(serial++) + ".par", c.xml);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->GetEmitterCount(), c.emitters);
    EXPECT_EQ(g_assertFailed != 0, c.checkRaised);
    if (c.check) {
      c.check(*r);
    }
  }
  EXPECT_TRUE(m_boxes.Messages().empty()) << m_boxes.Messages().front();
  // The clamp names the file.
  EXPECT_EQ(m_log.Count("case5.par: max 5000 is outside 0..2000; using 2000"), 1);
  EXPECT_EQ(m_log.Count("case5.par: max -3 is outside 0..2000; using 0"), 1);
}

TEST_F(ParticleTest, EmissionFollowsRateRunTimeAndMax) {
  // runTimeSec 0.5 at 8 a second in steps of 0.25: two, two, then no more.
  TParticleSystem timed;
  timed.SetResource(OneEmitter("timed.par", "runTimeSec='0.5' numPerSec='8'").Get());
  timed.Start();
  const int32 expected[] = {2, 4, 4, 4};
  const bool running[] = {true, false, false, false};
  for (int32 step = 0; step < 4; ++step) {
    timed.Update(0.25f, g_identityMatrix);
    EXPECT_EQ(timed.GetEmitter(0).count, expected[step]) << "step " << step;
    EXPECT_EQ(timed.IsRunning(), running[step]) << "step " << step;
  }

  // The run ends inside a step: only the part of it before the end emits.
  TParticleSystem cut;
  cut.SetResource(OneEmitter("cut.par", "runTimeSec='0.25' numPerSec='8'").Get());
  cut.Start();
  cut.Update(1.0f, g_identityMatrix);
  EXPECT_EQ(cut.GetEmitter(0).count, 2);
  EXPECT_FALSE(cut.IsRunning());

  // max 5 at 100 a second: never more than 5 from emission, and the owed
  // fraction keeps growing while the emitter is full.
  TParticleSystem full;
  full.SetResource(OneEmitter("full.par", "numPerSec='100' max='5'").Get());
  full.Start();
  full.Update(0.1f, g_identityMatrix);
  EXPECT_EQ(full.GetEmitter(0).count, 5);
  EXPECT_FLOAT_EQ(full.GetEmitter(0).clock, 5.0f);
  full.Update(0.1f, g_identityMatrix);
  EXPECT_EQ(full.GetEmitter(0).count, 5);
  EXPECT_FLOAT_EQ(full.GetEmitter(0).clock, 15.0f);
  EXPECT_TRUE(full.IsRunning());  // runTimeSec 0 emits until stopped

  // A burst ignores max; Stop ends emission but not the particles.
  full.Burst(g_identityMatrix, 7);
  EXPECT_EQ(full.GetEmitter(0).count, 12);
  full.Stop();
  full.Update(0.1f, g_identityMatrix);
  EXPECT_EQ(full.GetEmitter(0).count, 12);
  EXPECT_FALSE(full.IsRunning());
  full.Kill();
  EXPECT_EQ(full.GetEmitter(0).count, 0);
  EXPECT_EQ(g_particlePool.GetUsedCount(), m_poolBefore + 6);  // only "timed" and "cut" hold particles
}

TEST_F(ParticleTest, BirthsDrawFromTheSeededGeneratorInFixedOrder) {
  TParticleSystem system;
  system.SetResource(OneEmitter("birth.par", "emitAngle='60' deadAngle='20' pos='0 5 0' dir='1 0 0'",
                                "<particle speed='3' radius='2'/><variance speed='1'/>")
                         .Get());
  // A matrix that turns and moves: x -> z, z -> -x, placed at (10, 20, 30).
  TMatrix place = g_identityMatrix;
  place.SetRow(0, TVec3{0, 0, 1});
  place.SetRow(2, TVec3{-1, 0, 0});
  place.SetRow(3, TVec3{10, 20, 30});
  TRandom::Instance().Seed(1234);
  system.Burst(place, 3);

  // The same draws by hand.
  TRandom random;
  random.Seed(1234);
  // dir (1, 0, 0) with up Y: local x -> world -z, y -> y, z -> x; then place.
  TMatrix direction = g_identityMatrix;
  MatrixFromDirection(TVec3{1, 0, 0}, TVec3{0, 1, 0}, direction);
  const TMatrix frame = direction * place;
  const std::vector<const TParticle*> list = Particles(system.GetEmitter(0));
  ASSERT_EQ(list.size(), 3u);
  for (const TParticle* p : list) {
    const float a = random.Float(6.2831855f);
    const float r = random.Float(2.0f);
    TVec3 local{std::cos(a) * r, std::sin(a) * r, 0.0f};
    const TVec3 position = Vec3TransformCoord(local, frame) + TVec3{0, 5, 0};
    const float phi = random.Float(6.2831855f);
    const float theta = 20 * kDeg + random.Float(1.0f) * 40 * kDeg;
    const float speed = 3.0f + (-1.0f + random.Float(1.0f) * 2.0f);
    TVec3 dir{std::cos(phi) * std::sin(theta), std::sin(phi) * std::sin(theta), std::cos(theta)};
    const TVec3 velocity = (Vec3TransformCoord(dir, frame) - frame.GetRow(3)) * speed;
    EXPECT_NEAR(p->position.x, position.x, 1e-4f);
    EXPECT_NEAR(p->position.y, position.y, 1e-4f);
    EXPECT_NEAR(p->position.z, position.z, 1e-4f);
    EXPECT_NEAR(p->velocity.x, velocity.x, 1e-4f);
    EXPECT_NEAR(p->velocity.y, velocity.y, 1e-4f);
    EXPECT_NEAR(p->velocity.z, velocity.z, 1e-4f);
    // The direction lies between the two angles from the world axis (the
    // emitter's x turned by the matrix onto world z).
    const float cosine = p->velocity.z / Vec3Length(p->velocity);
    EXPECT_LE(cosine, std::cos(20 * kDeg) + 1e-5f);
    EXPECT_GE(cosine, std::cos(60 * kDeg) - 1e-5f);
    for (int32 k = 0; k < TParticle::VARIANCE_COUNT; ++k) {
      EXPECT_EQ(p->variance[k], int8(random.Float(1.0f) * 254.0f - 127.0f)) << k;
    }
    EXPECT_EQ(p->age, 0.0f);
  }
  // emitAngle 0 shoots every particle along the axis.
  TParticleSystem straight;
  straight.SetResource(OneEmitter("straight.par", "emitAngle='0' dir='0 1 0'", "<particle speed='2'/>").Get());
  straight.Burst(g_identityMatrix, 5);
  for (const TParticle* p : Particles(straight.GetEmitter(0))) {
    EXPECT_NEAR(p->velocity.x, 0.0f, 1e-6f);
    EXPECT_NEAR(p->velocity.y, 2.0f, 1e-6f);
    EXPECT_NEAR(p->velocity.z, 0.0f, 1e-6f);
  }
}

TEST_F(ParticleTest, KeyframesInterpolateGravityScaleAndColour) {
  // Lifetime 1, keyframe 1 at a quarter of the life.
  TParticleSystem system;
  system.SetResource(OneEmitter("keys.par", "",
                                "<particle lifetime='1' speed='0' frame1Time='0.25'/>"
                                "<frame0 gravity='0' scale='2' color='1 0 0 1'/>"
                                "<frame1 gravity='-4' scale='1' color='0 1 0 0.5'/>"
                                "<frame2 gravity='-12' scale='0' color='0 0 1 0'/>")
                         .Get());
  system.Burst(g_identityMatrix, 1);
  const TParticle* p = system.GetEmitter(0).first;
  ASSERT_NE(p, nullptr);

  struct Step {
    float dt;         // the step taken
    float gravity;    // at the age reached
    float scale;
    uint32 color;
  };
  // Ages 0.125 (half way to keyframe 1), 0.25 (keyframe 1), 0.625 (half way
  // to keyframe 2). Colours: lerp per channel, as ARGB bytes truncated.
  const Step steps[] = {
      {0.125f, -2.0f, 1.5f, 0xBF7F7F00u},
      {0.125f, -4.0f, 1.0f, 0x7F00FF00u},
      {0.375f, -8.0f, 0.5f, 0x3F007F7Fu},
  };
  float velocity = 0.0f;
  float height = 0.0f;
  for (const Step& step : steps) {
    velocity += step.gravity * step.dt;
    height += velocity * step.dt;
    system.Update(step.dt, g_identityMatrix);
    // Resting on the ground plane: the height stays 0 while the speed grows.
    EXPECT_FLOAT_EQ(p->velocity.y, velocity) << p->age;
    EXPECT_EQ(p->position.y, 0.0f);
    system.Render();
    ASSERT_EQ(system.GetQuadCount(0), 1);
    const TVertWithNorm* v = system.GetEmitter(0).vertexBuffer->Elements();
    const float h = step.scale / std::sqrt(2.0f);
    const float corners[4][2] = {{-h, h}, {-h, -h}, {h, -h}, {h, h}};
    const float uvs[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (int32 c = 0; c < 4; ++c) {
      EXPECT_NEAR(v[c].nx, corners[c][0], 1e-5f) << p->age;
      EXPECT_NEAR(v[c].ny, corners[c][1], 1e-5f) << p->age;
      EXPECT_EQ(v[c].u, uvs[c][0]);
      EXPECT_EQ(v[c].v, uvs[c][1]);
      EXPECT_EQ(v[c].color, step.color) << std::hex << v[c].color << " at age " << p->age;
    }
    EXPECT_EQ(system.GetEmitter(0).vertexBuffer->GetUsedCount(), 4);
  }
  // The end of its life gives the node back.
  system.Update(0.3f, g_identityMatrix);
  EXPECT_EQ(system.GetEmitter(0).count, 1);
  system.Update(0.1f, g_identityMatrix);
  EXPECT_EQ(system.GetEmitter(0).count, 0);
  EXPECT_EQ(system.GetEmitter(0).first, nullptr);
}

TEST_F(ParticleTest, ParticlesStopAtTheGroundAndKeepSliding) {
  TParticleSystem system;
  system.SetResource(OneEmitter("fall.par", "emitAngle='0' pos='0 1 0' dir='1 0 0'",
                                "<particle lifetime='100' speed='2'/><frame0 gravity='-10'/><frame1 gravity='-10'/>"
                                "<frame2 gravity='-10'/>")
                         .Get());
  system.Burst(g_identityMatrix, 1);
  const TParticle* p = system.GetEmitter(0).first;
  ASSERT_NE(p, nullptr);
  for (int32 i = 0; i < 100; ++i) {
    system.Update(0.01f, g_identityMatrix);
    ASSERT_GE(p->position.y, 0.0f);
  }
  EXPECT_EQ(p->position.y, 0.0f);
  EXPECT_NEAR(p->position.x, 2.0f, 1e-4f);
}

TEST_F(ParticleTest, PoolIsSharedAndAlwaysComesBack) {
  const TRefPtr<TResParticle> resource = OneEmitter("pool.par", "numPerSec='1000' max='50'");
  // Systems destroyed with live particles give them back.
  for (int32 i = 0; i < 10000; ++i) {
    TParticleSystem system;
    system.SetResource(resource.Get());
    system.Start();
    system.Update(0.01f, g_identityMatrix);
    system.Burst(g_identityMatrix, 3);
    ASSERT_EQ(g_particlePool.GetUsedCount(), m_poolBefore + 13);
  }
  EXPECT_EQ(g_particlePool.GetUsedCount(), m_poolBefore);

  // Two systems draw from the one pool; when it is empty a burst and
  // emission birth nothing, and what is given back is found again.
  TParticleSystem a;
  TParticleSystem b;
  a.SetResource(resource.Get());
  b.SetResource(resource.Get());
  const int32 free = TParticlePool::kNodeCount - g_particlePool.GetUsedCount();
  a.Burst(g_identityMatrix, free - 10);
  b.Burst(g_identityMatrix, 20);
  EXPECT_EQ(b.GetEmitter(0).count, 10);
  EXPECT_EQ(g_particlePool.GetUsedCount(), TParticlePool::kNodeCount);
  b.Start();
  b.Update(0.1f, g_identityMatrix);
  EXPECT_EQ(b.GetEmitter(0).count, 10);
  a.Kill();
  EXPECT_EQ(a.GetEmitter(0).count, 0);
  b.Burst(g_identityMatrix, 30);
  EXPECT_EQ(b.GetEmitter(0).count, 40);
  int32 marked = 0;
  for (int32 i = 0; i < g_particlePool.GetNodeCount(); ++i) {
    marked += g_particlePool.GetNode(i).inUse ? 1 : 0;
  }
  EXPECT_EQ(marked, g_particlePool.GetUsedCount());
  // Setting a new resource hands back what the old emitters held.
  b.SetResource(nullptr);
  EXPECT_EQ(g_particlePool.GetUsedCount(), m_poolBefore);
}

TEST_F(ParticleTest, DamagedNumbersNeitherKeepNodesNorBreakQuads) {
  TParticleSystem system;
  system.SetResource(Load("damaged.par",
                          "<emitters><emitter><particle lifetime='0'/></emitter>"
                          "<emitter><particle lifetime='-1'/></emitter>"
                          "<emitter><particle lifetime='nan'/></emitter>"
                          "<emitter><frame0 color='nan 0.5 inf 1'/><frame1 color='nan 0.5 inf 1'/></emitter>"
                          "</emitters>")
                         .Get());
  ASSERT_EQ(system.GetEmitterCount(), 4);
  system.Burst(g_identityMatrix, 4);
  EXPECT_EQ(g_particlePool.GetUsedCount(), m_poolBefore + 16);
  system.Update(0.01f, g_identityMatrix);
  // Lives of 0 or below end at once; a life that is not a number is refused
  // by the reader, and the emitter keeps the default life of 10 s.
  EXPECT_EQ(system.GetEmitter(2).count, 4);
  EXPECT_EQ(g_particlePool.GetUsedCount(), m_poolBefore + 8);
  system.Render();
  ASSERT_EQ(system.GetQuadCount(3), 4);
  // Colours that are not numbers keep the default, transparent black.
  EXPECT_EQ(system.GetEmitter(3).vertexBuffer->Elements()[0].color, 0u);
  system.Kill();
}

class ParticleReloadTest : public ParticleTest {
 protected:
  void TearDown() override {
    HoldB(false);
    TKeyboard::Instance().debugMode = true;
    ParticleTest::TearDown();
  }

  static void HoldB(bool down) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = SDL_SCANCODE_B;
    event.key.keysym.sym = SDLK_b;
    platform::InputHandleEvent(event);
  }
};

TEST_F(ParticleReloadTest, KeyBReloadsOnlyInDebugMode) {
  const TRefPtr<TResParticle> resource = OneEmitter("tuned.par", "numPerSec='10'");
  TParticleSystem system;
  system.SetResource(resource.Get());
  system.Start();
  OneEmitter("tuned.par", "numPerSec='20'");  // the file changes on disk; the cache keeps the old one
  HoldB(true);

  TKeyboard::Instance().debugMode = false;
  system.Update(0.1f, g_identityMatrix);
  EXPECT_EQ(resource->GetEmitter(0).numPerSec, 10.0f);
  EXPECT_TRUE(TKeyboard::Instance().keyDown['B']);  // read and recorded all the same

  TKeyboard::Instance().debugMode = true;
  system.Update(0.1f, g_identityMatrix);
  EXPECT_EQ(resource->GetEmitter(0).numPerSec, 20.0f);
  EXPECT_TRUE(system.IsRunning());  // it was running, so it starts again
  EXPECT_EQ(system.GetEmitter(0).count, 2);
}

TEST_F(ParticleReloadTest, ReloadRaisingMaxLeavesOtherBuffersAlone) {
  const TRefPtr<TResParticle> resource = OneEmitter("shared.par", "max='2'");
  TParticleSystem tuned;
  TParticleSystem other;
  tuned.SetResource(resource.Get());
  other.SetResource(resource.Get());
  ASSERT_EQ(other.GetEmitter(0).vertexBuffer->GetElementCount(), 8);

  OneEmitter("shared.par", "max='50'");
  tuned.Restart();
  EXPECT_EQ(resource->GetEmitter(0).max, 50);
  EXPECT_EQ(tuned.GetEmitter(0).vertexBuffer->GetElementCount(), 200);
  // The other system's buffer still has room for 2 quads: it draws 2 of its
  // 30 particles rather than writing past the end.
  other.Burst(g_identityMatrix, 30);
  other.Render();
  EXPECT_EQ(other.GetQuadCount(0), 2);
  EXPECT_EQ(other.GetEmitter(0).vertexBuffer->GetUsedCount(), 8);
  // A reload that lowers the emitter count leaves the other system's
  // descriptions readable (their defaults).
  Load("shared.par", "<emitters/>");
  tuned.Restart();
  EXPECT_EQ(tuned.GetEmitterCount(), 0);
  other.Update(0.1f, g_identityMatrix);
  other.Render();
}

TEST_F(ParticleTest, RenderDrawsEachEmitterOnceFromTheSharedQuadIndices) {
  TParticleSystem system;
  system.SetResource(Load("two.par",
                          "<emitters><emitter max='4'><frame0 color='1 1 1'/><frame1 color='1 1 1'/></emitter>"
                          "<emitter max='4'><frame0 scale='0'/><frame1 scale='0'/></emitter></emitters>")
                         .Get());
  system.Burst(g_identityMatrix, 3);
  TRenderer::Instance().SetPass(TRenderer::kPassShadow);
  system.Render();
  EXPECT_EQ(system.GetQuadCount(0), 0);  // nothing in the shadow pass
  TRenderer::Instance().SetPass(TRenderer::kPassNormal);
  system.Render();
  EXPECT_EQ(system.GetQuadCount(0), 3);
  EXPECT_EQ(system.GetQuadCount(1), 0);  // scale 0: no quads, no draw
  EXPECT_EQ(TRenderer::Instance().GetWorldMatrix(), g_identityMatrix);
  system.Kill();
}

}  // namespace
