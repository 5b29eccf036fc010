#include "world/LevelStatus.h"

#include <algorithm>
#include <cstring>

void TLevelStatus::Reset() {
  starCount = 0;
  butterflyCount = 0;
  starsCollected = 0;
  health = kMaxHealth;
  butterfliesCollected = 0;
  triggered = false;
  countdown = 0.0f;
  firstDialog = "";
  secondDialog = "";
  triggerScene = "";
}

void TLevelStatus::OnTrigger(const char* eventName) {
  if (eventName == nullptr) {
    return;
  }
  if (triggered) {
    // The player went back to the laser after the first stage fired: no
    // need to wait the full time.
    if (std::strcmp(eventName, "tut-1a") == 0) {
      countdown = std::min(countdown, 10.0f);
    }
    return;
  }
  if (std::strcmp(eventName, "tut-1b") == 0 && starsCollected > 0) {
    triggered = true;
    countdown = 30.0f;
    firstDialog = "first-laser";
    secondDialog = "";
    triggerScene = "";
  } else if (std::strcmp(eventName, "tut-2") == 0 && starsCollected >= 1) {
    triggered = true;
    countdown = 10.0f;
    firstDialog = "engineer-disappear";
    secondDialog = "recruit-player";
    triggerScene = "menuHero.sce";
  }
}

void TLevelStatus::AddHealth() { health = std::min(health + 1, kMaxHealth); }

TLevelStatus::TOutcome TLevelStatus::GetOutcome() const {
  // A story trigger waits for the last star, and the last star waits for
  // the story: the level neither ends with its stars display unfinished
  // nor skips the story of a player who collected everything.
  if (starsCollected >= starCount) {
    if (!triggered) {
      return kWon;
    }
    return countdown < 0.0f ? kTriggered : kPlaying;
  }
  if (health <= 0) {
    return kLost;
  }
  return kPlaying;
}
