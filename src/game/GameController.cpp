#include "game/GameController.h"

#include "enemies/EnemyHandler.h"
#include "enemies/EnemySoldier.h"
#include "game/GameConstants.h"
#include "game/Prefs.h"
#include "player/PlayerController.h"
#include "ui/SoundManager.h"
#include "ui/UIManager.h"

using namespace eng;

// ---------------------------------------------------------------- engine events

void GameController::Start() {
  if (!IsTheOne()) return;
  SetUp();
}

std::optional<Routine> GameController::MakeRoutine(std::string_view name) {
  if (name == "Waves") {
    const Mission* m = CurrentMission();
    if (!m) return std::nullopt;
    if (m->finale == Finale::Training) return TrainingWaves();
    return MissionWaves(mapLevel);
  }
  if (name == "EndLevel") return EndLevel();
  return Behaviour::MakeRoutine(name);
}

std::vector<MissionScene> MissionScenes() {
  std::vector<MissionScene> all(MISSIONS.size());
  for (size_t i = 0; i < MISSIONS.size(); ++i) {
    all[i].mission = &MISSIONS[i];
    all[i].mainInterval = MISSIONS[i].mainInterval;
    all[i].burstInterval = MISSIONS[i].burstInterval;
  }
  return all;
}

const Mission* GameController::CurrentMission() const {
  if (mapLevel < 0 || static_cast<size_t>(mapLevel) >= missions.size()) return nullptr;
  return missions[static_cast<size_t>(mapLevel)].mission;
}

MissionScene* GameController::CurrentScene() {
  if (!CurrentMission()) return nullptr;
  return &missions[static_cast<size_t>(mapLevel)];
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
  reward = {};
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
  MissionScene* m = CurrentScene();
  // A mission flown over another's scenery (the training) leaves that one's set pieces be.
  if (!m || m->mission->sceneryOf != mapLevel) return;
  Inactive(m->bonusStrips);
  Inactive(m->obstacles);
  Inactive(m->towers);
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

void Show(GameObject* o, bool value) {
  if (o) o->SetActive(value);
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
  if (sceneHP == 0) sceneHP = body->BaseHP();
  body->SetHP(hp != 0 ? hp : sceneHP);
}

}  // namespace

void GameController::SelectMission(int number) {
  mapLevel = number;
}

void GameController::DressScenery() {
  const Mission* plan = CurrentMission();
  // Every mission gives each boss its own hit points: the training mission's 10000 must not
  // follow the big boss into the next mission.
  DressBoss(bigBoss, bigBossHP, plan ? plan->bigBossHP : 0);
  DressBoss(normalBoss, normalBossHP);
  DressBoss(normalBoss2, normalBoss2HP);
  for (MissionScene& m : missions) Show(m.scenery, false);
  Text* rescueText = UIManager::Of(scene()) ? UIManager::Of(scene())->rescueText : nullptr;
  if (rescueText) rescueText->text = "0/" + IntText(plan ? plan->parachutists : PARACHUTISTS_PER_MISSION);
  if (!plan) return;

  if (plan->lendsFullKit)
    if (PlayerController* heli = PlayerController::Of(scene())) {
      heli->SetDronesActive(true);
      if (heli->normalSideGun) heli->normalSideGun->SetActive(true);
    }
  if (plan->sceneryOf < 0 || static_cast<size_t>(plan->sceneryOf) >= missions.size()) return;
  MissionScene& shown = missions[static_cast<size_t>(plan->sceneryOf)];
  Dress(shown.groundMesh, shown.groundArt);
  Dress(shown.foreMesh, shown.foreArt);
  Show(shown.scenery, true);
}

void GameController::StartLevel() {
  if (!CurrentMission()) return;
  StartRoutine("Waves");
}

void GameController::BeginMission() {
  if (firing) return;
  firing = true;
  StartLevel();
}

// ---------------------------------------------------------------- scoring and the end of a mission

void GameController::UpdateScore() {
  if (const Mission* m = CurrentMission(); m && !m->keepsScore) return;
  if (UIManager* ui = UIManager::Of(scene()))
    if (ui->scoreText) ui->scoreText->text = IntText(enemyScore + bossScore + rescueScore);
}

