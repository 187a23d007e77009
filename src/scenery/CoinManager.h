#pragma once
#include "engine/Engine.h"

// A bounty coin: thrown up and to the left when activated, retired once below the screen.
class CoinManager : public eng::Behaviour {
 public:
  eng::Rigidbody2D* rigid2D = nullptr;
  eng::SpriteRenderer* spriteRender = nullptr;
  float endPos = 0;

  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void Update() override;
  void OnDisable() override;
};
