/*
 * Runs the laser intro on two kinds of clock: one phase timer takes the beam from platform to
 * platform, while each heated platform rises on a timer of its own. Start sorts the platforms into
 * raises and sinks them. Update then advances the phase, places the beam for it and hands each
 * entry to UpdateRaise, which moves the mesh through SetRaise. As the clocks are independent, one
 * platform can still be climbing while the beam cuts the next. Load must come before Start, and
 * the entries point into the level's platform array, so they hold only until it is rebuilt.
 */
#include "world/PlatformLaser.h"

#include <cmath>
#include <numbers>

#include "core/Random.h"
#include "core/Resource.h"
#include "media/Particle.h"
#include "media/Renderer.h"
#include "media/Scene.h"
#include "platform/Audio.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// The order must follow TSound, because Load uses the enum value as the index here.
const char* const kSoundFiles[TPlatformLaser::kSoundCount] = {
    "LaserStart.wav", "LaserLoop.wav", "LaserStop.wav", "PlatformRaiseStart.wav", "PlatformRaiseStop.wav",
    "SpaceLaser.wav"};

// The cut and heat emitters point down onto the page: their axis (0 0 1)
// turned to world up.
TMatrix BeamParticleFrame(const TVec3& at) {
  // Row 2 is where the emitter's z axis ends up. The minus sign in row 1 keeps the axes a pure
  // rotation; with +1 the frame would be a mirror image.
  TMatrix m = g_identityMatrix;
  m.SetRow(0, TVec3{1.0f, 0.0f, 0.0f});
  m.SetRow(1, TVec3{0.0f, 0.0f, -1.0f});
  m.SetRow(2, TVec3{0.0f, 1.0f, 0.0f});
  m.SetRow(3, at);
  return m;
}

// Breaking crumbs are thrown down: the axis turned to world -y.
TMatrix CrumbFrame(const TVec3& at) {
  TMatrix m = g_identityMatrix;
  m.SetRow(0, TVec3{1.0f, 0.0f, 0.0f});
  m.SetRow(1, TVec3{0.0f, 0.0f, 1.0f});
  m.SetRow(2, TVec3{0.0f, -1.0f, 0.0f});
  m.SetRow(3, at);
  return m;
}

bool IsRamp(const TMarker& marker) {
  return marker.type == MARKER_PLATFORM_RAMP_ABS || marker.type == MARKER_PLATFORM_RAMP_REL;
}

// A platform without a region counts as area 0 and so sorts to the front.
float RegionArea(const TPlatforms::TPlatform& platform) {
  return platform.region != nullptr ? platform.region->Area() : 0.0f;
}

}  // namespace

void TPlatformLaser::Load(TPlatforms* levelPlatforms) {
  platforms = levelPlatforms;
  beam.Instantiate(TResManager::Get<TResScene>("laser.sce").Get(), "ROOT");
  spaceView.Instantiate(TResManager::Get<TResScene>("spaceLaser.sce").Get(), "ROOT");
  breakParticles.SetResource(TResManager::Get<TResParticle>("platform-break.par"));
  cutParticles.SetResource(TResManager::Get<TResParticle>("laser-cut.par"));
  heatParticles.SetResource(TResManager::Get<TResParticle>("laser-heat.par"));
  for (int32 i = 0; i < kSoundCount; ++i) {
    sounds[i].SetSound(TResManager::Get<TResSound>(kSoundFiles[i]));
  }
}

// The extra 1 is not scaled by heightUnit. It keeps the result above zero for a platform of height
// 0, which matters because UpdateRaise divides by it. With maxHeight 4 and heightUnit 2 the rise
// is 9.
float TPlatformLaser::FullRise(const TPlatforms::TPlatform& platform) {
  return float(platform.maxHeight) * platform.heightUnit + 1.0f;
}

float TPlatformLaser::Lift(const TPlatforms::TPlatform& platform) {
  return platform.heightUnit * (IsRamp(platform.marker) ? 0.5f : 0.2f);
}

// CreateMesh assigns the whole material of this sub-mesh, so a glow has to be set after the mesh
// is built.
void TPlatformLaser::SetGlow(TPlatforms::TPlatform& platform, float value) {
  if (platform.mesh.subMeshes.Count() == 0) {
    return;
  }
  TMaterial& material = platform.mesh.subMeshes[0].material;
  if (material.parameterCount > 0) {
    material.parameters[0].value[0] = value;
  }
}

