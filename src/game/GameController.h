#pragma once
#include <string>
#include <vector>

#include "engine/Engine.h"

// The run state of the mission in play, the scene wiring of all seven missions, the shared
// pools of enemies, bounty coins and effects, level loading, the wave scripts, scoring and the
// end of a mission. One per scene, reached through Instance.
class GameController : public eng::Behaviour {
 public:
  static GameController* Instance;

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
  eng::GameObject* normalBoss = nullptr;
  eng::GameObject* normalBoss2 = nullptr;
  const eng::Template* explosionPrefab = nullptr;
  eng::GameObject* explosionHolder = nullptr;
  const eng::Template* coinPrefab = nullptr;
  eng::GameObject* coinHolder = nullptr;
  const eng::Template* effectCoinPrefab = nullptr;
  eng::GameObject* effectCoinHolder = nullptr;
  eng::GameObject* parachutist = nullptr;
  int mapLevel = 0;
  std::vector<eng::GameObject*> mapLevels;

  // LEVEL 0
  float enemyRespawnHeli_level0 = 1, enemyRespawnJet_level0 = 1;
  // LEVEL 1
  const eng::Sprite* jungleGround = nullptr;
  const eng::Sprite* jungleForeground = nullptr;
  eng::MeshRenderer* backgroundMesh_level1 = nullptr;
  eng::MeshRenderer* foregroundMesh_level1 = nullptr;
  float enemyRespawnHeli_level1 = 1, enemyRespawnJet_level1 = 1;
  std::vector<eng::GameObject*> bonusCoin_level1, obstacles_level1;
  // LEVEL 2
  const eng::Sprite* desertGround = nullptr;
  const eng::Sprite* desertForeground = nullptr;
  eng::MeshRenderer* backgroundMesh_level2 = nullptr;
  eng::MeshRenderer* foregroundMesh_level2 = nullptr;
  float enemyRespawnHeli_level2 = 1, enemyRespawnJet_level2 = 1;
  std::vector<eng::GameObject*> bonusCoin_level2, obstacles_level2, towers_level2;
  // LEVEL 3
  const eng::Sprite* jungleGround2 = nullptr;
  const eng::Sprite* jungleForeground2 = nullptr;
  eng::MeshRenderer* backgroundMesh_level3 = nullptr;
  eng::MeshRenderer* foregroundMesh_level3 = nullptr;
  float enemyRespawnHeli_level3 = 1, enemyRespawnJet_level3 = 1;
  std::vector<eng::GameObject*> bonusCoin_level3, obstacles_level3, towers_level3;
  // LEVEL 4
  const eng::Sprite* snowGround = nullptr;
  const eng::Sprite* snowForeground = nullptr;
  eng::MeshRenderer* backgroundMesh_level4 = nullptr;
  eng::MeshRenderer* foregroundMesh_level4 = nullptr;
  float enemyRespawnHeli_level4 = 1, enemyRespawnVehicle_level4 = 1;
  std::vector<eng::GameObject*> bonusCoin_level4, obstacles_level4, towers_level4;
  // LEVEL 5
  const eng::Sprite* cityForeground = nullptr;
  eng::MeshRenderer* foregroundMesh_level5 = nullptr;
  float enemyRespawnHeli_level5 = 1, enemyRespawnVehicle_level5 = 1;
  std::vector<eng::GameObject*> bonusCoin_level5, obstacles_level5, towers_level5;
  // LEVEL 6
  float enemyRespawnHeli_level6 = 1, enemyRespawnVehicle_level6 = 1;
  std::vector<eng::GameObject*> bonusCoin_level6, obstacles_level6, towers_level6;

  // ---- run state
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

  // ---- level loading and start
  void DressScenery();
  void StartLevel();

  // ---- wave scripts (GameControllerWaves.cpp)
  eng::Routine SetUpLevel_0();
  eng::Routine SetUpLevel_1();
  eng::Routine SetUpLevel_2();
  eng::Routine SetUpLevel_3();
  eng::Routine SetUpLevel_4();
  eng::Routine SetUpLevel_5();
  eng::Routine SetUpLevel_6();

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
  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 protected:
  std::optional<eng::Routine> MakeRoutine(std::string_view name) override;
};
