#pragma once
#include <vector>

#include "engine/Engine.h"

// A strip of things on the road (a row of bonus coins, an obstacle) that crosses the screen
// once per activation and waits at its start for the next one.
class RoadStrip : public eng::Behaviour {
 public:
  // ---- set in code
  eng::SpriteRenderer* spriteRender = nullptr;
  std::vector<eng::SpriteRenderer*> childSprites;
  float startPos = 0;
  float endPos = 0;

  float speed = 1;  // set in the scene

  void SetStartPosAndEndPos();

  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
};
