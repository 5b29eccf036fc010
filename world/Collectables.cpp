/*
 * Runs the level's pickups from waiting to removal. Each step poses the model from world time,
 * then reads the contacts held by the entity's overlap sphere; a hit raises a count in the shared
 * level status and starts a sound and a burst. From then on the model is hidden but the entity
 * keeps updating, until CollectableFinished lets it remove itself. The collected flag separates
 * the two stages and stops a second count. Stars also test the player's height, while butterflies
 * carry their sphere along and can be collected by an event too.
 */
#include "world/Collectables.h"

#include <cmath>

#include "core/HashedIds.h"
#include "core/Memory.h"
#include "core/Quaternion.h"
#include "core/Random.h"
#include "core/Resource.h"
#include "core/Scalar.h"
#include "media/Input.h"
#include "media/Particle.h"
#include "media/Scene.h"
#include "platform/Audio.h"
#include "world/EntityWorld.h"
#include "world/LevelStatus.h"

const TEntityType TStarEntity::kType = {"Star"};
const TEntityType TButterflyEntity::kType = {"Butterfly"};

namespace {

constexpr float kModelFrames = 30.0f;  // both models loop over frames 0..30

double WorldSeconds(const TEntityWorld& world) { return static_cast<double>(world.GetClock().elapsed) / 1000.0; }

// Returns the place in the loop in 1/256 frames: at 30 frames per second and 2.5 s, 75 mod 30
// leaves frame 15, so 3840. The work is done in double, so a long running time does not coarsen
// the frame.
uint32 LoopTime(double framesPerSecond, double seconds) {
  return static_cast<uint32>(std::fmod(framesPerSecond * seconds, static_cast<double>(kModelFrames)) * 256.0);
}

TMatrix Placement(float yaw, const TVec3& position) {
  TMatrix m = MatrixRotationAxis(TVec3{0.0f, 1.0f, 0.0f}, yaw);
  m.SetRow(3, position);
  m.m[3][3] = 1.0f;
  return m;
}

// Places the bursts, which thus do not turn with the model.
TMatrix Translation(const TVec3& position) {
  TMatrix m = g_identityMatrix;
  m.SetRow(3, position);
  return m;
}

// The developer's B key rereads a burst's description and plays it again.
void RestartOnDebugKey(TParticleSystem& particles) {
  if (TKeyboard::Instance().IsKeyDown('B')) {
    particles.Restart();
  }
}

}  // namespace

bool CollectableFinished(const TSoundChannel& sound, const TParticleSystem& particles) {
  if (platform::AudioChannelActivity(sound.handle) == platform::TAudioActivity::Playing) {
    return false;
  }
  for (int32 i = 0; i < particles.GetEmitterCount(); ++i) {
    if (particles.GetEmitter(i).count > 0) {
      return false;
    }
  }
  return true;
}

// ---- star -----------------------------------------------------------------------

TStarEntity::TStarEntity(TEntityWorld* world, TSceneInstance* designInstance, const TVec3& centre,
                         TLevelStatus* levelStatus)
    : TEntity(world, &kType),
      design(designInstance),
      status(levelStatus),
      phase(TRandom::Instance().Float(kTwoPi)),
      m_centre(centre) {
  // A design is borrowed: the star never deletes it, so it must outlive the star. With one, no
  // model is loaded and emitterNode stays null, so Update skips the energy particles.
  if (design == nullptr) {
    TRefPtr<TResScene> scene = TResManager::Get<TResScene>("object-star.sce");
    if (scene) {
      model.Instantiate(scene.Get(), "ROOT");
    }
    emitterNode = model.FindNode("Emitter");
    if (emitterNode == nullptr) {
      g_assertFailed = 1;  // the energy particles then never appear
    }
  }
  collectSound.SetSound(TResManager::Get<TResSound>("CollectStar.wav"));
  collectSound.position = centre;
  energyParticles.SetResource(TResManager::Get<TResParticle>("star-energy.par"));
  energyParticles.Start();
  collectParticles.SetResource(TResManager::Get<TResParticle>("collect-star.par"));
  if (world != nullptr) {
    sphere = world->GetOverlaps().Add(centre, kSphereRadius, this, &g_playerEntityType);
  }
}

TStarEntity::~TStarEntity() { sphere.Release(); }

