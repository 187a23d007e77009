#include "player/GunHandler.h"

#include "enemies/BulletMoveScript.h"
#include "game/GameConstants.h"
#include "game/GameController.h"
#include "game/Prefs.h"
#include "player/PlayerController.h"
#include "ui/SoundManager.h"

using namespace eng;

namespace {
// A gun waits this long between checks when its level has nothing to fire.
constexpr double SILENT_INTERVAL = 1.0;
}  // namespace

void GunHandler::Start() {
  bulletList.clear();
}

void GunHandler::Update() {
  StartCheck();
}

void GunHandler::StartCheck() {
  auto* gc = GameController::Of(scene());
  if (activateGun || !gc || !gc->firing) return;
  activateGun = true;
  StartRoutine("Shoot");
}

void GunHandler::LevelIndexes(int& bulletIndex, int& rateIndex) const {
  bulletIndex = rateIndex = -1;
  const auto* gc = GameController::Of(scene());
  const bool training = gc && gc->mapLevel == 0;
  const auto* player = PlayerController::Of(scene());
  if (gameObject->CompareTag(GameConstants::PLAYER_TAG)) {
    if (training) {
      if (!player) return;
      bulletIndex = rateIndex = player->maxUpgradedGunLvl - 1;
    } else {
      bulletIndex = rateIndex = PrefsOf(*this).GetInt(GameConstants::PLAYER_GUN_LEVEL, 1) - 1;
    }
  } else if (gameObject->CompareTag(GameConstants::DRONES_TAG)) {
    if (training) {
      if (!player) return;
      // The training drones take their bullet one entry below their interval, as tuned.
      bulletIndex = player->maxUpgradedDronesLvl - 3;
      rateIndex = player->maxUpgradedDronesLvl - 2;
    } else {
      const int level = PrefsOf(*this).GetInt(GameConstants::DRONES_LEVEL, 0);
      bulletIndex = rateIndex = level == 10 ? 8 : level - 1;
    }
  }
}

Routine GunHandler::Shoot() {
  for (;;) {
    if (auto* gc = GameController::Of(scene()); gc && gc->gameOver) co_return;
    int bulletIndex = -1, rateIndex = -1;
    LevelIndexes(bulletIndex, rateIndex);
    // A level with no entry in either table (a drone left on from training at drones level 0,
    // a hand-edited save) keeps the gun quiet instead of reading past the tables.
    const bool hasBullet = bulletIndex >= 0 && bulletIndex < static_cast<int>(bulletTypes.size());
    const bool hasRate = rateIndex >= 0 && rateIndex < static_cast<int>(fireRateTypes.size());
    if (!hasBullet || !hasRate) {
      co_await Wait(SILENT_INTERVAL);
      continue;
    }
    FireOne(bulletTypes[static_cast<size_t>(bulletIndex)]);
    // Only the helicopter's own gun is heard: the drones would double the rattle.
    if (auto* s = SoundManager::Of(scene()); s && gameObject->CompareTag(GameConstants::PLAYER_TAG))
      s->playerShoot.Play();
    co_await Wait(fireRateTypes[static_cast<size_t>(rateIndex)]);
  }
}

void GunHandler::FireOne(const Template* prefab) {
  for (auto it = bulletList.rbegin(); it != bulletList.rend(); ++it) {
    if (!(*it)->activeInHierarchy()) {
      // The bullet puts itself at its fire point when it comes on.
      (*it)->SetActive(true);
      return;
    }
  }
  CreateNewBullet(prefab);
}

void GunHandler::CreateNewBullet(const Template* prefab) {
  if (!prefab) return;
  const Vector3 at = firePoint ? firePoint->transform.position() : gameObject->transform.position();
  GameObject* bullet = scene().Clone(*prefab, at);
  if (auto* mover = bullet->GetComponent<BulletMoveScript>()) mover->SetStartPosition(firePoint);
  bullet->transform.SetPosition(at);
  bullet->SetParent(bulletsHolder, true);
  bulletList.push_back(bullet);
}

std::optional<Routine> GunHandler::MakeRoutine(std::string_view name) {
  if (name == "Shoot") return Shoot();
  return Behaviour::MakeRoutine(name);
}