float TPlatformLaser::GetGlow(const TPlatforms::TPlatform& platform) {
  if (platform.mesh.subMeshes.Count() == 0 || platform.mesh.subMeshes[0].material.parameterCount == 0) {
    return 0.0f;
  }
  return platform.mesh.subMeshes[0].material.parameters[0].value[0];
}

// y is written after the transform, so it is a world height whatever pageMatrix does to the
// vertical axis.
TVec3 TPlatformLaser::MarkerPoint(const TPlatforms::TPlatform& platform, float y) {
  TVec3 p = platform.PageToWorld(platform.MarkerPixel(), 0.0f);
  p.y = y;
  return p;
}

// The list is sorted after each insertion, so its last entry is the largest and the full-list test
// needs to look at no other. Areas 50, 20, 30 give 50, then 20 50, then 20 30 50.
void TPlatformLaser::CollectPlatforms() {
  raiseCount = 0;
  if (platforms == nullptr) {
    return;
  }
  for (int32 i = 0; i < platforms->platformCount; ++i) {
    TPlatforms::TPlatform* platform = &platforms->platforms[i];
    if (platform->marker.skipRaiseAnim) {
      continue;
    }
    const float area = RegionArea(*platform);
    if (raiseCount == kMaxRaises) {
      // A full list keeps the smaller ones: the newcomer takes the largest's
      // place when it is smaller.
      if (area >= RegionArea(*raises[raiseCount - 1].platform)) {
        continue;
      }
      // The dropped platform has not been sunk yet, since Start does that only after collecting,
      // so it simply stays in place.
      --raiseCount;
    }
    // Insertion by area; equal areas keep their build order.
    int32 at = raiseCount;
    while (at > 0 && RegionArea(*raises[at - 1].platform) > area) {
      raises[at] = raises[at - 1];
      --at;
    }
    // A fresh TRaise clears the stage and timer an earlier intro may have left in this slot.
    raises[at] = TRaise{};
    raises[at].platform = platform;
    ++raiseCount;
  }
}

// The platform meshes must be built by now: SetRaise returns without effect on one that is not.
void TPlatformLaser::Start() {
  running = true;
  phase = kPhaseSpaceView;
  timer = 0.0f;
  current = 0;
  spaceView.QueueAnimation(0, 1.0f);
  spaceView.Update(g_identityMatrix);
  beamPoint = TVec3{0.0f, 1000.0f, 0.0f};
  beamWidth = 0.25f;

  CollectPlatforms();
  for (int32 i = 0; i < raiseCount; ++i) {
    TPlatforms::TPlatform& platform = *raises[i].platform;
    // Sunk fully into the ground, its outline lit for the cut.
    platform.SetRaise(-FullRise(platform));
    SetGlow(platform, 1.0f);
  }
  breakParticles.Start();
  heatParticles.Stop();
  if (raiseCount == 0) {
    Stop();
  }
}

void TPlatformLaser::StopSound(TSound sound) {
  if (sounds[sound].handle != 0) {
    platform::AudioChannelStop(sounds[sound].handle);
  }
}

void TPlatformLaser::PlayAt(TSound sound, const TVec3& position, float volume) {
  sounds[sound].position = position;
  sounds[sound].Play(volume);
}

// Usable at any phase: offset 0 is also where a finished climb ends, so platforms still sunk,
// halfway up or already risen all end alike. The phase is left as it was until the next Start.
void TPlatformLaser::Stop() {
  running = false;
  breakParticles.Kill();
  cutParticles.Kill();
  heatParticles.Kill();
  StopSound(kSoundLoop);
  for (int32 i = 0; i < raiseCount; ++i) {
    raises[i].raising = false;
    if (raises[i].platform != nullptr) {
      raises[i].platform->SetRaise(0.0f);
      SetGlow(*raises[i].platform, 0.0f);
    }
  }
}

