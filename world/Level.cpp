#include "world/Level.h"

#include <algorithm>

#include "capture/DesignKind.h"
#include "capture/Outline.h"
#include "core/Log.h"
#include "core/Resource.h"
#include "media/Renderer.h"
#include "media/Input.h"
#include "platform/Audio.h"
#include "platform/Clock.h"
#include "world/Task.h"
#include "world/Telemetry.h"

namespace {

// The distance roll-off while the intro plays (heard from far away at the
// origin) and once the player is there.
constexpr float kIntroRolloff = 0.01f;
constexpr float kPlayRolloff = 0.5f;

// A refused entity (a full world) is left to its creator to delete.
TEntity* Keep(TEntity* entity) {
  if (entity != nullptr && !entity->IsRegistered()) {
    delete entity;
    return nullptr;
  }
  return entity;
}

}  // namespace

TLevel::TLevel() : world(&clock, &TInputSystem::Instance()) {
  clock.Start(platform::Milliseconds());
  spawner = &m_defaultSpawner;
  platforms.LoadPlanet("planet.sce");
  pageMatrix = g_identityMatrix;
  laserRunning = false;
  laser.Load(&platforms);
  hud.Load();
  startSound.SetSound(TResManager::Get<TResSound>("LevelStart.wav"));
}

TLevel::~TLevel() {
  // Entities may point into the platforms and the status: they go first.
  world.DeleteAll();
}

TMatrix TLevel::DefaultPageMatrix() {
  TMatrix m = g_identityMatrix;
  m.m[0][0] = 4.0f * 15.0f;
  m.m[2][2] = 4.8f * 15.0f;
  return m;
}

bool TLevel::HasDesign(int32 kind) const {
  return task != nullptr && kind >= 0 && kind < 31 && (task->cumulativeDesignMask & (1 << kind)) != 0;
}

bool TLevel::HasJetpack() const { return HasDesign(DESIGN_JETPACK); }

float TLevel::HeightUnit() const { return HasJetpack() ? kJetpackHeightUnit : kHeightUnit; }

TVec3 TLevel::MarkerPoint(const TMarker& marker, float h) const {
  TVec3 p = Vec3TransformCoord(TVec3{(marker.x - 0.5f) * 2.0f, 0.0f, (marker.y - 0.5f) * -2.0f}, pageMatrix);
  p.y += h;
  return p;
}

bool TLevel::Start(const TMatrix& page, TResTexture* mask, const TOutline& regions) {
  TLogScope section("TLevel::Start()");
  pageMatrix = page;
  status.Reset();
  hud.Hide();
  world.DeleteAll();
  spawned = false;
  m_nextTelemetryMs = 0;
  laserRunning = false;
  if (laser.IsRunning()) {
    laser.Stop();
  }
  laser.ClearRaises();
  if (repeatableStart) {
    // Elevators and butterflies time themselves from the world clock as it
    // stands when they are made.
    clock.Start(clock.start);
    m_originPending = true;
    world.SeedOwnRandom(kPlaySeed);
  }

  const TMarker* markers = task != nullptr ? task->markers.markers : nullptr;
  const int32 markerCount = task != nullptr ? task->markers.count : 0;
  if (!platforms.Build(pageMatrix, mask, markers, markerCount, regions, HasJetpack())) {
    LogPrintf("TLevel::Start(): a platform could not be built");
    return false;
  }
  world.GetCollision().SetStaticGeometry(&platforms.collision);

  SpawnEntities(0);

  laserRunning = false;
  if (platforms.platformCount > 0) {
    laser.Start();
    // The laser stops itself when every platform skips the raise.
    laserRunning = laser.IsRunning();
  }
  if (!laserRunning) {
    SpawnEntities(1);
  }
  return true;
}

