#pragma once
#include <vector>

#include "engine/Engine.h"
#include "game/GameController.h"

// The base of every enemy: hit points and their bar, the glide into position, boss bursts
// from three fire points, damage from the player's bullets, death with its explosion, bounty,
// and the report of the fall to the game controller, which keeps the score and the boss rules.
class EnemyHandler : public eng::Behaviour {
 public:
  // ---- set in code
  eng::GameObject* firePoint1 = nullptr;
  eng::GameObject* firePoint2 = nullptr;
  eng::GameObject* firePoint3 = nullptr;
  eng::GameObject* bulletsHolder = nullptr;
  std::vector<eng::GameObject*> bulletList;
  eng::Vector3 currentVelocity;
  eng::Vector3 firstTargetPos;
  int originalHP = 0;  // the kind's hit points, before a mission's toughness
  int fullHP = 0;      // this appearance's full hit points (originalHP times the toughness)
  bool firstStage = false;

  // ---- set in the scene
  EnemyKind kind = EnemyKind::Soldier;  // bosses open fire from the three fire points
  float smoothTime = 0.4f;
  int HP = 100;
  int bonus = 1;
  eng::GameObject* hpBar = nullptr;
  int amountOfCoin = 0;
  const eng::Template* bulletPrefab = nullptr;
  float fireRate = 0.1f;
  int bulletLimit = 1;

  void SetHP(int value);
  int BaseHP() const { return scaledFrom != 0 ? scaledFrom : originalHP != 0 ? originalHP : HP; }
  bool IsBoss() const { return kind == EnemyKind::RocketBoss || kind == EnemyKind::BigBoss; }
  eng::Routine Shoot(eng::GameObject* firePoint);
  void CreateNewBullet(eng::GameObject* firePoint);

  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  void OnTriggerEnter2D(eng::Collider2D& other) override;

 protected:
  // The mission in play, if any: its toughness, fire and boss pace apply.
  const Mission* MissionInPlay() const;
  // Seconds to wait for `seconds` of a boss's cadence in the mission in play.
  double BossCadence(double seconds) const;
  // The same for a rocket boss's salvos: the mission's own rocket cadence where it has one.
  double RocketCadence(double seconds) const;
  // A boss in place keeps moving over the flight area's height, so that it has to be followed:
  // a helicopter parked at one height has it in its sights only now and then. `mover` is what
  // moves (the boss, or its carrier); `reach` is how far the boss's body reaches above and
  // below the mover's height.
  void Sweep(eng::Transform& mover, float reach);
  void EndSweep(eng::Transform& mover);
  // Fills a burst's pool with every object below a holder (inactive included), last in
  // hierarchy order first. Appending them again at every burst, as the pool once did, only
  // ever repeats members that are already there: every search from the end finds the same
  // bullet either way, but the list grew by the whole holder at each appearance of a unit.
  // So the pool is refilled instead of appended to.
  static void AppendHeld(eng::GameObject* holder, std::vector<eng::GameObject*>& pool);
  void RestoreHP();  // full hit points and a full bar, from the second activation on
  // The last member of a pool that is not in play, or null when all are.
  static eng::GameObject* FreeMember(const std::vector<eng::GameObject*>& pool);

 private:
  int scaledFrom = 0;  // the hit points the toughness was applied to (0: none applied)
  float sweepTime = 0;
  float sweepHome = 0;   // the height it came in at, and goes back to when put away
  float sweepPhase = 0;  // where in its pattern it starts: at its home height
  void Die();            // explosion and bounty, then the fall reported to the controller
};
