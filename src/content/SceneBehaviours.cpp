#include "content/SceneBehaviours.h"

#include <cmath>

#include "game/GameConstants.h"
#include "player/PlayerController.h"
#include "ui/SoundManager.h"

using namespace eng;

void HeightLimits::Update() {
  if (!body) return;
  Vector3 p = gameObject->transform.position();
  if (p.y > ceiling) {
    p.y = ceiling;
    if (body->velocity.y > 0) body->velocity.y = 0;
    gameObject->transform.SetPosition(p);
  } else if (p.y < floor) {
    p.y = floor;
    if (body->velocity.y < 0) body->velocity.y = 0;
    gameObject->transform.SetPosition(p);
  }
}

void KeepBelow::Update() {
  const GameObject* heli = gameObject->parent();
  if (!heli) return;
  const float excess = heli->transform.position().y + rest.y - top;
  Vector3 p = rest;
  if (excess > 0) {
    p.y -= excess;
    p.x -= excess;  // back along the tail as far as it comes down
  }
  gameObject->transform.localPosition = p;
}

void HitFlash::OnTriggerEnter2D(Collider2D& other) {
  if (!byPlayerShots) return;
  const std::string& t = other.gameObject->tag;
  if (t != GameConstants::PLAYER_BULLET_TAG && t != GameConstants::PLAYER_MINI_BULLET_TAG) return;
  Flash();
}

void HitFlash::Flash() {
  Paint(tint);
  left_ = seconds;
}

void HitFlash::Paint(Color c) {
  if (sprite) sprite->color = {c.r, c.g, c.b, sprite->color.a};
  for (SpriteRenderer* r : also)
    if (r) r->color = {c.r, c.g, c.b, r->color.a};
}

void HitFlash::Update() {
  if (left_ <= 0) return;
  left_ -= scene().time.deltaTime;
  if (left_ <= 0) Paint({1, 1, 1, 1});
}

void HitFlash::OnDisable() {
  left_ = 0;
  Paint({1, 1, 1, 1});
}

void LowHpWarning::Update() {
  const PlayerController* p = PlayerController::Of(scene());
  if (!fill || !p || p->originalHP <= 0) return;
  const float share = static_cast<float>(p->HP) / static_cast<float>(p->originalHP);
  const bool running = p->HP > 0 && share <= below;
  if (running && !warned_)
    if (auto* sm = SoundManager::Of(scene())) sm->lowHealth.Play();
  // Lost hit points only come back with a new set of them: back above the mark, the next fall
  // warns again. A shot-down helicopter is not "low" either, but it has not recovered.
  if (running)
    warned_ = true;
  else if (p->HP > 0)
    warned_ = false;
  if (running) {
    // Three pulses a second, on the game's own clock (a paused game pauses the pulse too).
    const float pulse = 0.5f + 0.5f * std::sin(static_cast<float>(scene().time.time) * 6.2832f * 3);
    if (low) fill->sprite = low;
    const float shade = 0.55f + 0.45f * pulse;
    fill->color = {shade, shade, shade, 1};
  } else {
    if (normal) fill->sprite = normal;
    fill->color = {1, 1, 1, 1};
  }
}

void LowHpWarning::OnDisable() {
  if (!fill) return;
  if (normal) fill->sprite = normal;
  fill->color = {1, 1, 1, 1};
}

void BossGunRig::Update() {
  for (const Mount& m : mounts) {
    if (!m.boss || !m.boss->activeInHierarchy()) continue;
    const Vector3 at = m.boss->transform.position();
    for (int i = 0; i < 3; ++i)
      if (points[i]) points[i]->transform.SetPosition(at + m.offsets[i]);
    return;
  }
}

void ReturnOnDisable::OnDisable() {
  Vector3 p = gameObject->transform.position();
  p.x = x;
  gameObject->transform.SetPosition(p);
}