void TLevel::SpawnEntities(int32 pass) {
  TLevelSpawner& make = spawner != nullptr ? *spawner : m_defaultSpawner;
  const float unit = HeightUnit();
  const int32 markerCount = task != nullptr ? task->markers.count : 0;
  for (int32 i = 0; i < markerCount; ++i) {
    const TMarker& marker = task->markers.markers[i];
    const TVec3 point = MarkerPoint(marker, 0.0f);
    const TVec3 p0 = point + TVec3{0.0f, float(marker.height0) * unit, 0.0f};
    const TVec3 p1 = point + TVec3{0.0f, float(marker.height1) * unit, 0.0f};
    switch (marker.type) {
      case MARKER_ELEVATOR:
        if (pass == 0) {
          Keep(make.SpawnElevator(world, p1, p0));
        }
        break;
      case MARKER_STAR:
        if (pass == 0) {
          const int32 row = marker.character >= 0 && marker.character < kDesignKindCount ? marker.character : -1;
          Keep(make.SpawnStar(world, characterScenes, row, p0 + TVec3{0.0f, kStarLift * unit, 0.0f}, status));
          // Counted whether or not the star could be made: the level must
          // still be winnable only by collecting what was placed.
          ++status.starCount;
        }
        break;
      case MARKER_BUTTERFLY:
        if (pass == 0) {
          const TVec3 ground =
              world.GetCollision().ProbeDown(point + TVec3{0.0f, kProbeStart, 0.0f}, kProbeLength, kProbeRadius)
                  .contactPoint;
          Keep(make.SpawnButterfly(world, ground, status));
          ++status.butterflyCount;
        }
        break;
      case MARKER_TRIGGER:
        if (pass == 0) {
          Keep(make.SpawnTrigger(world, p0, marker.radius, marker.event, status));
        }
        break;
      case MARKER_ENEMY:
        if (pass == 1) {
          const TVec3 ground =
              world.GetCollision().ProbeDown(point + TVec3{0.0f, kProbeStart, 0.0f}, kProbeLength, kProbeRadius)
                  .contactPoint;
          Keep(make.SpawnEnemy(world, ground, marker.radius));
        }
        break;
      case MARKER_PLAYER:
        if (pass == 1) {
          TEntity* player =
              Keep(make.SpawnPlayer(world, p0, marker.angle, characterScenes, status, HasJetpack()));
          // The fairies follow the player; without one they have no one to
          // follow.
          if (player != nullptr && HasDesign(DESIGN_DERAZEDUD)) {
            Keep(make.SpawnFairy(world, player, true, characterScenes));
          }
          if (player != nullptr && HasDesign(DESIGN_ZADUDIRE)) {
            Keep(make.SpawnFairy(world, player, false, characterScenes));
          }
        }
        break;
      default:
        // Platforms, the goal, texts and arrows place nothing here.
        break;
    }
  }

  if (pass == 0) {
    platform::AudioSetRolloff(kIntroRolloff);
    if (HasDesign(DESIGN_TREE)) {
      Keep(make.SpawnDecor(world, TLevelSpawner::kDecorTree, -1.0f, characterScenes));
    }
    if (task != nullptr && task->statueDist >= 0.0f) {
      Keep(make.SpawnDecor(world, TLevelSpawner::kDecorStatue, task->statueDist, characterScenes));
    }
  } else {
    spawned = true;
    platform::AudioSetRolloff(kPlayRolloff);
    if (HasDesign(DESIGN_FLOWER)) {
      Keep(make.SpawnDecor(world, TLevelSpawner::kDecorFlower, -1.0f, characterScenes));
    }
    hud.Reset(status);
    startSound.Play(1.0f);
  }
}

void TLevel::Update(const TFrameClock& frameClock, bool running) {
  // The hand-over to play. The game state skips the intro by clearing
  // laserRunning while the laser still runs.
  if (laser.IsRunning() && !laserRunning) {
    laser.Stop();
  }
  if (!laser.IsRunning()) {
    laserRunning = false;
    if (!spawned) {
      SpawnEntities(1);
    }
  }

  if (running) {
    world.Advance(WorldTarget(frameClock));
    laser.Update(frameClock.step);
  } else {
    world.StepOnce();
    laser.Update(0.0f);
  }

  if (TEntity* player = world.FindPlayer()) {
    TMatrix listener = world.cameraMatrix;
    listener.SetRow(3, player->GetPosition());
    TSoundManager::Instance().UpdateListener(listener);
  }

  if (status.triggered) {
    status.countdown -= frameClock.step;
  }
  LogTelemetry();
  hud.Update(frameClock.step, status);
}

TFrameClock TLevel::WorldTarget(const TFrameClock& frameClock) {
  if (!repeatableStart) {
    return frameClock;
  }
  if (m_originPending) {
    // The first frame moves the world one step, as every frame after it.
    m_frameOrigin = frameClock.elapsed - std::min<uint64>(frameClock.elapsed, clock.elapsed + TEntityWorld::kStepMs);
    m_originPending = false;
  }
  TFrameClock target = frameClock;
  target.elapsed -= std::min(target.elapsed, m_frameOrigin);
  target.previous -= std::min(target.previous, m_frameOrigin);
  return target;
}

void TLevel::LogTelemetry() {
  const uint64 now = clock.elapsed;
  if (!TKeyboard::Instance().debugMode || now < m_nextTelemetryMs) {
    return;
  }
  char line[256];
  if (FormatTelemetry(world, status, line, sizeof(line))) {
    LogPrintf("%s", line);
  } else if (laserRunning && !spawned) {
    // No hero yet: a scripted player still learns the game's time, to skip
    // the intro at the same moment of it on every run.
    LogPrintf("Laser intro t=%.3f", double(world.GetClock().elapsed) / 1000.0);
  } else {
    return;
  }
  m_nextTelemetryMs = now + kTelemetryMs;
  m_lastTelemetryMs = world.GetClock().elapsed;
  ++m_telemetryLines;
}

void TLevel::Render() {
  TRenderer& renderer = TRenderer::Instance();
  const bool intro = laser.IsRunning() || laserRunning;
  if (intro) {
    renderer.SetCamera(laser.GetCamera());
  } else {
    TCamera camera;
    camera.matrix = world.cameraMatrix;
    camera.fov = world.cameraFieldOfView;
    camera.nearZ = 0.5f;
    camera.farZ = 2000.0f;
    renderer.SetCamera(camera);
  }
  // From space the level is not to be seen.
  const bool spaceView = laser.IsRunning() && laser.GetPhase() == TPlatformLaser::kPhaseSpaceView;
  if (!spaceView) {
    platforms.Render();
    world.Render();
    world.DebugRender();
  }
  laser.Render();
  if (!spaceView) {
    hud.Render();
  }
}

void TLevel::Stop() {
  laser.Stop();
  world.BroadcastEndLevel();
}
