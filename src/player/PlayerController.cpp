#include "player/PlayerController.h"

#include <algorithm>
#include <cmath>

#include "enemies/EnemySoldier.h"
#include "game/GameConstants.h"
#include "game/GameController.h"
#include "game/Prefs.h"
#include "player/DronesManager.h"
#include "ui/SoundManager.h"
#include "ui/UIManager.h"

using namespace eng;

namespace {
void Show(GameObject* o, bool value) {
  if (o) o->SetActive(value);
}
SoundManager* Sounds(const Scene& scene) {
  return SoundManager::Of(scene);
}
}  // namespace

void PlayerController::Start() {
  GunHandler::Start();
  ResetToStartPosition();
  SetUp();
}

void PlayerController::ResetToStartPosition() {
  startPoint = scene().LeftEdge() + extraDistance;
}

void PlayerController::SetUp() {
  SetUpHelicopter();
  gameObject->transform.SetPosition({startPoint, 0, 0});
  // The level is clamped to what the hangar sells before the sum, which then cannot overflow.
  const int armor =
      std::clamp(PrefsOf(*this).GetInt(GameConstants::ARMOR_LEVEL, 1), 1, std::max(1, maxUpgradedArmorLvl));
  HP = armor * 15 + 50;
  originalHP = HP;
  if (auto* ui = UIManager::Of(scene())) ui->SetPlayerHP(HP, HP);
  dead = false;
  isTouching = false;
  activateGun = false;
  // The mission's bullets are cloned afresh so that they match the gun level bought for it.
  for (auto it = bulletList.rbegin(); it != bulletList.rend(); ++it) scene().Destroy(*it);
  bulletList.clear();
  if (drones1) drones1->Reset();
  if (drones2) drones2->Reset();
  if (auto* gc = GameController::Of(scene())) gc->Reset();
}

void PlayerController::SetUpHelicopter() {
  Preferences& prefs = PrefsOf(*this);
  Show(hull, true);

  const int armor = prefs.GetInt(GameConstants::ARMOR_LEVEL, 1);
  if (armor >= 3 && armor <= 5) {
    Show(helicopter1, true);
  } else if (armor >= 7 && armor <= 9) {
    Show(helicopter1, false);
    Show(helicopter2, true);
  } else if (armor >= 10) {
    Show(helicopter2, false);
    Show(helicopter3, true);
  }

  const int dronesLvl = prefs.GetInt(GameConstants::DRONES_LEVEL, 0);
  if (dronesLvl > 0 && drones1) drones1->gameObject->SetActive(true);
  if (dronesLvl > 0 && dronesLvl == maxUpgradedDronesLvl && drones2) drones2->gameObject->SetActive(true);

  const int gunLvl = prefs.GetInt(GameConstants::PLAYER_GUN_LEVEL, 1);
  Show(upgradedMainGun, gunLvl > 7);
  Show(normalSideGun, gunLvl >= 2 && gunLvl <= 6);
  Show(upgradedSideGun, gunLvl > 6);
}

void PlayerController::Update() {
  StartCheck();
  if (!rigid2D || rigid2D->constraints == eng::RigidbodyConstraints2D::FreezePosition) return;
  const float g = std::fabs(scene().gravity.y) * rigid2D->gravityScale;
  rigid2D->velocity.y = Steer(rigid2D->velocity.y, isTouching, g, scene().time.deltaTime);
  if (isTouching) rigid2D->velocity.x = 0;
}

float PlayerController::Steer(float v, bool held, float g, float dt) const {
  return Steer(StepOf(g, dt), v, held);
}

PlayerController::SteerStep PlayerController::StepOf(float g, float dt) const {
  if (damping <= 0) return {flyForce, 0, 1, 0, true};
  // The speed closes on the climb (held) or on the steady sink (released) by the same share
  // every tick; the body's gravity, which the physics adds after this, is allowed for here.
  return {flyForce, -g / damping, std::exp(-damping * dt), g * dt, false};
}

void PlayerController::PointerDown() {
  isTouching = true;
  auto* gc = GameController::Of(scene());
  if (!gc || gc->firing) return;
  gc->BeginMission();
  if (auto* s = Sounds(scene())) s->gameplayTheme.Play();
  if (rigid2D) rigid2D->constraints = RigidbodyConstraints2D::None;
}

