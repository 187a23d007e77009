#pragma once
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "game/Economy.h"
#include "game/Missions.h"

// What brought a mission down: the kinds of enemy whose fall the run's rules tell apart.
enum class EnemyKind { Soldier, Tower, RocketBoss, BigBoss };

// How a mission ended. Won and Lost go on to the results; Left (the pause menu's exit) does not.
enum class MissionResult { Won, Lost, Left };

// The scene's part of one mission, wired by the scene builder. The intervals are the table's,
// copied so that a test can shorten them.
struct MissionScene {
  const Mission* mission = nullptr;
  eng::GameObject* scenery = nullptr;  // shown while the mission is flown
  eng::MeshRenderer* groundMesh = nullptr;
  const eng::Sprite* groundArt = nullptr;
  eng::MeshRenderer* foreMesh = nullptr;
  const eng::Sprite* foreArt = nullptr;
  std::vector<eng::GameObject*> bonusStrips, obstacles, towers;
  float mainInterval = 1, burstInterval = 1;
};

// One MissionScene per entry of the mission table, nothing wired yet.
std::vector<MissionScene> MissionScenes();

// The one owner of the run: the mission chosen, its start, every kill, its victory or loss and
// the hand-off to the results go through the operations below (docs/missions.md). It also holds
// the scene's part of every mission, the shared pools of enemies, bounty coins and effects, and
// runs the wave script of the mission in play. One per scene, reached through GameController::Of(scene).
class GameController : public eng::SceneSingleton<GameController> {
 public:
  // ---- pools and the mission counter (owned and written by the controller; public so the
  // tools that watch pools for leaks can read them)
  std::vector<eng::GameObject*> enemyListHeli;
  std::vector<eng::GameObject*> enemyListJet;
  std::vector<eng::GameObject*> enemyListVehicle;
  std::vector<eng::GameObject*> explosionList;
  std::vector<eng::GameObject*> coinList;
  std::vector<eng::GameObject*> effectCoinList;
  int enemyAmount = 0;

  // ---- set in the scene
  const eng::Template* enemyPrefabHeli = nullptr;
  eng::GameObject* enemyHolderHeli = nullptr;
  const eng::Template* enemyPrefabJet = nullptr;
  eng::GameObject* enemyHolderJet = nullptr;
  const eng::Template* enemyPrefabVehicle = nullptr;
  eng::GameObject* enemyHolderVehicle = nullptr;
  eng::GameObject* bigBoss = nullptr;
  float endPosBigBoss = 0;
  // The heights the bosses sweep between (their bodies kept inside): the helicopter's floor and
  // the top of the flight area.
  float flightFloor = -3, flightTop = 5.8f;
  eng::GameObject* normalBoss = nullptr;
  eng::GameObject* normalBoss2 = nullptr;
  const eng::Template* explosionPrefab = nullptr;
  eng::GameObject* explosionHolder = nullptr;
  const eng::Template* coinPrefab = nullptr;
  eng::GameObject* coinHolder = nullptr;
  const eng::Template* effectCoinPrefab = nullptr;
  eng::GameObject* effectCoinHolder = nullptr;
  eng::GameObject* parachutist = nullptr;
  // Every mission's part of the scene, by mission number (the table's, plus any a test adds).
  std::vector<MissionScene> missions = MissionScenes();

  // ---- run state: each field has one writer among the run's operations below (Reset clears
  // them all for the next attempt)
  int mapLevel = 0;  // the mission chosen (SelectMission)
  int parachutistAmount = 0;
  int parachutistsWaiting = 0;  // sends that came while the parachutist was still in play
  float coins = 0;
  int enemiesKilled = 0;
  int enemyScore = 0;
  int bossScore = 0;
  int rescueScore = 0;
  bool firing = false;
  bool firstBossDown = false;
  bool secondBossDown = false;
  bool gameOver = false;
  bool won = false;
  // The run's coins have gone to the saved total (the hand-off at the mission's end): from
  // then on nothing more is collected, so the display, the results and the save agree.
  bool coinsBanked = false;
  economy::VictoryReward reward;  // the diamonds a victory paid for a first win and first medals

  // ---- set in code: each boss's hit points as the scene gave them, taken before anything
  // (the training mission's 10000) changed them; 0 until taken
  int bigBossHP = 0, normalBossHP = 0, normalBoss2HP = 0;

  // ---- pools, effects, reset
  void SetUp();
  void CreateNewEnemy(const eng::Template* prefab, eng::GameObject* enemyHolder,
                      std::vector<eng::GameObject*>& enemyList);
  void CreateNewStuff(const eng::Template* prefab, std::vector<eng::GameObject*>& list, eng::GameObject* holder,
                      eng::Vector3 at = {});  // at the world origin unless told
  void CreateEffect(const std::string& typeEffect, const eng::Template* prefab, eng::GameObject* holder,
                    eng::Vector3 position);
  void SpawnBounty(int amount, eng::Vector3 position);
  void Reset();
  void ResetMap();
  void Inactive(std::vector<eng::GameObject*>& list);

  // ---- the run's operations
  // The mission to fly next (the map's choice, the training on the first run, the command line).
  void SelectMission(int number);
  // The chosen mission's scenery shown and its bosses dressed, before the first touch.
  void DressScenery();
  // The first touch: the wave script starts and the helicopter takes off.
  void BeginMission();
  // An enemy brought down by the player: the kill count, the score and the boss rules of the
  // mission in play (which may win it).
  void OnEnemyDown(EnemyKind kind, int bonus);
  // The end of a run: stops the play and, unless it was left, hands it to the results.
  void EndMission(MissionResult result);
  // The mission in play's table entry and scene part; null for a number without a mission.
  const Mission* CurrentMission() const;
  MissionScene* CurrentScene();
  void StartLevel();  // the wave script of the mission in play

  // ---- the wave scripts (GameControllerWaves.cpp): the training's, and the one every other
  // mission runs from its table entry
  eng::Routine TrainingWaves();
  eng::Routine MissionWaves(int number);

  // ---- scoring and the end of a mission
  void UpdateScore();
  void Rescue();
  void UpdateCoin();
  // Whether the mission's outcome is settled: won, lost (the pilot is down) or left. The
  // first of these decides; a victory or a death that comes later changes nothing.
  bool Decided() const;
  void Victory();
  eng::Routine EndLevel();

  // ---- engine events
  void Start() override;

 protected:
  std::optional<eng::Routine> MakeRoutine(std::string_view name) override;
};
