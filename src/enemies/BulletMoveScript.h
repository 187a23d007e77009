#pragma once
#include "engine/Engine.h"

// Every projectile: placed and (for enemy projectiles) aimed when activated, flown every
// frame, retired past the edge of the screen. Enemy projectiles are tagged "EBullet" or
// "ERocket"; any other tag is a player projectile.
class BulletMoveScript : public eng::Behaviour {
 public:
  // ---- set in code
  eng::GameObject* startPoint = nullptr;
  eng::Vector3 playerDirect;
  float endPos = 0;

  // ---- set in the scene
  eng::SpriteRenderer* spriteRender = nullptr;
  float speed = 1;
  int damage = 10;

  void SetStartPosition(eng::GameObject* value);
  void SetEndPosition();

  void Start() override;
  void OnEnable() override;
  void Update() override;

  bool IsEnemyProjectile() const;

 private:
  // Where an enemy shot that never reaches endPos is given up: past the right edge, or a whole
  // screen above the top or below the bottom. Taken once, with endPos.
  float rightLimit = 0;
  float topLimit = 0;
  float bottomLimit = 0;
};