void PlayerController::PointerUp() {
  isTouching = false;
}

void PlayerController::SetDronesActive(bool value) {
  if (drones1) drones1->gameObject->SetActive(value);
  if (drones2) drones2->gameObject->SetActive(value);
}

void PlayerController::OnTriggerEnter2D(Collider2D& other) {
  GameObject* o = other.gameObject;
  auto* gc = GameController::Of(scene());
  SoundManager* s = Sounds(scene());

  if (o->CompareTag(GameConstants::COIN_TAG)) {
    if (gc && gc->coinsBanked) return;  // the run's coins are counted: this one stays where it is
    if (s) s->getCoin.Play();
    if (gc)
      gc->CreateEffect(GameConstants::COIN_EFFECT, gc->effectCoinPrefab, gc->effectCoinHolder, o->transform.position());
    o->SetActive(false);
    if (gc) gc->UpdateCoin();
  } else if (o->CompareTag(GameConstants::ENEMY_TAG) || o->CompareTag(GameConstants::ENEMY_CAR_TAG) ||
             o->CompareTag(GameConstants::BELVEDERE_TAG)) {
    if (gc && gc->gameOver) return;
    if (s) (o->CompareTag(GameConstants::BELVEDERE_TAG) ? s->explodeTower : s->enemySmallExplode).Play();
    if (gc) {
      gc->enemiesKilled += 1;
      if (auto* unit = o->GetComponent<EnemySoldier>()) gc->enemyScore += unit->bonus;
      gc->CreateEffect(GameConstants::EXPLOSION_EFFECT, gc->explosionPrefab, gc->explosionHolder,
                       o->transform.position());
    }
    o->SetActive(false);
    TakeHit();
  } else if (o->CompareTag(GameConstants::ENEMY_BULLET_TAG) || o->CompareTag(GameConstants::ENEMY_ROCKET_TAG)) {
    // A rocket costs a hit point like a bullet (whatever either's damage) and retires on the hit.
    if (s) s->takeDamage.Play();
    if (!gc || (!gc->won && !gc->gameOver)) TakeHit();
    o->SetActive(false);
  } else if (o->CompareTag(GameConstants::PARACHUTIST_TAG)) {
    if (s) s->rescue.Play();
    Show(notifyRescued, true);
    if (gc) gc->Rescue();
    o->SetActive(false);
  }
}

void PlayerController::TakeHit() {
  // Once shot down the pilot is down for good; once the mission is won nothing can undo it.
  if (dead) return;
  if (auto* gc = GameController::Of(scene()); gc && gc->won) return;
  HP -= 1;
  if (onHit) onHit();
  if (auto* ui = UIManager::Of(scene())) ui->SetPlayerHP(HP, originalHP);
  if (HP > 0) return;
  if (auto* gc = GameController::Of(scene()))
    gc->CreateEffect(GameConstants::EXPLOSION_EFFECT, gc->explosionPrefab, gc->explosionHolder,
                     gameObject->transform.position());
  Show(hull, false);
  SetDronesActive(false);
  StartRoutine("Die");
}

Routine PlayerController::Die() {
  if (auto* s = Sounds(scene())) {
    s->playerExplode.Play();
    // The failed mission's sting waits for the blast within its own clip; training has no failure.
    if (auto* gc = GameController::Of(scene()); gc && gc->mapLevel != 0) s->missionFailed.Play();
    s->chopGoingLoop.Stop();
    s->gameplayTheme.Stop();
  }
  dead = true;
  StopRoutine("Shoot");
  if (auto* gc = GameController::Of(scene())) gc->StopAllRoutines();
  if (rigid2D) rigid2D->constraints = RigidbodyConstraints2D::FreezePosition;
  co_await Wait(1.5);
  if (auto* gc = GameController::Of(scene()))
    gc->EndMission(MissionResult::Lost);
  else if (auto* ui = UIManager::Of(scene()))
    ui->GameOver();
}

std::optional<Routine> PlayerController::MakeRoutine(std::string_view name) {
  if (name == "Die") return Die();
  return GunHandler::MakeRoutine(name);
}
