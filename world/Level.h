#pragma once
// TLevel: the level being played. The main loop owns one and reuses it for
// every task: it builds the platforms from the task's markers and the drawn
// region tree, spawns the entities, runs the laser intro and the entity
// world, draws everything and keeps the progress in its status, which the
// game state reads after every update.
//
//   level.task = &task; level.characterScenes = scenes;     // by the main loop
//   if (!level.Start(pageMatrix, maskTexture, regionRoot)) show "bad-platforms";
//   ... every frame: level.Update(frameClock, !modalDialog); level.Render();
//   level.Stop();                                            // leaving the level
//
// Entities appear in two passes: pass 0 (elevators, stars, butterflies,
// triggers, the tree and statue decor) before the laser intro, pass 1 (the
// enemies, the player and its fairies, flowers, the HUD) once the intro has
// ended or was skipped, so they stand on raised platforms.
#include "core/FrameClock.h"
#include "core/Matrix.h"
#include "core/Types.h"
#include "core/Vector.h"
#include "media/Sound.h"
#include "media/Texture.h"
#include "world/EntityWorld.h"
#include "world/Hud.h"
#include "world/LevelSpawner.h"
#include "world/LevelStatus.h"
#include "world/PlatformLaser.h"
#include "world/Platforms.h"

class TCharacterScene;
class TOutline;
class TTask;

class TLevel {
 public:
  // The platforms' height unit in world units; 6 with the jetpack.
  static constexpr float kHeightUnit = 4.0f;
  static constexpr float kJetpackHeightUnit = 6.0f;
  // Stars float this many height units above their height0.
  static constexpr float kStarLift = 2.0f;
  // The ground probe under each marker.
  static constexpr float kProbeStart = 50.0f;
  static constexpr float kProbeLength = 60.0f;
  static constexpr float kProbeRadius = 1.0f;
  // Between two telemetry lines, in world milliseconds.
  static constexpr uint32 kTelemetryMs = 100;

  TLevel();
  TLevel(const TLevel&) = delete;
  TLevel& operator=(const TLevel&) = delete;
  ~TLevel();

  // Builds and starts the level (timed section "TLevel::Start()"); false when
  // a platform cannot be built, with nothing spawned.
  bool Start(const TMatrix& page, TResTexture* mask, const TOutline& regions);
  // One frame. running is false while a modal dialog is shown: the world
  // then runs exactly one step and the intro stands still.
  void Update(const TFrameClock& frameClock, bool running);
  // The level in the current pass (the shadow map's, then the screen's).
  void Render();
  // The intro stops and every entity hears "Event_EndLevel".
  void Stop();
  // Creates the entities of the task's markers of one pass (0 or 1).
  void SpawnEntities(int32 pass);

  // Whether the task's designs include this kind (bit k of the cumulative
  // design mask).
  bool HasDesign(int32 kind) const;
  bool HasJetpack() const;
  float HeightUnit() const;
  // A marker's page point in world space at height h above the page.
  TVec3 MarkerPoint(const TMarker& marker, float h) const;
  // Whether pass 1 has run since the last Start: the player exists.
  bool IsPlayerSpawned() const { return spawned; }
  // Telemetry lines (the intro's included) logged so far, and the world
  // time (ms) the last one states: a scripted player taking turns answers
  // each line.
  uint64 TelemetryLineCount() const { return m_telemetryLines; }
  uint64 LastTelemetryMs() const { return m_lastTelemetryMs; }

  // The page-to-world matrix of the level: the capture's constant page
  // matrix diag(4, 1, 4.8) scaled by (15, 1, 15).
  static TMatrix DefaultPageMatrix();

  TTask* task = nullptr;
  TPlatforms platforms;
  TFrameClock clock;
  TEntityWorld world;
  THud hud;
  TLevelStatus status;
  TSoundChannel startSound;
  bool laserRunning = false;
  TPlatformLaser laser;
  TMatrix pageMatrix = g_identityMatrix;
  TCharacterScene* characterScenes = nullptr;
  // Makes the entities of each marker; the built-in one by default. Tests
  // and tools may put their own in place.
  TLevelSpawner* spawner = nullptr;
  // For scripted runs ("debug fixedstep"): every level starts from the same
  // state whatever ran before it, however long the menus took. The world's
  // time counts from the level's start instead of running on across levels,
  // and its play draws from a generator of its own seeded with kPlaySeed.
  // Normal play keeps the world clock and the one global generator, and
  // with them its variety.
  bool repeatableStart = false;
  static constexpr uint32 kPlaySeed = 1;

 private:
  // The telemetry line, ten times a second of world time, with "debug";
  // while the laser intro plays, "Laser intro t=SECONDS" in its place.
  void LogTelemetry();
  // The clock the world catches up with this frame: the frame clock, or
  // with repeatableStart the frame clock's time since the level began.
  TFrameClock WorldTarget(const TFrameClock& frameClock);

  TLevelSpawner m_defaultSpawner;
  // Pass 1 has run since the last Start. Kept apart from laserRunning, which
  // the game state clears to skip the intro: a skip on the intro's last
  // frame would otherwise leave the level without its player.
  bool spawned = false;
  // With repeatableStart: the frame clock's time (ms) at which the world's
  // time of this level began, taken at its first update.
  uint64 m_frameOrigin = 0;
  bool m_originPending = false;
  // The world time (ms) of the next telemetry line.
  uint64 m_nextTelemetryMs = 0;
  uint64 m_telemetryLines = 0;
  uint64 m_lastTelemetryMs = 0;
};