void TPlatformLaser::Update(float dt) {
  breakParticles.Update(dt, g_identityMatrix);
  if (!running || raiseCount == 0) {
    return;
  }
  const float before = timer;
  timer += dt;
  TRaise& raise = raises[current];
  TPlatforms::TPlatform& platform = *raise.platform;
  // The beam is parked high up anew each frame, so a phase that sets no point, such as the wait or
  // the pause, leaves it there.
  beamPoint = TVec3{0.0f, 1000.0f, 0.0f};
  beamWidth = 0.25f;

  if (phase == kPhaseSpaceView) {
    // Comparing the timer before and after the step plays the sound once, in the frame that
    // crosses 1 s.
    if (before <= 1.0f && timer > 1.0f) {
      sounds[kSoundSpace].Play();
    }
    if (timer > 1.0f) {
      // The animation position is passed in 256ths of a frame: at 2.5 s the frame is 45 and the
      // value 11520.
      const float frame = (timer - 1.0f) * kSpaceViewFps;
      spaceView.QueueAnimation(static_cast<uint32>(frame * 256.0f), 1.0f);
      spaceView.Update(g_identityMatrix);
    }
    if (timer > kSpaceViewSeconds) {
      // The timer is beyond the wait's 2 s already: on to aiming at once.
      phase = kPhaseWait;
    }
  }
  // A separate if rather than an else, so the space view can pass straight through to aiming in
  // the same frame. Later platforms arrive with the timer at 0 and do wait the 2 s.
  if (phase == kPhaseWait && timer >= 2.0f) {
    phase = kPhaseAim;
    timer = 0.0f;
    beamPoint = platform.GetAttachPoint(0.0f);
    // The attach point has the height of the finished surface, but the platform is still sunk, so
    // the beam is put on the ground.
    beamPoint.y = 0.0f;
    cutParticles.Start();
    sounds[kSoundStart].Play();
    sounds[kSoundLoop].Play();
  } else if (phase == kPhaseAim) {
    beamPoint = platform.GetAttachPoint(0.0f);
    beamPoint.y = 0.0f;
    if (timer >= 0.5f) {
      phase = kPhaseCut;
      timer = 0.0f;
    }
  } else if (phase == kPhaseCut) {
    // A perimeter of 1000 pixels takes 2 s; after 1 s, d is 500 and the beam reaches its full
    // width of 1, from 0.25 at either end.
    const float length = platform.perimeter;
    const float d = kCutSpeed * timer;
    if (d > length) {
      beamPoint = platform.GetAttachPoint(length);
      beamPoint.y = 0.0f;
      cutParticles.Stop();
      StopSound(kSoundLoop);
      sounds[kSoundStop].Play();
      phase = kPhasePause;
      timer = 0.0f;
    } else {
      // Brightest halfway round the outline.
      beamWidth = 0.25f + 0.75f * std::sin(kPi * d / (length > 0.0f ? length : 1.0f));
      beamPoint = platform.GetAttachPoint(d);
      beamPoint.y = 0.0f;
    }
  } else if (phase == kPhasePause) {
    if (timer > 0.25f) {
      phase = kPhaseHeat;
      timer = 0.0f;
      // A negative argument selects the point above the marker, which follows attach.y and
      // therefore climbs with the platform.
      beamPoint = platform.GetAttachPoint(-1.0f);
      heatParticles.Start();
      raise.raising = true;
      raise.stage = 0;
      raise.timer = 0.0f;
      sounds[kSoundLoop].Play();
      sounds[kSoundStart].Play(0.5f);
    }
  } else if (phase == kPhaseHeat) {
    beamPoint = platform.GetAttachPoint(-1.0f);
    // Swings between 0.5 and 1.5: it starts at 1 and peaks after 0.625 s.
    beamWidth = 0.5f + (std::sin(0.8f * kPi * timer) + 1.0f) * 0.5f;
    if (timer > 1.0f) {
      heatParticles.Stop();
      StopSound(kSoundLoop);
      sounds[kSoundStop].Play();
      timer = 0.0f;
      if (current == raiseCount - 1) {
        phase = kPhaseFinish;
      } else {
        ++current;
        phase = kPhaseWait;
      }
    }
  } else if (phase == kPhaseFinish) {
    // Every platform must have risen, not just the last one cut: a tall
    // platform cut early may still be on its way up.
    running = false;
    for (int32 i = 0; i < raiseCount; ++i) {
      running = running || raises[i].raising;
    }
    if (!running) {
      breakParticles.Kill();
      cutParticles.Kill();
      heatParticles.Kill();
      return;
    }
  }

  TMatrix beamMatrix = g_identityMatrix;
  beamMatrix.m[0][0] = beamWidth;
  beamMatrix.m[2][2] = beamWidth;
  beamMatrix.SetRow(3, beamPoint);
  beam.Update(beamMatrix);
  const TMatrix particleFrame = BeamParticleFrame(beamPoint);
  cutParticles.Update(dt, particleFrame);
  heatParticles.Update(dt, particleFrame);

  // Runs after the phase step, so a platform released in this frame already starts its clock here.
  for (int32 i = 0; i < raiseCount; ++i) {
    UpdateRaise(raises[i], dt);
  }

  // The listener hears the intro from the origin, turned like its camera.
  TMatrix listener = GetCamera().matrix;
  listener.SetRow(3, TVec3{0.0f, 0.0f, 0.0f});
  TSoundManager::Instance().UpdateListener(listener);
}

