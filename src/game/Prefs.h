#pragma once
// The saved-progress store of the running scene, for behaviours.
#include "engine/Object.h"
#include "engine/Preferences.h"
#include "engine/Scene.h"

inline eng::Preferences& PrefsOf(const eng::Component& c) {
  static eng::Preferences memoryOnly;  // a scene without a store still plays, it just forgets
  eng::Preferences* p = c.scene().prefs;
  return p ? *p : memoryOnly;
}
