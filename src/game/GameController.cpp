#include "game/GameController.h"

#include "enemies/EnemyHandler.h"
#include "enemies/EnemySoldier.h"
#include "game/GameConstants.h"
#include "game/Prefs.h"
#include "player/PlayerController.h"
#include "ui/SoundManager.h"
#include "ui/UIManager.h"

using namespace eng;

GameController* GameController::Instance = nullptr;

// ---------------------------------------------------------------- engine events

void GameController::Awake() {
  if (Instance && Instance != this) {
    scene().Destroy(gameObject);
    return;
  }
  Instance = this;
}

void GameController::Start() {
  if (Instance != this) return;
  SetUp();
}

void GameController::OnDestroy() {
  if (Instance == this) Instance = nullptr;
}

std::optional<Routine> GameController::MakeRoutine(std::string_view name) {
  if (name == "SetUpLevel_0") return SetUpLevel_0();
  if (name == "SetUpLevel_1") return SetUpLevel_1();
  if (name == "SetUpLevel_2") return SetUpLevel_2();
  if (name == "SetUpLevel_3") return SetUpLevel_3();
  if (name == "SetUpLevel_4") return SetUpLevel_4();
  if (name == "SetUpLevel_5") return SetUpLevel_5();
  if (name == "SetUpLevel_6") return SetUpLevel_6();
  if (name == "EndLevel") return EndLevel();
  return Behaviour::MakeRoutine(name);
}

// ---------------------------------------------------------------- pools

void GameController::SetUp() {
  enemyListHeli.clear();
  CreateNewEnemy(enemyPrefabHeli, enemyHolderHeli, enemyListHeli);
  enemyListJet.clear();
  CreateNewEnemy(enemyPrefabJet, enemyHolderJet, enemyListJet);
  enemyListVehicle.clear();
  CreateNewEnemy(enemyPrefabVehicle, enemyHolderVehicle, enemyListVehicle);

  coinList.clear();
  CreateNewStuff(coinPrefab, coinList, coinHolder);
  if (!coinList.empty()) coinList[0]->SetActive(false);

  explosionList.clear();
  effectCoinList.clear();
}

void GameController::CreateNewEnemy(const Template* prefab, GameObject* enemyHolder,
                                    std::vector<GameObject*>& enemyList) {
  if (!prefab) return;
  GameObject* enemy = scene().Clone(*prefab);
  // A unit places itself when switched off, so its start and end points must be known first.
  if (auto* soldier = enemy->GetComponent<EnemySoldier>()) soldier->SetStartPosAndEndPos();
  enemy->SetParent(enemyHolder, true);
  enemy->SetActive(false);
  enemyList.push_back(enemy);
}

void GameController::CreateNewStuff(const Template* prefab, std::vector<GameObject*>& list, GameObject* holder,
                                    Vector3 at) {
  if (!prefab) return;
  GameObject* stuff = scene().Clone(*prefab, at);
  stuff->SetParent(holder, true);
  list.push_back(stuff);
}

void GameController::CreateEffect(const std::string& typeEffect, const Template* prefab, GameObject* holder,
                                  Vector3 position) {
  std::vector<GameObject*>* pool = nullptr;
  if (typeEffect == GameConstants::EXPLOSION_EFFECT)
    pool = &explosionList;
  else if (typeEffect == GameConstants::COIN_EFFECT)
    pool = &effectCoinList;
  if (!pool) return;

  for (size_t i = pool->size(); i-- > 0;) {
    GameObject* member = (*pool)[i];
    if (!member->activeInHierarchy()) {
      member->transform.SetPosition(position);
      member->SetActive(true);
      return;
    }
  }
  const size_t before = pool->size();
  // Made where it shows: an explosion bursts the moment it is made, and moving it afterwards
  // would leave its first burst at the origin.
  CreateNewStuff(prefab, *pool, holder, position);
  if (pool->size() > before) pool->back()->transform.SetPosition(position);
}

void GameController::SpawnBounty(int amount, Vector3 position) {
  int placed = 0;
  for (;;) {
    const int placedBefore = placed;
    bool done = false;
    if (coinList.empty()) {
      // Nothing to walk: the pool's first member is missing, which counts as busy.
      CreateNewStuff(coinPrefab, coinList, coinHolder);
      if (!coinList.empty()) {
        coinList.back()->transform.SetPosition(position);
        ++placed;
      }
      done = placed >= amount;
    }
    for (size_t i = coinList.size(); !done && i-- > 0;) {
      GameObject* coin = coinList[i];
      if (!coin->activeInHierarchy()) {
        coin->transform.SetPosition(position);
        coin->SetActive(true);
        ++placed;
      } else if (i == 0) {
        const size_t before = coinList.size();
        CreateNewStuff(coinPrefab, coinList, coinHolder);
        if (coinList.size() > before) {
          coinList.back()->transform.SetPosition(position);
          ++placed;
        }
      }
      // Checked after the member, never before: even a bounty of 0 examines one coin.
      if (placed >= amount) done = true;
    }
    if (done || placed == placedBefore) return;  // no coin template: give up instead of spinning
  }
}