// The stages are tested in sequence without else, so a change of stage takes effect in the same
// frame. offset counts up from 0, fully sunk, to rise, at rest.
void TPlatformLaser::UpdateRaise(TRaise& raise, float dt) {
  if (!raise.raising || raise.platform == nullptr) {
    return;
  }
  TPlatforms::TPlatform& platform = *raise.platform;
  const float rise = FullRise(platform);
  const float lift = Lift(platform);
  const float unit = platform.heightUnit;
  const float length = platform.perimeter;
  const float before = raise.timer;
  raise.timer += dt;
  float offset = 0.0f;

  if (raise.stage == 0) {
    if (raise.timer >= 0.5f) {
      raise.stage = 1;
      raise.timer = 0.0f;
      SetGlow(platform, 0.0f);
      PlayAt(kSoundRaiseStart, MarkerPoint(platform, lift));
      // The outline breaks all around at once.
      for (int32 i = 0; i < 20; ++i) {
        // Twentieths from 0 to 19 cover the loop without hitting its start twice.
        TVec3 p = platform.GetAttachPoint(float(i) / 20.0f * length);
        p.y = lift;
        breakParticles.Burst(CrumbFrame(p), 2);
      }
    }
  }
  if (raise.stage == 1) {
    offset = lift;
    if (raise.timer >= 1.0f) {
      raise.stage = 2;
      raise.timer = 0.0f;
    }
  }
  if (raise.stage == 2) {
    // One height unit a second, plus the last unit.
    const float progressBefore = raise.timer == 0.0f ? 0.0f : before * unit / rise;
    // In the frame that enters stage 2, the old timer value still belongs to stage 1, hence the
    // zero progressBefore above; otherwise the crossing test below could miss.
    float progress = raise.timer * unit / rise;
    if (progressBefore <= 0.8f && progress > 0.8f) {
      PlayAt(kSoundRaiseStop, MarkerPoint(platform, 0.0f));
    }
    if (progress >= 1.0f) {
      progress = 1.0f;
      raise.raising = false;
    }
    // Eases out from the lift: at half progress three quarters of the remaining climb is done, and
    // at 0.8, where the stop sound plays, 96 percent.
    offset = lift + (rise - lift) * (1.0f - (1.0f - progress) * (1.0f - progress));
  }
  platform.SetRaise(offset - rise);

  if (raise.stage >= 1 && TRandom::Instance().Float(1.0f) > 0.9f) {
    // A crumb falls from the rim as it climbs.
    TVec3 p = platform.GetAttachPoint(TRandom::Instance().Float(1.0f) * length);
    // The attach point is on the finished rim, so the part of the rise still to come is taken off.
    p.y -= rise - offset;
    breakParticles.Burst(CrumbFrame(p), 1);
  }
}

// The choice depends on the phase alone, not on running, so the planet view remains after the
// intro finishes.
TCamera TPlatformLaser::GetCamera() const {
  TCamera camera;
  if (phase == kPhaseSpaceView) {
    camera = spaceView.GetCamera();
  } else if (platforms != nullptr) {
    camera = platforms->planetScene.GetCamera();
    // The planet is placed with a non-uniform scale; the view must not be.
    for (int32 row = 0; row < 3; ++row) {
      TVec3 axis = camera.matrix.GetRow(row);
      Vec3Normalize(axis);
      camera.matrix.SetRow(row, axis);
    }
  }
  camera.farZ = kFarPlane;
  return camera;
}

void TPlatformLaser::Render() {
  // The space view and the beam are light, not matter: they cast no shadow
  // onto the level.
  const bool shadowPass = TRenderer::Instance().GetPass() == TRenderer::kPassShadow;
  if (running && !shadowPass) {
    if (phase == kPhaseSpaceView) {
      spaceView.Render();
    } else if (phase == kPhaseAim || phase == kPhaseCut || phase == kPhaseHeat) {
      beam.Render();
    }
  }
  // Particles are drawn outside the running test and in the shadow pass too, unlike the beam.
  cutParticles.Render();
  heatParticles.Render();
  breakParticles.Render();
}
