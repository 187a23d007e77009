/*
 * Runs an enemy from its appearance to its death: it refills its hit points for the mission in
 * play, glides to its place, fires in bursts and takes damage from the player's shots. Activation
 * resets the state, Update does the fly-in and then starts the firing routines once, and a hit
 * that empties HP ends in Die, which pays out and switches the object off for reuse. The mission
 * in play scales toughness, firing pace and a boss's movement. Shots come from a pool under a
 * tagged holder, and a boss's three guns share one list of them.
 */
#include "enemies/EnemyHandler.h"

#include <algorithm>
#include <cmath>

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

// Runs after the first activation, when RestoreHP may already have scaled HP. A kind with 100 that
// was raised to 150 has scaledFrom = 100, and that is what is kept. Taking HP here would scale the
// 150 again at the next activation.
void EnemyHandler::Start() {
  bulletList.clear();
  // A clone toughened at its first appearance keeps the kind's value as its own.
  originalHP = scaledFrom != 0 ? scaledFrom : HP;
}

// The value becomes the new unscaled base as well as the full bar. Clearing scaledFrom keeps Start
// from bringing the older base back.
void EnemyHandler::SetHP(int value) {
  HP = originalHP = fullHP = value;
  scaledFrom = 0;
}

const Mission* EnemyHandler::MissionInPlay() const {
  const auto* gc = GameController::Of(scene());
  return gc ? gc->CurrentMission() : nullptr;
}

// A greater bossFire shortens the wait: 2 seconds become 1 at a bossFire of 2. Zero, a negative
// value or no mission leaves the time alone, which also avoids a division by zero.
double EnemyHandler::BossCadence(double seconds) const {
  const Mission* m = MissionInPlay();
  return m && m->bossFire > 0 ? seconds / static_cast<double>(m->bossFire) : seconds;
}

double EnemyHandler::RocketCadence(double seconds) const {
  const Mission* m = MissionInPlay();
  if (m && m->rocketFire > 0) return seconds / static_cast<double>(m->rocketFire);
  return BossCadence(seconds);
}

void EnemyHandler::OnEnable() {
  firstStage = true;
  const auto* gc = GameController::Of(scene());
  firstTargetPos = {gc ? gc->endPosBigBoss : 0.0f, gameObject->transform.position().y, 0};
  RestoreHP();
}

void EnemyHandler::RestoreHP() {
  const Mission* m = MissionInPlay();
  const float scale = !m ? 1.0f : IsBoss() ? m->bossToughness : m->toughness;
  // Still 0 at the very first activation, which comes before the first run: the kind's value
  // stands then, unless the mission in play asks for more.
  if (originalHP == 0 && scale == 1.0f) return;
  const int base = BaseHP();
  if (base <= 0) return;
  scaledFrom = base;
  // Scaled from the base and never from the current HP, so toughness does not build up over
  // repeated activations. A base of 50 at 1.25 gives 62.5, rounded to 63. The floor of 1 keeps a
  // small scale from producing an enemy that is dead on arrival.
  HP = fullHP = std::max(1, static_cast<int>(std::lround(static_cast<float>(base) * scale)));
  if (hpBar) hpBar->transform.localScale = {1, 1, 1};
}

void EnemyHandler::OnDisable() {
  if (kind == EnemyKind::BigBoss) EndSweep(gameObject->transform);
}

void EnemyHandler::Sweep(Transform& mover, float reach) {
  const Mission* m = MissionInPlay();
  const auto* gc = GameController::Of(scene());
  if (!m || !gc || m->bossPace <= 0) return;
  // Its body stays above the road and below the display band, with room for its bar.
  const float low = std::max(gc->flightFloor + 0.4f, gc->flightFloor - 0.6f + reach);
  const float high = std::max(low, gc->flightTop - reach - 0.45f);
  const float mid = (low + high) * 0.5f, half = (high - low) * 0.5f;
  Vector3 p = mover.position();
  // A sweepTime of 0 means the sweep has not begun. The arrival height is kept for EndSweep, and
  // the arcsine finds the angle at which the main wave passes near that height.
  if (sweepTime == 0) {
    sweepHome = p.y;
    sweepPhase = half > 0 ? std::asin(std::clamp((p.y - mid) / half, -1.0f, 1.0f)) : 0;
  }
  sweepTime += scene().time.deltaTime;
  // Two waves of unrelated periods: never the same path twice in a row, yet smooth enough to
  // be read and followed. It eases in from where it arrived.
  const float a = m->bossPace * sweepTime + sweepPhase;
  const float wave = 0.7f * std::sin(a) + 0.3f * std::sin(2.7f * a);
  const float goal = std::clamp(mid + half * wave, low, high);
  const float ease = std::min(1.0f, sweepTime / 1.5f);
  p.y = sweepHome + (goal - sweepHome) * ease;
  mover.SetPosition(p);
}

void EnemyHandler::EndSweep(Transform& mover) {
  if (sweepTime == 0) return;
  Vector3 p = mover.position();
  p.y = sweepHome;
  mover.SetPosition(p);
  sweepTime = 0;
}

void EnemyHandler::Update() {
  if (!firstStage) {
    if (kind == EnemyKind::BigBoss) {
      const auto* sprite = gameObject->GetComponent<SpriteRenderer>();
      Sweep(gameObject->transform, sprite ? sprite->bounds().size.y * 0.5f : 1.0f);
    }
    return;
  }
  Transform& t = gameObject->transform;
  // The difference is signed, not absolute, because enemies arrive from the right: anything less
  // than 0.1 beyond the target, or already left of it, counts as arrived. Only then does firing
  // start, and firstStage keeps it from starting twice.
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
  // FreeMember searches from the back, so reversing makes it try the holder's children in their
  // original order.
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
        // The position has to be set before activation, because BulletMoveScript::OnEnable aims
        // from wherever the shot is at that moment.
        bullet->transform.SetPosition(firePoint ? firePoint->transform.position() : gameObject->transform.position());
        bullet->SetActive(true);
      } else {
        CreateNewBullet(firePoint);
      }
    }
    // With a bulletLimit of 3 the waits run fireRate, fireRate, BURST_PAUSE, and then the count
    // starts over.
    if (++count < bulletLimit) {
      co_await Wait(BossCadence(fireRate));
    } else {
      count = 0;
      co_await Wait(BossCadence(BURST_PAUSE));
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
    // fullHP is the scaled total, so a toughened enemy's bar starts full. The unscaled value
    // stands in while no scaling has taken place.
    const int full = fullHP > 0 ? fullHP : originalHP;
    const float fraction = HP > 0 && full > 0 ? static_cast<float>(HP) / static_cast<float>(full) : 0.0f;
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
  // The explosion, the coins and the score are handled before the object is switched off at the
  // end.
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