void TStarEntity::Update() {
  TEntityWorld* world = GetWorld();
  if (world == nullptr || IsRemoved()) {
    return;  // finished: nothing of it is touched again
  }
  const float dt = world->GetStepSeconds();
  const double seconds = WorldSeconds(*world);
  const float t = static_cast<float>(seconds);

  // The phase shifts only the spin, one radian per second; the bob of 0.25 either way follows
  // world time alone, so all stars rise and sink together. The sphere stays at m_centre.
  TMatrix placement = Placement(phase + t, m_centre + TVec3{0.0f, 0.25f * SinF(3.0f * t), 0.0f});
  if (design != nullptr) {
    MatrixScaleKeepTranslation(placement, TVec3{kDesignScale, kDesignScale, kDesignScale});
    design->Update(placement);
  } else {
    model.QueueAnimation(LoopTime(30.0, seconds), 1.0f);
    model.Update(placement);
  }
  if (emitterNode != nullptr) {
    energyParticles.Update(dt, emitterNode->worldMatrix);
  }

  RestartOnDebugKey(collectParticles);
  if (collected) {
    collectParticles.Update(dt, Translation(m_centre));
    if (CollectableFinished(collectSound, collectParticles)) {
      Remove();
    }
    // Leaving here keeps a player still in contact from collecting the star again.
    return;
  }
  const TOverlapPool::TSphere* s = sphere.sphere;
  // Tested on every step of a contact, so a player who enters too low can still collect by rising.
  // With the centre at y 10, a player at 6.5 reaches 10.3 and collects; one at 6 reaches 9.8 and
  // does not.
  if (s != nullptr && s->contactCount > 0 && s->contacts[0] != nullptr &&
      s->contacts[0]->IsA(&g_playerEntityType) &&
      s->contacts[0]->GetPosition().y + kReachBelow >= m_centre.y) {
    Collect();
  }
}

void TStarEntity::Collect() {
  collected = true;
  if (status != nullptr) {
    status->starsCollected += 1;
  }
  collectSound.Play(1.0f);
  collectParticles.Start();
  energyParticles.Stop();
}

void TStarEntity::Render(int32) {
  if (collected) {
    return;
  }
  if (design != nullptr) {
    design->Render();
  } else {
    model.Render();
  }
}

// The energy particles are still updated and drawn after Collect stops them, while the model
// vanishes at once.
void TStarEntity::RenderEffects(int32) {
  energyParticles.Render();
  if (collected) {
    collectParticles.Render();
  }
}

// ---- butterfly ------------------------------------------------------------------

TButterflyEntity::TButterflyEntity(TEntityWorld* world, const TVec3& ground, TLevelStatus* levelStatus)
    : TEntity(world, &kType),
      centre(ground + TVec3{0.0f, kFlightHeight, 0.0f}),
      position(centre),
      phase(PlayRandom(world).Float(3.0f)),
      status(levelStatus) {
  TRefPtr<TResScene> scene = TResManager::Get<TResScene>("butterfly.sce");
  if (scene) {
    model.Instantiate(scene.Get(), "ROOT");
  }
  collectSound.SetSound(TResManager::Get<TResSound>("CollectButterfly.wav"));
  collectParticles.SetResource(TResManager::Get<TResParticle>("collect-butterfly.par"));
  if (world != nullptr) {
    sphere = world->GetOverlaps().Add(position, kSphereRadius, this, &g_playerEntityType);
  }
}

TButterflyEntity::~TButterflyEntity() { sphere.Release(); }

void TButterflyEntity::OnEvent(uint32 eventId) {
  if (eventId == kId_Event_TouchedByFairy && !collected) {
    Collect();
  }
}

// Does not check the flag itself: OnEvent and Update do so first, and any other caller must too,
// or the butterfly counts twice. The sound stays where the butterfly was at this moment.
void TButterflyEntity::Collect() {
  collected = true;
  if (status != nullptr) {
    status->butterfliesCollected += 1;
    status->AddHealth();
  }
  collectSound.position = position;
  collectSound.Play(1.0f);
  collectParticles.Start();
}

void TButterflyEntity::Update() {
  TEntityWorld* world = GetWorld();
  if (world == nullptr || IsRemoved()) {
    return;
  }
  const float dt = world->GetStepSeconds();
  const double seconds = WorldSeconds(*world) + static_cast<double>(phase);
  const float t = static_cast<float>(seconds);

  model.QueueAnimation(LoopTime(200.0, seconds), 1.0f);
  // One circle takes about 2.1 s. The bob runs 1.5 times as fast, so the path closes after two
  // circles and three bobs. At u = 0 the offset is (1.5, 0.5, 0).
  const float u = 3.0f * t;
  position = centre + TVec3{kCircleRadius * CosF(u), kBob * CosF(1.5f * u), kCircleRadius * SinF(u)};
  // Yaw -u turns the model's +z along the circle.
  model.Update(Placement(-u, position));

  RestartOnDebugKey(collectParticles);
  if (collected) {
    // The flight goes on after collection, so the burst travels with the unseen butterfly.
    collectParticles.Update(dt, Translation(position));
    if (CollectableFinished(collectSound, collectParticles)) {
      Remove();
    }
  } else {
    const TOverlapPool::TSphere* s = sphere.sphere;
    // Only the first step of a contact collects.
    if (s != nullptr && s->contactCount > 0 && !s->touched) {
      Collect();
    }
  }
  // Without this the sphere, of radius 1, would stay at the circle's centre, at least 1.5 away
  // from the butterfly.
  if (sphere.sphere != nullptr) {
    sphere.sphere->centre = position;
  }
}

void TButterflyEntity::Render(int32) {
  if (!collected) {
    model.Render();
  }
}

void TButterflyEntity::RenderEffects(int32) { collectParticles.Render(); }
