#include "content/SceneBehaviours.h"

#include "game/GameConstants.h"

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
  const std::string& t = other.gameObject->tag;
  if (!sprite || (t != GameConstants::PLAYER_BULLET_TAG && t != GameConstants::PLAYER_MINI_BULLET_TAG)) return;
  sprite->color = {1.0f, 0.45f, 0.45f, sprite->color.a};
  left_ = 0.07f;
}

void HitFlash::Update() {
  if (left_ <= 0 || !sprite) return;
  left_ -= scene().time.deltaTime;
  if (left_ <= 0) sprite->color = {1, 1, 1, sprite->color.a};
}

void HitFlash::OnDisable() {
  left_ = 0;
  if (sprite) sprite->color = {1, 1, 1, sprite->color.a};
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
