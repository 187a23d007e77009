/*
 * Runs each appearance in Update through the flags firstStage, secondStage and activeSecondStage.
 * A soldier glides in through the base Update, waits in StartSecondStage and then moves left,
 * while towers and vehicles skip the glide and start Shoot on their first update. A unit past
 * endPos is switched off, and OnDisable readies position and flags for the next appearance, so
 * SetStartPosAndEndPos has to run before that.
 */
#include "enemies/EnemySoldier.h"

#include "game/GameConstants.h"
#include "game/GameController.h"
#include "ui/SoundManager.h"

using namespace eng;

bool EnemySoldier::IsTower() const {
  return gameObject->CompareTag(GameConstants::BELVEDERE_TAG);
}
bool EnemySoldier::IsVehicle() const {
  return gameObject->CompareTag(GameConstants::ENEMY_CAR_TAG);
}

void EnemySoldier::Awake() {
  // Units fire from their own single fire point, so the boss fire points are not looked up.
  spriteRender = gameObject->GetComponent<SpriteRenderer>();
  bulletsHolder = scene().FindWithTag(GameConstants::ENEMY_AMMO_TAG);
}

// With the left edge at -10, a visible width of 20 and a sprite 2 wide, clearance is 1.5: startPos
// is 11.5 and endPos -11.5, both wholly out of view. A tower keeps its own x as its start.
void EnemySoldier::SetStartPosAndEndPos() {
  const Scene& s = scene();
  const float left = s.ScreenToWorldPoint({0, 0, 0}).x;
  const float clearance = (spriteRender ? spriteRender->bounds().size.x * 0.5f : 0.0f) + 0.5f;
  startPos = IsTower() ? gameObject->transform.position().x : left + s.VisibleWidth() + clearance;
  endPos = left - clearance;
}

void EnemySoldier::OnEnable() {
  RestoreHP();
}

void EnemySoldier::OnDisable() {
  Transform& t = gameObject->transform;
  if (!IsTower() && !IsVehicle()) {
    // Switching a soldier off readies its next entrance from beyond the right edge.
    const float y = scene().random.Range(minPosSpawn, maxPosSpawn);
    t.SetPosition({startPos, y, 0});
    // The target shares the start's random y, so the glide in runs level.
    firstTargetPos = {scene().random.Range(firstPosition1, firstPosition2), y, 0};
    firstStage = true;
    secondStage = false;
  } else {
    t.SetPosition({startPos, t.position().y, 0});
  }
  activeSecondStage = false;
}

void EnemySoldier::Update() {
  Transform& t = gameObject->transform;
  const float dt = scene().time.deltaTime;
  if (!IsTower() && !IsVehicle()) {
    EnemyHandler::Update();
    if (firstStage) return;
    if (!activeSecondStage) {
      // Latched so that the wait starts once per appearance; OnDisable clears it.
      activeSecondStage = true;
      StartRoutine("StartSecondStage");
    }
    if (!secondStage) return;
  } else {
    if (!activeSecondStage) {
      activeSecondStage = true;
      StartRoutine("Shoot");
    }
    const auto* gc = GameController::Of(scene());
    // Towers stand in the ground, which stops at the end of a mission; vehicles drive on.
    if (IsTower() && gc && gc->gameOver) {
      // A halted tower no longer moves, but one already past the left edge is still put away.
      if (t.position().x <= endPos) gameObject->SetActive(false);
      return;
    }
  }
  Vector3 p = t.position();
  p.x -= dt * speed;
  t.SetPosition(p);
  if (p.x <= endPos) gameObject->SetActive(false);
}

Routine EnemySoldier::StartSecondStage() {
  co_await Wait(waitTimeBeforeMove);
  secondStage = true;
}

Routine EnemySoldier::Shoot() {
  if (auto* s = SoundManager::Of(scene())) (bulletLimit == 1 ? s->enemyShootSinger : s->enemyShootSpread).Play();
  int count = 0;
  AppendHeld(bulletsHolder, bulletList);
  for (;;) {
    if (auto* gc = GameController::Of(scene()); gc && gc->gameOver) co_return;
    if (GameObject* bullet = FreeMember(bulletList)) {
      bullet->transform.SetPosition(firePoint ? firePoint->transform.position() : gameObject->transform.position());
      bullet->SetActive(true);
    } else {
      CreateNewBullet();  // none yet, or all in flight
    }
    const Mission* m = MissionInPlay();
    // Counted after the shot, so at least one bullet leaves; a limit of 3 with 1 extra shot gives
    // 4 bullets and 3 waits.
    if (++count >= bulletLimit + (m ? m->extraShots : 0)) co_return;
    co_await Wait(fireRate);
  }
}

void EnemySoldier::CreateNewBullet() {
  EnemyHandler::CreateNewBullet(firePoint);
}

// Looked up here first, so that "Shoot" means the burst from the single firePoint.
std::optional<Routine> EnemySoldier::MakeRoutine(std::string_view name) {
  if (name == "Shoot") return Shoot();
  if (name == "StartSecondStage") return StartSecondStage();
  return EnemyHandler::MakeRoutine(name);
}
