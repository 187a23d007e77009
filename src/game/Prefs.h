#pragma once
// The saved-progress store of the running scene, for behaviours.
#include "engine/Object.h"
#include "engine/Preferences.h"
#include "engine/Scene.h"

// A scene given no store keeps a memory-only one of its own: it still plays, it just forgets.
inline eng::Preferences& PrefsOf(const eng::Component& c) {
  return c.scene().PrefsOrMemory();
}

// The highest upgrade levels the game plays with, and the number of map missions.
struct ProgressLimits {
  int maxArmorLvl;
  int maxGunLvl;
  int maxDronesLvl;
  int missions;
};

// Saved progress comes from a file anyone can edit, or from another build: before play reads
// it, the upgrade levels and the chosen mission are clamped to what the game has (armour and gun
// from 1, drones from 0, a mission from 1), and a coin or diamond balance that is negative or
// not a finite number reads 0. Values in range and keys never written are left as they are.
void BringProgressIntoRange(eng::Preferences& prefs, const ProgressLimits& limits);
