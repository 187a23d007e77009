#pragma once
#include "enemies/EnemyHandler.h"

// The rocket boss: glides in from beyond the right edge, stops just inside it,
// starts its animation, and fires bullet bursts from three fire points and rocket salvos.
class NormalBoss : public EnemyHandler {
 public:
  NormalBoss() { kind = EnemyKind::RocketBoss; }

  // ---- set in code
  eng::Animation* anim = nullptr;
  eng::SpriteRenderer* spriteRender = nullptr;
  eng::GameObject* rocketsHolder = nullptr;
  std::vector<eng::GameObject*> rocketList;
  float startPos = 0;
  float endPos = 0;
  bool activeSecondStage = false;

  // ---- set in the scene
  const eng::Template* rocketPrefab = nullptr;
  float rocketFireRate = 0.1f;
  int rocketLimit = 1;

  void SetStartPosAndEndPos();
  eng::Routine ShootRocket();
  void CreateNewRocket();

  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 protected:
  std::optional<eng::Routine> MakeRoutine(std::string_view name) override;
};
