#pragma once
#include <functional>

#include "engine/Engine.h"
#include "player/GunHandler.h"

class DronesManager;

// The player's helicopter, which is also its own gun.
class PlayerController : public eng::SceneSingleton<PlayerController, GunHandler> {
 public:
  // ---- set in code
  float startPoint = 0;
  int HP = 0;
  int originalHP = 200;
  bool isTouching = false;

  // ---- set in the scene
  eng::Rigidbody2D* rigid2D = nullptr;
  float flyForce = 2;  // climbing speed while held
  // How quickly the climb and the sink take hold (per second; 1/damping is the response time).
  // The body's gravity then pulls against it to a steady sink of gravity/damping. With 0, a press
  // sets the climbing speed at once and a release leaves the body to gravity alone.
  float damping = 0;
  float extraDistance = 0;
  eng::GameObject* hull = nullptr;
  DronesManager* drones1 = nullptr;
  DronesManager* drones2 = nullptr;
  int maxUpgradedArmorLvl = 1;
  int maxUpgradedGunLvl = 1;
  int maxUpgradedDronesLvl = 1;
  eng::GameObject* helicopter1 = nullptr;
  eng::GameObject* helicopter2 = nullptr;
  eng::GameObject* helicopter3 = nullptr;
  eng::GameObject* upgradedMainGun = nullptr;
  eng::GameObject* normalSideGun = nullptr;
  eng::GameObject* upgradedSideGun = nullptr;
  eng::GameObject* notifyRescued = nullptr;
  std::function<void()> onHit;  // what a hit that costs a hit point shows and how it feels
  bool dead = false;

  void ResetToStartPosition();
  void SetUp();
  void SetUpHelicopter();
  // The vertical speed the helicopter flies with this tick, from `v`, before the body's
  // gravity `g` (a positive number) acts on it: the one model of the flight, shared with the
  // autopilot's planner.
  float Steer(float v, bool held, float g, float dt) const;
  // The same for many ticks of one length: its factors worked out once (the same bits).
  struct SteerStep {
    float climb, sink, keep, fall;
    bool direct;
  };
  SteerStep StepOf(float g, float dt) const;
  static float Steer(const SteerStep& s, float v, bool held) {
    return s.direct ? (held ? s.climb : v) : SteerDamped(s, v, held);
  }
  static float SteerDamped(const SteerStep& s, float v, bool held) {
    const float goal = held ? s.climb : s.sink;
    return goal + (v - goal) * s.keep + s.fall;
  }
  void PointerDown();
  void PointerUp();
  void SetDronesActive(bool value);
  eng::Routine Die();

  void Start() override;
  void Update() override;
  void OnTriggerEnter2D(eng::Collider2D& other) override;

 protected:
  std::optional<eng::Routine> MakeRoutine(std::string_view name) override;

 private:
  void TakeHit();
};