void GameController::Reset() {
  gameOver = false;
  won = false;
  firing = false;
  coinsBanked = false;
  if (bigBoss) bigBoss->SetActive(false);
  if (normalBoss) normalBoss->SetActive(false);
  if (normalBoss2) normalBoss2->SetActive(false);
  enemyAmount = 0;
  parachutistAmount = 0;
  parachutistsWaiting = 0;
  coins = 0;
  bossScore = 0;
  rescueScore = 0;
  enemiesKilled = 0;
  enemyScore = 0;
  // A boss downed in an earlier attempt (won or lost) must not change this one's script.
  firstBossDown = false;
  secondBossDown = false;
  ResetMap();
}

void GameController::ResetMap() {
  switch (mapLevel) {
    case 1:
      Inactive(bonusCoin_level1);
      Inactive(obstacles_level1);
      break;
    case 2:
      Inactive(bonusCoin_level2);
      Inactive(obstacles_level2);
      Inactive(towers_level2);
      break;
    case 3:
      Inactive(bonusCoin_level3);
      Inactive(obstacles_level3);
      Inactive(towers_level3);
      break;
    case 4:
      Inactive(bonusCoin_level4);
      Inactive(obstacles_level4);
      Inactive(towers_level4);
      break;
    case 5:
      Inactive(bonusCoin_level5);
      Inactive(obstacles_level5);
      Inactive(towers_level5);
      break;
    case 6:
      Inactive(bonusCoin_level6);
      Inactive(obstacles_level6);
      Inactive(towers_level6);
      break;
    default:
      break;  // the training mission borrows mission 6's coins and leaves them be
  }
}

void GameController::Inactive(std::vector<GameObject*>& list) {
  for (size_t i = list.size(); i-- > 0;)
    if (list[i]) list[i]->SetActive(false);
}

// ---------------------------------------------------------------- level loading and start

namespace {

void Dress(MeshRenderer* mesh, const Sprite* texture) {
  if (mesh) mesh->material.mainTexture = texture;
}

void ShowEntry(std::vector<GameObject*>& list, size_t index) {
  if (index < list.size() && list[index]) list[index]->SetActive(true);
}

void SetText(Text* label, const char* text) {
  if (label) label->text = text;
}

// The behaviour that holds a boss's hit points: on the boss itself, or on the rocket boss
// below its carrier.
EnemyHandler* BossBody(GameObject* boss) {
  return boss ? boss->GetComponentInChildren<EnemyHandler>(true) : nullptr;
}

// Takes the scene's value once, then gives the boss `hp` (the scene's value when 0).
void DressBoss(GameObject* boss, int& sceneHP, int hp = 0) {
  EnemyHandler* body = BossBody(boss);
  if (!body) return;
  if (sceneHP == 0) sceneHP = body->originalHP != 0 ? body->originalHP : body->HP;
  body->SetHP(hp != 0 ? hp : sceneHP);
}

}  // namespace

void GameController::DressScenery() {
  // Every mission gives each boss its own hit points: the training mission's 10000 must not
  // follow the big boss into mission 6.
  DressBoss(bigBoss, bigBossHP, mapLevel == 0 ? 10000 : 0);
  DressBoss(normalBoss, normalBossHP);
  DressBoss(normalBoss2, normalBoss2HP);
  Inactive(mapLevels);
  Text* rescueText = UIManager::Instance ? UIManager::Instance->rescueText : nullptr;
  SetText(rescueText, "0/5");

  switch (mapLevel) {
    case 0:
      if (PlayerController* heli = PlayerController::Instance) {
        heli->SetDronesActive(true);
        if (heli->normalSideGun) heli->normalSideGun->SetActive(true);
      }
      SetText(rescueText, "0/0");
      if (!mapLevels.empty()) ShowEntry(mapLevels, mapLevels.size() - 1);
      break;
    case 1:
      Dress(backgroundMesh_level1, jungleGround);
      Dress(foregroundMesh_level1, jungleForeground);
      ShowEntry(mapLevels, 0);
      break;
    case 2:
      Dress(backgroundMesh_level2, desertGround);
      Dress(foregroundMesh_level2, desertForeground);
      ShowEntry(mapLevels, 1);
      break;
    case 3:
      Dress(backgroundMesh_level3, jungleGround2);
      Dress(foregroundMesh_level3, jungleForeground2);
      ShowEntry(mapLevels, 2);
      break;
    case 4:
      Dress(backgroundMesh_level4, snowGround);
      Dress(foregroundMesh_level4, snowForeground);
      ShowEntry(mapLevels, 3);
      break;
    case 5:
      Dress(foregroundMesh_level5, cityForeground);
      ShowEntry(mapLevels, 4);
      break;
    case 6:
      if (!mapLevels.empty()) ShowEntry(mapLevels, mapLevels.size() - 1);
      break;
    default:
      break;
  }
}