void GameController::Rescue() {
  parachutistAmount += 1;
  if (UIManager* ui = UIManager::Of(scene())) ui->AddParachutist(parachutistAmount);
  rescueScore += 10;
  UpdateScore();
}

void GameController::UpdateCoin() {
  if (coinsBanked) return;  // banked coins are final
  const Mission* m = CurrentMission();
  coins += static_cast<float>(m ? m->coinValue : 5);
  if (UIManager* ui = UIManager::Of(scene()))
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
  for (const MissionScene& m : gc.missions)
    for (const GameObject* t : m.towers) count(t);
  for (const GameObject* boss : {gc.bigBoss, gc.normalBoss, gc.normalBoss2}) count(boss);
  return n;
}

}  // namespace

bool GameController::Decided() const {
  const PlayerController* heli = PlayerController::Of(scene());
  return won || gameOver || (heli && heli->dead);
}

void GameController::Victory() {
  // A boss brought down by a shot still in flight after the pilot died (or after the mission
  // was left) wins nothing, and a second victory repeats nothing.
  if (Decided()) return;
  if (SoundManager* bank = SoundManager::Of(scene())) {
    // Each call is gated by its own setting: the theme by music, the rotor and jingle by sound.
    bank->gameplayTheme.Stop();
    bank->chopGoingLoop.Stop();
    bank->victory.Play();
  }
  won = true;
  StopAllRoutines();

  Preferences& prefs = PrefsOf(*this);
  const economy::Medals medalsBefore = economy::MedalsOf(prefs, mapLevel);
  prefs.SetInt(LevelKey(GameConstants::KILL_BOSS_MEDAL, mapLevel), 1);
  if (parachutistAmount == PARACHUTISTS_PER_MISSION) prefs.SetInt(LevelKey(GameConstants::RESCUE_MEDAL, mapLevel), 1);
  // No enemy got away: every one that came was destroyed or is still in play. A mission that
  // ends on the big boss never stops sending its escort, so some are always still coming in
  // when it falls.
  if (enemiesKilled + StillInPlay(*this) == enemyAmount)
    prefs.SetInt(LevelKey(GameConstants::KILL_ALL_ENEMY_MEDAL, mapLevel), 1);
  prefs.SetInt(LevelKey(GameConstants::UNLOCKED_LEVEL, mapLevel + 1), 1);
  reward = economy::PayVictory(prefs, mapLevel, medalsBefore);  // first win, first medals

  StartRoutine("EndLevel");
}

Routine GameController::EndLevel() {
  co_await Wait(1.5);
  if (PlayerController* heli = PlayerController::Of(scene())) {
    heli->StopRoutine("Shoot");
    if (heli->rigid2D) heli->rigid2D->constraints = RigidbodyConstraints2D::FreezePosition;
  }
  if (UIManager* ui = UIManager::Of(scene()))
    if (ui->victory) ui->victory->SetActive(true);
  co_await Wait(1.5);
  EndMission(MissionResult::Won);
}

void GameController::EndMission(MissionResult result) {
  // Enemies hold fire and the scenery stops from here on.
  if (result == MissionResult::Left) StopAllRoutines();  // the wave script
  gameOver = true;
  if (result != MissionResult::Left)
    if (UIManager* ui = UIManager::Of(scene())) ui->GameOver();  // banks the coins, then the results
}

void GameController::OnEnemyDown(EnemyKind kind, int bonus) {
  enemiesKilled += 1;
  const Mission* m = CurrentMission();
  const Finale finale = m ? m->finale : Finale::OneBoss;
  const bool twoRocketBosses = finale == Finale::BossThenSecondBoss || finale == Finale::TwinsThenBigBoss;
  const bool rocketBoss = kind == EnemyKind::RocketBoss;
  if (kind == EnemyKind::Soldier || kind == EnemyKind::Tower) {
    enemyScore += bonus;
    UpdateScore();
  } else if (rocketBoss && twoRocketBosses && !firstBossDown) {
    // A mission with two rocket bosses: the first down only raises a flag.
    firstBossDown = true;
  } else if (rocketBoss && finale == Finale::TwinsThenBigBoss) {
    // The big boss still has to fall.
    secondBossDown = true;
  } else if (!Decided()) {
    // The boss's bonus is part of winning: a mission already lost or left earns none.
    bossScore += bonus;
    UpdateScore();
    Victory();
  }
}
