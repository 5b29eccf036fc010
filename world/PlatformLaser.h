#pragma once
// TPlatformLaser: the laser intro of a level. First the view from space (the
// station above the planet fires), then for each drawn platform in turn, the
// smallest first: the beam aims at a point of its outline, cuts all around
// it, pauses, and heats the platform from above while it breaks free of the
// page and rises to its height with crumbs and dust. Platforms whose marker
// sets "skipRaiseAnim" take no part and stay where they are.
//
//   laser.Load(&platforms);          // once
//   laser.Start();                   // when a level with platforms starts
//   ... every frame: laser.Update(dt); renderer.SetCamera(laser.GetCamera());
//                    laser.Render();
//   laser.Stop();                    // skipped or the level ends: all at rest
//
// Phases: 0 space view, 1 wait, 2 aim, 3 cut, 4 pause, 5 heat, 6 finish
// (until every platform has risen).
#include "core/Matrix.h"
#include "core/Types.h"
#include "core/Vector.h"
#include "media/Camera.h"
#include "media/ParticleSystem.h"
#include "media/SceneInstance.h"
#include "media/Sound.h"
#include "world/Platforms.h"

class TPlatformLaser {
 public:
  static constexpr int32 kMaxRaises = 20;
  static constexpr float kFarPlane = 2000.0f;
  static constexpr float kCutSpeed = 500.0f;  // outline pixels a second
  static constexpr float kSpaceViewSeconds = 4.0f;
  static constexpr float kSpaceViewFps = 30.0f;

  enum TPhase : int32 {
    kPhaseSpaceView = 0,
    kPhaseWait,
    kPhaseAim,
    kPhaseCut,
    kPhasePause,
    kPhaseHeat,
    kPhaseFinish,
  };

  enum TSound : int32 {
    kSoundStart = 0,
    kSoundLoop,
    kSoundStop,
    kSoundRaiseStart,
    kSoundRaiseStop,
    kSoundSpace,
    kSoundCount
  };

  // One platform of the intro breaking free and rising: stage 0 still sunk,
  // 1 jumped free by the lift, 2 rising to its height.
  struct TRaise {
    bool raising = false;
    int32 stage = 0;
    float timer = 0.0f;
    TPlatforms::TPlatform* platform = nullptr;
  };

  TPlatformLaser() = default;
  TPlatformLaser(const TPlatformLaser&) = delete;
  TPlatformLaser& operator=(const TPlatformLaser&) = delete;

  // The scenes "laser.sce" and "spaceLaser.sce", the three particle
  // descriptions and the six sounds.
  void Load(TPlatforms* levelPlatforms);
  void Start();
  // Ends the intro at once and puts every intro platform at rest.
  void Stop();
  // Forgets the intro platforms: a level start rebuilds the platforms they
  // point at, and a level without platforms never calls Start.
  void ClearRaises() { raiseCount = 0; }
  // One frame; dt 0 (a modal dialog is shown) holds everything still.
  void Update(float dt);
  void UpdateRaise(TRaise& raise, float dt);
  // The space view's camera in phase 0, else the planet's intro camera with
  // its axes normalised; far plane 2000.
  TCamera GetCamera() const;
  void Render();

  bool IsRunning() const { return running; }
  int32 GetPhase() const { return phase; }
  const TVec3& GetBeamPoint() const { return beamPoint; }
  float GetBeamWidth() const { return beamWidth; }

  // The full rise of a platform (its upper height and one unit more) and
  // the lift by which it first jumps free.
  static float FullRise(const TPlatforms::TPlatform& platform);
  static float Lift(const TPlatforms::TPlatform& platform);
  // The first parameter of the platform's material: 1 lights the outline
  // waiting to be cut.
  static void SetGlow(TPlatforms::TPlatform& platform, float value);
  static float GetGlow(const TPlatforms::TPlatform& platform);

  bool running = false;
  int32 phase = kPhaseSpaceView;
  float timer = 0.0f;
  int32 current = 0;
  TPlatforms* platforms = nullptr;
  TSceneInstance beam;
  TSceneInstance spaceView;
  TParticleSystem breakParticles;
  TParticleSystem cutParticles;
  TParticleSystem heatParticles;
  TSoundChannel sounds[kSoundCount];
  TRaise raises[kMaxRaises];
  int32 raiseCount = 0;

 private:
  // Collects the intro platforms in order of increasing drawn area.
  void CollectPlatforms();
  void StopSound(TSound sound);
  void PlayAt(TSound sound, const TVec3& position, float volume = 1.0f);
  // The platform's marker on the page in world space, at height y.
  static TVec3 MarkerPoint(const TPlatforms::TPlatform& platform, float y);

  TVec3 beamPoint{0.0f, 1000.0f, 0.0f};
  float beamWidth = 0.25f;
};
