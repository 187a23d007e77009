#include "scenery/CameraShake.h"

#include <cmath>

#include "game/GameConstants.h"
#include "game/Prefs.h"

using namespace eng;

bool CameraShake::Enabled() const {
  return PrefsOf(*this).GetInt(GameConstants::SCREEN_SHAKE, 1) == 1;
}

void CameraShake::Shake(float strength, float seconds) {
  if (!(strength > 0) || !(seconds > 0) || !Enabled()) return;
  // What is left of the running shake: it fades with the square of the time left.
  const float fall = left_ > 0 ? left_ / seconds_ : 0;
  if (strength < strength_ * fall * fall) return;
  strength_ = strength;
  seconds_ = left_ = seconds;
  age_ = 0;
}

void CameraShake::Update() {
  if (left_ <= 0) return;
  // Game time: a paused game holds the shake where it is.
  const float dt = scene().time.deltaTime;
  age_ += dt;
  left_ -= dt;
  if (left_ <= 0 || !Enabled()) return Still();
  const float fall = left_ / seconds_;
  const float a = strength_ * fall * fall;
  constexpr float TURN = 6.2831853f;
  // Two swings that never line up, so the picture wanders instead of sliding on one line. The
  // camera only bobs up (the picture dips): below the road there is no more world to show.
  scene().camera.shake = {a * std::sin(TURN * frequency * age_),
                          a * 0.8f * std::fabs(std::sin(TURN * frequency * 0.73f * age_ + 1.3f))};
}

void CameraShake::OnDisable() {
  Still();
}

void CameraShake::Still() {
  left_ = 0;
  strength_ = 0;
  scene().camera.shake = {0, 0};
}
