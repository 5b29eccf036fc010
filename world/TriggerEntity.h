#pragma once
// TTriggerEntity: the invisible sphere a TRIGGER marker places. While the
// hero stands in it, it passes its event name to the level status every step;
// the status decides what the name starts (the tutorial's countdowns and
// dialogs), and the level states play the sequence when the countdown runs
// out:
//
//   new TTriggerEntity(&world, p0, marker.radius, marker.event, &status);   // spawn pass 0
//   ... the game state after each level update:
//   if (status.GetOutcome() == TLevelStatus::kTriggered) ... status.firstDialog ...
#include "core/String.h"
#include "core/Types.h"
#include "core/Vector.h"
#include "world/Entity.h"
#include "world/OverlapPool.h"

class TLevelStatus;

class TTriggerEntity : public TEntity {
 public:
  static const TEntityType kType;

  TTriggerEntity(TEntityWorld* world, const TVec3& point, float radius, const char* eventName, TLevelStatus* status);
  ~TTriggerEntity() override;

  void Update() override;

  const TString& GetEventName() const { return m_eventName; }

 private:
  TString m_eventName;
  TOverlapHandle m_sphere;
  TLevelStatus* m_status;
};
