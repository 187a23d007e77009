/*
 * Repairs saved progress in place: each value is read, checked against its range and written back
 * only when it has to change.
 */
#include "game/Prefs.h"

#include <algorithm>
#include <cmath>

#include "game/GameConstants.h"

namespace {

// An upper limit below the lower one is raised to it, since std::clamp needs ordered bounds:
// limits 1 and 0 turn a stored 4 into 1.
void ClampInt(eng::Preferences& prefs, const char* key, int defaultValue, int low, int high) {
  const int value = prefs.GetInt(key, defaultValue);
  const int clamped = std::clamp(value, low, std::max(low, high));
  if (clamped != value) prefs.SetInt(key, clamped);
}

void Balance(eng::Preferences& prefs, const char* key) {
  const float value = prefs.GetFloat(key, 0);
  // NaN compares false with 0, so the sign test alone would let it through.
  if (!std::isfinite(value) || value < 0) prefs.SetFloat(key, 0);
}

}  // namespace

void BringProgressIntoRange(eng::Preferences& prefs, const ProgressLimits& limits) {
  ClampInt(prefs, GameConstants::ARMOR_LEVEL, 1, 1, limits.maxArmorLvl);
  ClampInt(prefs, GameConstants::PLAYER_GUN_LEVEL, 1, 1, limits.maxGunLvl);
  ClampInt(prefs, GameConstants::DRONES_LEVEL, 0, 0, limits.maxDronesLvl);
  ClampInt(prefs, GameConstants::LAST_LEVEL, 1, 1, limits.missions);
  Balance(prefs, GameConstants::COIN);
  Balance(prefs, GameConstants::DIAMOND);
}
