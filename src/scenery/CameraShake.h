#pragma once
#include "engine/Engine.h"

// A short shake of the picture after a big blow (a boss going down, the helicopter hit). Only
// the drawing moves (Camera::shake): the screen edges that play goes by stay where they are,
// and the motion is a fixed curve rather than the scene's random numbers, so a shaken run plays
// exactly as a still one. The player can turn it off ("screenShake" 0); the setting is read at
// every shake and while one runs, so turning it off stills the picture at once.
class CameraShake : public eng::Behaviour {
 public:
  float frequency = 17;  // swings a second, across; up and down a little slower

  // `strength`: the largest offset in world units, dying away over `seconds`. A shake weaker
  // than the one still running is taken up into it.
  void Shake(float strength, float seconds);
  bool Enabled() const;  // the player's setting
  bool shaking() const { return left_ > 0; }

  void Update() override;
  void OnDisable() override;

 private:
  void Still();
  float strength_ = 0, seconds_ = 0, age_ = 0, left_ = 0;
};
