// The game's own particle descriptions in the built data folder: each one
// loads whole, gives every keyframe a colour (the default is invisible), keeps
// within the shared index buffer, and plays as its owner needs: a one-shot
// effect ends and leaves no particle behind, a continuous one keeps going, and
// the platform break emits only when burst.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/Memory.h"
#include "core/Path.h"
#include "core/Resource.h"
#include "core/Xml.h"
#include "media/Particle.h"
#include "media/ParticleSystem.h"
#include "media/Renderer.h"
#include "support/ScratchFolder.h"

namespace {

enum TKind { CONTINUOUS, ONE_SHOT, BURSTS_ONLY };

struct TShipped {
  const char* file;
  TKind kind;
};

// The nine descriptions the game names, with how their owners run them.
const TShipped kShipped[] = {
    {"jetpack-during.par", CONTINUOUS},   {"jetpack-after.par", ONE_SHOT},  {"kill-enemy.par", ONE_SHOT},
    {"star-energy.par", CONTINUOUS},      {"collect-star.par", ONE_SHOT},   {"collect-butterfly.par", ONE_SHOT},
    {"platform-break.par", BURSTS_ONLY},  {"laser-cut.par", CONTINUOUS},    {"laser-heat.par", CONTINUOUS},
};

const std::string kData = std::string(ZEPHRANE_BUILD_DIR) + "/bin/Data/";

class ParticleData : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDataFolder(TString(kData.c_str()));
    ASSERT_TRUE(TRenderer::Instance().InitNull(800, 600));
    g_assertFailed = 0;
  }
  void TearDown() override {
    TRenderer::Instance().Shutdown();
    TResManager::Instance().Flush();
    SetDataFolder("");
  }

  testfiles::ErrorBoxes m_boxes;
};

// The first child element of that tag, or the empty handle.
TXmlNode Element(const TXmlNode& parent, const char* tag) {
  for (int32 i = 0; i < parent.GetChildCount(); ++i) {
    const TXmlNode child = parent.GetChild(i);
    if (!child.IsAttribute() && std::strcmp(child.GetName(), tag) == 0) {
      return child;
    }
  }
  return TXmlNode();
}

TEST_F(ParticleData, ShippedDescriptionsAreWholeAndPlayAsTheirOwnersNeed) {
  for (const TShipped& shipped : kShipped) {
    SCOPED_TRACE(shipped.file);
    // The text itself: root "emitters", at most four emitters, a colour on
    // every keyframe.
    const TRefPtr<TResXml> xml = LoadXmlFile(TString((kData + shipped.file).c_str()));
    ASSERT_TRUE(xml);
    const TXmlNode root = xml->GetRoot();
    ASSERT_STREQ(root.GetName(), "emitters");
    int32 emitters = 0;
    for (int32 i = 0; i < root.GetChildCount(); ++i) {
      const TXmlNode emitter = root.GetChild(i);
      if (emitter.IsAttribute() || std::strcmp(emitter.GetName(), "emitter") != 0) {
        continue;
      }
      ++emitters;
      for (const char* frame : {"frame0", "frame1", "frame2"}) {
        EXPECT_NE(Element(emitter, frame).GetString("color"), nullptr) << frame;
      }
    }
    EXPECT_GE(emitters, 1);
    EXPECT_LE(emitters, 4);

    const TRefPtr<TResParticle> resource = TResManager::Get<TResParticle>(shipped.file);
    ASSERT_TRUE(resource);
    ASSERT_EQ(resource->GetEmitterCount(), emitters);
    for (int32 i = 0; i < resource->GetEmitterCount(); ++i) {
      const TParticleEmitterDesc& e = resource->GetEmitter(i);
      EXPECT_TRUE(e.texture) << "emitter " << i;
      EXPECT_GE(e.max, 1);
      EXPECT_LE(e.max, 2000);
      // Finite, positive lives whatever the variance draws.
      EXPECT_GT(e.lifetime - e.lifetimeVariance, 0.0f);
      EXPECT_LE(e.lifetime + e.lifetimeVariance, 5.0f);
      switch (shipped.kind) {
        case CONTINUOUS:
          EXPECT_EQ(e.runTimeSec, 0.0f);
          EXPECT_GT(e.numPerSec, 0.0f);
          break;
        case ONE_SHOT:
          EXPECT_GT(e.runTimeSec, 0.0f);
          EXPECT_LE(e.runTimeSec, 1.0f);
          break;
        case BURSTS_ONLY:
          EXPECT_EQ(e.numPerSec, 0.0f);
          EXPECT_GE(e.max, 40);  // the break's 20 bursts of 2 are all drawn
          break;
      }
    }

    // Played for ten seconds where its owner plays it.
    const int32 poolBefore = g_particlePool.GetUsedCount();
    TParticleSystem system;
    system.SetResource(resource.Get());
    system.Start();
    int32 mostAlive = 0;
    for (int32 frame = 0; frame < 600; ++frame) {
      system.Update(1.0f / 60.0f, g_identityMatrix);
      mostAlive = std::max(mostAlive, g_particlePool.GetUsedCount() - poolBefore);
    }
    const int32 alive = g_particlePool.GetUsedCount() - poolBefore;
    switch (shipped.kind) {
      case CONTINUOUS:
        EXPECT_TRUE(system.IsRunning());
        EXPECT_GT(alive, 0);
        break;
      case ONE_SHOT:
        // Ended, and empty: owners that wait for the last particle go.
        EXPECT_FALSE(system.IsRunning());
        EXPECT_GT(mostAlive, 0);
        EXPECT_EQ(alive, 0);
        break;
      case BURSTS_ONLY:
        EXPECT_EQ(mostAlive, 0);
        break;
    }
    // The whole game shares 8192 particles: no effect takes much of them.
    EXPECT_LE(mostAlive, 1000);
  }
  EXPECT_EQ(g_assertFailed, 0);
  EXPECT_TRUE(m_boxes.Messages().empty()) << m_boxes.Messages().front();
}

TEST_F(ParticleData, DefaultTextureShipsInBothSpellingsWithTheSameBytes) {
  auto read = [](const char* name) {
    std::ifstream in(kData + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const std::string lower = read("white.dds");
  EXPECT_FALSE(lower.empty());
  EXPECT_EQ(lower, read("White.dds"));
}

}  // namespace
