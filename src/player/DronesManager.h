#pragma once
#include "player/GunHandler.h"

// A companion drone: a gun that glides after its anchor with a critically damped spring.
class DronesManager : public GunHandler {
 public:
  eng::Vector3 currentVelocity;               // set in code
  eng::GameObject* targetPosition = nullptr;  // set in the scene
  float smoothTime = 0.3f;                    // set in the scene

  void Reset();
  void Update() override;
};
