#include "enemies/EnemyHandler.h"

#include <algorithm>

#include "enemies/BulletMoveScript.h"
#include "game/GameConstants.h"
#include "game/GameController.h"
#include "ui/SoundManager.h"

using namespace eng;

namespace {
constexpr double BURST_PAUSE = 2.0;

bool IsOver(const Scene& scene) {
  const auto* gc = GameController::Of(scene);
  return gc && gc->gameOver;
}
}  // namespace

void EnemyHandler::Awake() {
  Scene& s = scene();
  firePoint1 = s.FindWithTag(GameConstants::FIRE_POINT_1_TAG);
  firePoint2 = s.FindWithTag(GameConstants::FIRE_POINT_2_TAG);
  firePoint3 = s.FindWithTag(GameConstants::FIRE_POINT_3_TAG);
  bulletsHolder = s.FindWithTag(GameConstants::ENEMY_AMMO_TAG);
}

void EnemyHandler::Start() {
  bulletList.clear();
  originalHP = HP;
}

void EnemyHandler::SetHP(int value) {
  HP = originalHP = value;
}

void EnemyHandler::OnEnable() {
  firstStage = true;
  const auto* gc = GameController::Of(scene());
  firstTargetPos = {gc ? gc->endPosBigBoss : 0.0f, gameObject->transform.position().y, 0};
  RestoreHP();
}

void EnemyHandler::RestoreHP() {
  // Still 0 at the very first activation, which comes before the first run.
  if (originalHP == 0) return;
  HP = originalHP;
  if (hpBar) hpBar->transform.localScale = {1, 1, 1};
}

void EnemyHandler::Update() {
  if (!firstStage) return;
  Transform& t = gameObject->transform;
  t.SetPosition(SmoothDamp(t.position(), firstTargetPos, currentVelocity, smoothTime, scene().time.deltaTime));
  if (t.position().x - firstTargetPos.x >= 0.1f) return;
  firstStage = false;
  if (!IsBoss()) {
    StartRoutine("Shoot");
    return;
  }
  StartRoutine(Shoot(firePoint1));
  StartRoutine(Shoot(firePoint2));
  StartRoutine(Shoot(firePoint3));
  if (kind == EnemyKind::RocketBoss) StartRoutine("ShootRocket");
}

void EnemyHandler::AppendHeld(GameObject* holder, std::vector<GameObject*>& pool) {
  if (!holder) return;
  // Filled in place, so that starting a burst does not allocate once the pool has grown.
  pool.clear();
  holder->GetDescendants(pool);
  std::reverse(pool.begin(), pool.end());
}

GameObject* EnemyHandler::FreeMember(const std::vector<GameObject*>& pool) {
  for (auto it = pool.rbegin(); it != pool.rend(); ++it)
    if (!(*it)->activeInHierarchy()) return *it;
  return nullptr;
}

Routine EnemyHandler::Shoot(GameObject* firePoint) {
  int count = 0;
  AppendHeld(bulletsHolder, bulletList);
  for (;;) {
    if (IsOver(scene())) co_return;
    if (bulletList.empty()) {
      CreateNewBullet(firePoint);
    } else {
      if (auto* s = SoundManager::Of(scene())) s->enemyShootSpread.Play();
      if (GameObject* bullet = FreeMember(bulletList)) {
        bullet->transform.SetPosition(firePoint ? firePoint->transform.position() : gameObject->transform.position());
        bullet->SetActive(true);
      } else {
        CreateNewBullet(firePoint);
      }
    }
    if (++count < bulletLimit) {
      co_await Wait(fireRate);
    } else {
      count = 0;
      co_await Wait(BURST_PAUSE);
    }
  }
}

void EnemyHandler::CreateNewBullet(GameObject* firePoint) {
  if (!bulletPrefab) return;
  const Vector3 at = firePoint ? firePoint->transform.position() : gameObject->transform.position();
  GameObject* bullet = scene().Clone(*bulletPrefab, at);
  bullet->SetParent(bulletsHolder, true);
  bulletList.push_back(bullet);
}

void EnemyHandler::OnTriggerEnter2D(Collider2D& other) {
  GameObject* hit = other.gameObject;
  if (!hit->CompareTag(GameConstants::PLAYER_BULLET_TAG) && !hit->CompareTag(GameConstants::PLAYER_MINI_BULLET_TAG))
    return;
  SoundManager* s = SoundManager::Of(scene());
  if (s) s->shootHitEnemy.Play();
  if (const auto* mover = hit->GetComponent<BulletMoveScript>()) HP -= mover->damage;
  if (hpBar) {
    const float fraction = HP > 0 && originalHP > 0 ? static_cast<float>(HP) / static_cast<float>(originalHP) : 0.0f;
    hpBar->transform.localScale = {fraction, 1, 1};
  }
  if (HP <= 0) Die();
  hit->SetActive(false);
}

void EnemyHandler::Die() {
  if (auto* s = SoundManager::Of(scene())) {
    if (gameObject->CompareTag(GameConstants::BELVEDERE_TAG))
      s->explodeTower.Play();
    else
      (IsBoss() ? s->enemyMediumExplode : s->enemySmallExplode).Play();
  }
  const Vector3 at = gameObject->transform.position();
  if (auto* gc = GameController::Of(scene())) {
    gc->CreateEffect(GameConstants::EXPLOSION_EFFECT, gc->explosionPrefab, gc->explosionHolder, at);
    gc->SpawnBounty(amountOfCoin, at);
    gc->OnEnemyDown(kind, bonus);
  }
  // The rocket boss hangs under its carrier, which goes with it.
  GameObject* off = kind == EnemyKind::RocketBoss && gameObject->parent() ? gameObject->parent() : gameObject;
  off->SetActive(false);
}
