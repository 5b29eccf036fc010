#pragma once
// TLevelStatus: the progress of the level being played. Entities write it
// (stars and butterflies collected, the player's hits, triggers touched); the
// level counts the stars and butterflies it places; the game state reads the
// outcome after every level update:
//
//   status.Reset();                         // at every level start
//   ... entities: ++status.starsCollected; status.OnTrigger("tut-1b");
//   switch (status.GetOutcome()) { case TLevelStatus::kWon: ... }
#include "core/String.h"
#include "core/Types.h"

class TLevelStatus {
 public:
  static constexpr int32 kMaxHealth = 3;

  enum TOutcome : int32 {
    kPlaying = 0,
    kWon,        // every placed star collected (at once for a level without stars)
    kLost,       // no health left
    kTriggered,  // a fired trigger's countdown ran out
  };

  TLevelStatus() { Reset(); }

  // Nothing placed, nothing collected, full health, no trigger.
  void Reset();

  // A trigger entity the player touched, by its event name (compared
  // exactly): the tutorial's "tut-1b" and "tut-2" fire the trigger sequence
  // once enough stars are collected; "tut-1a" afterwards shortens the wait.
  void OnTrigger(const char* eventName);

  // A collected butterfly gives back one health, never above the maximum.
  void AddHealth();

  // Won with every star in, unless a trigger has fired: its story then
  // ends the level once its countdown has run out and every star is in.
  // Lost at no health while a star is still out.
  TOutcome GetOutcome() const;

  int32 starCount = 0;
  int32 butterflyCount = 0;
  int32 starsCollected = 0;
  int32 health = kMaxHealth;
  int32 butterfliesCollected = 0;
  bool triggered = false;
  float countdown = 0.0f;  // seconds; falls by the frame time while triggered
  TString firstDialog;
  TString secondDialog;  // empty for none
  TString triggerScene;  // empty for none
};
