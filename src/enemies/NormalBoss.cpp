/*
 * Brings the boss in from the right, then lets its carrier sweep while its animation plays. Start
 * works out the off-screen and resting x, OnEnable aims the base's glide at the latter, and Update
 * holds everything else back until firstStage is over. Rocket salvos are a separate routine,
 * started by name through MakeRoutine and fed from the rocketList pool.
 */
#include "enemies/NormalBoss.h"

#include "game/GameConstants.h"
#include "game/GameController.h"
#include "ui/SoundManager.h"

using namespace eng;

namespace {
// The rest after a full salvo, on top of the bullet interval.
constexpr double SALVO_PAUSE = 1.5;
}  // namespace

void NormalBoss::Awake() {
  EnemyHandler::Awake();
  anim = gameObject->GetComponentInParent<Animation>();
  spriteRender = gameObject->GetComponent<SpriteRenderer>();
  rocketsHolder = scene().FindWithTag(GameConstants::ENEMY_AMMO_2_TAG);
}

void NormalBoss::Start() {
  EnemyHandler::Start();
  rocketList.clear();
  SetStartPosAndEndPos();
}

// With the right edge at 10 and a sprite 3 wide, clearance is 2: the boss waits at 12 and stops at
// 8.
void NormalBoss::SetStartPosAndEndPos() {
  const Scene& s = scene();
  const float right = s.ScreenToWorldPoint({0, 0, 0}).x + s.VisibleWidth();
  const float clearance = (spriteRender ? spriteRender->bounds().size.x * 0.5f : 0.0f) + 0.5f;
  startPos = right + clearance;
  endPos = right - clearance;
  firstTargetPos = {endPos, gameObject->transform.position().y, 0};
}

void NormalBoss::OnEnable() {
  firstStage = true;
  // endPos is 0 until Start has run SetStartPosAndEndPos, which sets this target again.
  firstTargetPos = {endPos, gameObject->transform.position().y, 0};
  RestoreHP();
}

void NormalBoss::OnDisable() {
  // The carrier goes home first, so that the height kept below is read without the sweep.
  if (GameObject* carrier = gameObject->parent()) EndSweep(carrier->transform);
  Transform& t = gameObject->transform;
  t.SetPosition({startPos, t.position().y, 0});
  activeSecondStage = false;
}

void NormalBoss::Update() {
  EnemyHandler::Update();
  if (firstStage) return;
  // The carrier sweeps; the boss's own hover rides on it (0.3 up and down).
  if (GameObject* carrier = gameObject->parent())
    Sweep(carrier->transform, (spriteRender ? spriteRender->bounds().size.y * 0.5f : 0.8f) + 0.3f);
  if (activeSecondStage) return;
  activeSecondStage = true;
  if (anim) anim->Play();
}

Routine NormalBoss::ShootRocket() {
  int count = 0;
  AppendHeld(rocketsHolder, rocketList);
  for (;;) {
    if (auto* gc = GameController::Of(scene()); gc && gc->gameOver) co_return;
    if (auto* s = SoundManager::Of(scene())) s->enemyShootRocket.Play();
    if (GameObject* rocket = FreeMember(rocketList)) {
      rocket->transform.SetPosition(gameObject->transform.position());
      rocket->SetActive(true);
    } else {
      CreateNewRocket();  // none yet, or all in flight
    }
    if (++count < rocketLimit) {
      co_await Wait(RocketCadence(rocketFireRate));
    } else {
      // With rocketLimit 3 and both rates at 0.1, three rockets leave 0.1 apart and the next salvo
      // follows after 1.6 seconds, before RocketCadence adjusts the waits.
      count = 0;
      co_await Wait(RocketCadence(fireRate + SALVO_PAUSE));
    }
  }
}

void NormalBoss::CreateNewRocket() {
  if (!rocketPrefab) return;
  GameObject* rocket = scene().Clone(*rocketPrefab, gameObject->transform.position());
  rocket->SetParent(rocketsHolder, true);
  // Joins the pool at once, so later shots can reuse it without another AppendHeld.
  rocketList.push_back(rocket);
}

std::optional<Routine> NormalBoss::MakeRoutine(std::string_view name) {
  if (name == "ShootRocket") return ShootRocket();
  return EnemyHandler::MakeRoutine(name);
}
