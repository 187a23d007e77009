#pragma once
// Small behaviours of the scene itself: polish and glue that belongs to the content, not to
// the game's rules.
#include <functional>
#include <vector>

#include "engine/Engine.h"

// Keeps the helicopter between the road and the top of the screen: it rests on the floor and
// stops climbing at the ceiling.
class HeightLimits : public eng::Behaviour {
 public:
  eng::Rigidbody2D* body = nullptr;
  float floor = -3, ceiling = 5;
  void Update() override;
};

// Keeps a drone's place beside the helicopter (its parent) below a height: near the ceiling
// the drone tucks in behind the tail instead of riding above it, where the in-game display
// would hide it.
class KeepBelow : public eng::Behaviour {
 public:
  eng::Vector3 rest;  // the place beside the helicopter, relative to it
  float top = 4;      // world y the place never rises above
  void Update() override;
};

// A short red flash when a player bullet lands.
class HitFlash : public eng::Behaviour {
 public:
  eng::SpriteRenderer* sprite = nullptr;
  std::vector<eng::SpriteRenderer*> also;  // the other layers of the same picture
  bool byPlayerShots = true;               // flashes when the player's shots touch it
  float seconds = 0.07f;
  eng::Color tint{1.0f, 0.45f, 0.45f, 1};
  void Flash();
  void OnTriggerEnter2D(eng::Collider2D& other) override;
  void Update() override;
  void OnDisable() override;

 private:
  void Paint(eng::Color c);
  float left_ = 0;
};

// The hit-point bar warns when the helicopter is nearly down: its fill turns red and pulses,
// and the warning sounds once as the hit points fall under the mark. It sounds again only after
// they have been above the mark again (a repair, the next mission) and fall once more.
class LowHpWarning : public eng::Behaviour {
 public:
  eng::Image* fill = nullptr;
  const eng::Sprite* normal = nullptr;  // the fill's pictures: as usual, and running low
  const eng::Sprite* low = nullptr;
  float below = 0.3f;  // of the full hit points
  void Update() override;
  void OnDisable() override;

 private:
  bool warned_ = false;  // sounded for this fall under the mark
};

// The three boss fire points follow the guns of whichever boss is in play.
class BossGunRig : public eng::Behaviour {
 public:
  struct Mount {
    eng::GameObject* boss;
    eng::Vector3 offsets[3];
  };
  std::vector<Mount> mounts;  // first active one wins
  eng::GameObject* points[3] = {};
  void Update() override;
};

// Puts an object back at a fixed x when it is switched off (the big boss has no rule of its
// own for where it waits).
class ReturnOnDisable : public eng::Behaviour {
 public:
  float x = 16;
  void OnDisable() override;
};

// Runs a callback when its object is switched on or off.
class ActivationHook : public eng::Behaviour {
 public:
  std::function<void()> onEnable, onDisable, onUpdate;
  void OnEnable() override {
    if (onEnable) onEnable();
  }
  void OnDisable() override {
    if (onDisable) onDisable();
  }
  void Update() override {
    if (onUpdate) onUpdate();
  }
};
