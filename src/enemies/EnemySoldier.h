#pragma once
#include "enemies/EnemyHandler.h"

// The pooled enemies and the ground units, by tag: a tower ("Belvedere") and a vehicle
// ("ECar") scroll with the ground and fire once; a soldier (any other tag) comes in from the
// right, fires one burst, waits and leaves to the left.
class EnemySoldier : public EnemyHandler {
 public:
  // ---- set in code
  eng::SpriteRenderer* spriteRender = nullptr;
  float startPos = 0;
  float endPos = 0;
  bool secondStage = false;
  bool activeSecondStage = false;

  // ---- set in the scene
  eng::GameObject* firePoint = nullptr;
  float maxPosSpawn = 3;
  float minPosSpawn = -4;
  float firstPosition1 = 8;
  float firstPosition2 = 9.7f;
  float speed = 15;
  float waitTimeBeforeMove = 0.5f;

  void SetStartPosAndEndPos();
  eng::Routine StartSecondStage();
  using EnemyHandler::Shoot;
  eng::Routine Shoot();
  using EnemyHandler::CreateNewBullet;
  void CreateNewBullet();

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

  bool IsTower() const;
  bool IsVehicle() const;

 protected:
  std::optional<eng::Routine> MakeRoutine(std::string_view name) override;
};