void GameController::StartLevel() {
  if (mapLevel < 0 || mapLevel > 6) return;
  StartRoutine("SetUpLevel_" + std::to_string(mapLevel));
}

// ---------------------------------------------------------------- scoring and the end of a mission

void GameController::UpdateScore() {
  if (mapLevel == 0) return;  // the training mission keeps no score
  if (UIManager* ui = UIManager::Instance)
    if (ui->scoreText) ui->scoreText->text = IntText(enemyScore + bossScore + rescueScore);
}

void GameController::Rescue() {
  parachutistAmount += 1;
  if (UIManager* ui = UIManager::Instance) ui->AddParachutist(parachutistAmount);
  rescueScore += 10;
  UpdateScore();
}

void GameController::UpdateCoin() {
  if (coinsBanked) return;  // banked coins are final
  coins += 5;
  if (UIManager* ui = UIManager::Instance)
    if (ui->coinText) ui->coinText->text = FloatText(coins);
}

namespace {

// Counted enemies, towers and bosses still in play: switched on and not falling (a boss that
// calls Victory from its death is still on, at 0 hit points).
int StillInPlay(const GameController& gc) {
  int n = 0;
  auto count = [&n](const GameObject* o) {
    if (!o || !o->activeInHierarchy()) return;
    const EnemyHandler* body = o->GetComponentInChildren<EnemyHandler>();
    if (!body || body->HP > 0) ++n;
  };
  for (const auto* pool : {&gc.enemyListHeli, &gc.enemyListJet, &gc.enemyListVehicle})
    for (const GameObject* e : *pool) count(e);
  for (const auto* towers :
       {&gc.towers_level2, &gc.towers_level3, &gc.towers_level4, &gc.towers_level5, &gc.towers_level6})
    for (const GameObject* t : *towers) count(t);
  for (const GameObject* boss : {gc.bigBoss, gc.normalBoss, gc.normalBoss2}) count(boss);
  return n;
}

}  // namespace

bool GameController::Decided() const {
  const PlayerController* heli = PlayerController::Instance;
  return won || gameOver || (heli && heli->dead);
}

void GameController::Victory() {
  // A boss brought down by a shot still in flight after the pilot died (or after the mission
  // was left) wins nothing, and a second victory repeats nothing.
  if (Decided()) return;
  if (SoundManager* bank = SoundManager::Instance) {
    // Each call is gated by its own setting: the theme by music, the rotor and jingle by sound.
    bank->gameplayTheme.Stop();
    bank->chopGoingLoop.Stop();
    bank->victory.Play();
  }
  won = true;
  StopAllRoutines();

  Preferences& prefs = PrefsOf(*this);
  prefs.SetInt(LevelKey(GameConstants::KILL_BOSS_MEDAL, mapLevel), 1);
  if (parachutistAmount == 5) prefs.SetInt(LevelKey(GameConstants::RESCUE_MEDAL, mapLevel), 1);
  // No enemy got away: every one that came was destroyed or is still in play. Mission 6 never
  // stops sending the big boss's escort, so some are always still coming in when it falls.
  if (enemiesKilled + StillInPlay(*this) == enemyAmount)
    prefs.SetInt(LevelKey(GameConstants::KILL_ALL_ENEMY_MEDAL, mapLevel), 1);
  prefs.SetInt(LevelKey(GameConstants::UNLOCKED_LEVEL, mapLevel + 1), 1);

  StartRoutine("EndLevel");
}

Routine GameController::EndLevel() {
  co_await Wait(1.5);
  if (PlayerController* heli = PlayerController::Instance) {
    heli->StopRoutine("Shoot");
    if (heli->rigid2D) heli->rigid2D->constraints = RigidbodyConstraints2D::FreezePosition;
  }
  if (UIManager* ui = UIManager::Instance)
    if (ui->victory) ui->victory->SetActive(true);
  co_await Wait(1.5);
  gameOver = true;
  if (UIManager* ui = UIManager::Instance) ui->GameOver();
}
