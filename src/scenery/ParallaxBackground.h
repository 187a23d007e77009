#pragma once
#include "engine/Engine.h"

// One tile of a parallax layer: slides left and, once fully off the left edge, jumps to the
// far end of its row.
class ParallaxBackground : public eng::Behaviour {
 public:
  // ---- set in code
  eng::SpriteRenderer* spriteRender = nullptr;
  float startPos = 0;  // wrap distance: tiles in the row × tile width
  float endPos = 0;    // x at which the tile has left the screen

  // ---- set in the scene
  float normalSpeed = 1;
  float slowSpeed = 1;

  void SetStartPosAndEndPos();

  void Awake() override;
  void Start() override;
  void Update() override;
};
