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
  int originalHP = 0;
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
  bool IsBoss() const { return kind == EnemyKind::RocketBoss || kind == EnemyKind::BigBoss; }
  eng::Routine Shoot(eng::GameObject* firePoint);
  void CreateNewBullet(eng::GameObject* firePoint);

  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void Update() override;
  void OnTriggerEnter2D(eng::Collider2D& other) override;

 protected:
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
  void Die();  // explosion and bounty, then the fall reported to the controller
};
