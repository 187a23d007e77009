#pragma once
#include <string>

#include "scenery/ParallaxBackground.h"

// A strip that stays in place and scrolls its texture. Its speeds are fractions of the
// texture's width per frame.
class InfiniteBackground : public ParallaxBackground {
 public:
  float posX = 0;  // set in code: texture offset, 0..1

  // ---- set in the scene
  eng::MeshRenderer* renderer = nullptr;
  std::string sortingLayerName;
  int sortingOrder = 0;

  void Start() override;
  void Update() override;
};
