#include "enemies/BulletMoveScript.h"

#include <cmath>

#include "game/GameConstants.h"
#include "player/PlayerController.h"

using namespace eng;

namespace {
constexpr float BULLET_SPREAD = 0.5f;
constexpr float ROCKET_SPREAD = 5.0f;
}  // namespace

bool BulletMoveScript::IsEnemyProjectile() const {
  return gameObject->CompareTag(GameConstants::ENEMY_BULLET_TAG) ||
         gameObject->CompareTag(GameConstants::ENEMY_ROCKET_TAG);
}

void BulletMoveScript::SetStartPosition(GameObject* value) {
  startPoint = value;
}

void BulletMoveScript::Start() {
  SetEndPosition();
}

void BulletMoveScript::SetEndPosition() {
  const Scene& s = scene();
  const float left = s.ScreenToWorldPoint({0, 0, 0}).x;
  const float width = s.VisibleWidth();
  const float halfWidth = spriteRender ? spriteRender->bounds().size.x * 0.5f : 0.0f;
  endPos = IsEnemyProjectile() ? left - halfWidth : left + width + halfWidth;
  // Enemy shots that never cross the left edge (fired rightwards, or steeply up or down) still
  // have to come back to their pool once they are out of sight for good.
  const float height = 2.0f * s.camera.orthographicSize;
  const float bottom = s.ScreenToWorldPoint({0, 0, 0}).y;
  rightLimit = left + width + halfWidth;
  topLimit = bottom + height + height;
  bottomLimit = bottom - height;
}

void BulletMoveScript::OnEnable() {
  Transform& t = gameObject->transform;
  if (startPoint) t.SetPosition(startPoint->transform.position());
  if (!IsEnemyProjectile()) return;

  const float spread = gameObject->CompareTag(GameConstants::ENEMY_ROCKET_TAG) ? ROCKET_SPREAD : BULLET_SPREAD;
  const float s = scene().random.Range(-spread, spread);
  const PlayerController* heli = PlayerController::Of(scene());
  if (!heli) {
    // Nobody to aim at (a scene without the helicopter): fly the way the scenery goes.
    playerDirect = {-1, 0, 0};
    return;
  }
  const Vector3 h = heli->gameObject->transform.position();
  const Vector3 d = Vector3{h.x, h.y + s, 0} - t.position();
  const float length = d.Magnitude();
  playerDirect = length > 0.00001f ? d / length : Vector3{};
}

void BulletMoveScript::Update() {
  const float dt = scene().time.deltaTime;
  Transform& t = gameObject->transform;
  Vector3 p = t.position();
  if (IsEnemyProjectile()) {
    p += playerDirect * dt * speed;
    t.SetPosition(p);
    t.SetRotation(std::atan2(playerDirect.y, playerDirect.x) * RAD2DEG);
    // The right-hand limit only counts for a shot that is not coming back: units fire while
    // still beyond the right edge, and those shots must be allowed to fly in.
    const bool goneRight = p.x >= rightLimit && playerDirect.x >= 0;
    if (p.x <= endPos || goneRight || p.y > topLimit || p.y < bottomLimit) gameObject->SetActive(false);
  } else {
    p.x += dt * speed;
    t.SetPosition(p);
    if (p.x >= endPos) gameObject->SetActive(false);
  }
}
