// A mission that exists only as data: an eighth entry with its own events, set pieces and boss,
// flown by the same wave script as every other mission, from the first touch to the results.
#include "GameFixture.h"

using namespace gamefix;
using V = std::vector<std::string>;

namespace {

constexpr WaveEvent EIGHTH_EVENTS[] = {
    {2, {steps::Parachutist, steps::BonusStrip(0)}},
    {3, {steps::Burst}},
    {4, {steps::Towers, steps::Obstacles, steps::Wait(1)}},
    {5, {steps::First(Pool::Vehicle)}},
};

constexpr int EIGHTH = MISSION_COUNT;  // the number after the table's last

constexpr Mission EIGHTH_MISSION = {
    .look = "test",
    .sceneryOf = EIGHTH,
    .bonusStrips = 1,
    .obstacles = 1,
    .towers = 1,
    .mainPool = Pool::Jet,
    .burstPool = Pool::Heli,
    .burstSize = 2,
    .cycleLength = 6,
    .events = EIGHTH_EVENTS,
    .boss = RocketBoss::Second,
    .bossWait = 1,
};

}  // namespace

TEST(DataMission, AnEighthMissionMadeOfDataAloneIsFlownToItsEnd) {
  GameScene g;
  GameController* gc = g.gc;
  MissionScene eighth;
  eighth.mission = &EIGHTH_MISSION;
  eighth.mainInterval = MAIN;
  eighth.burstInterval = SIDE;
  g.scene.BeginBuild();
  eng::GameObject* world = g.scene.CreateObject("eighth");
  eighth.scenery = g.Piece("map7", world, -1);
  eighth.bonusStrips = {g.Piece("coin8_0", world, 1, GameConstants::BONUS_TAG)};
  eighth.obstacles = {g.Piece("obst8_0", world, 1, GameConstants::OBSTACLE_TAG)};
  eighth.towers = {g.Piece("tower8_0", world, 1, GameConstants::BELVEDERE_TAG)};
  g.scene.EndBuild();
  gc->missions.push_back(eighth);

  gc->SelectMission(EIGHTH);
  gc->DressScenery();
  EXPECT_TRUE(gc->missions[EIGHTH].scenery->activeSelf()) << "its own scenery shows";
  for (int m = 1; m < MISSION_COUNT; ++m) EXPECT_FALSE(gc->missions[m].scenery->activeSelf()) << "mission " << m;
  g.log.clear();

  gc->BeginMission();
  ASSERT_TRUE(g.RunUntilActivated("normalBoss2"));
  const std::vector<CycleEvents> cycles = Replay(g.log, "T2", 6);
  ASSERT_EQ(cycles.size(), 1u);
  const CycleEvents expected = {{2, V{"para", "coin8_0"}},
                                {3, V{"T1", "T1"}},
                                {4, V{"tower8_0", "obst8_0"}},
                                {5, V{"T3"}},
                                {6, V{"coin8_0", "normalBoss2"}}};
  EXPECT_EQ(cycles[0], expected);
  int counted = 0;
  for (auto& a : g.log) counted += Counted(a.name);
  EXPECT_EQ(gc->enemyAmount, counted);

  // Its one boss falls: the mission is won and handed on to the results like any other.
  gc->OnEnemyDown(EnemyKind::RocketBoss, 40);
  EXPECT_TRUE(gc->won);
  EXPECT_EQ(gc->bossScore, 40);
  ASSERT_TRUE(g.RunUntil([&] { return gc->gameOver; }, 600));
  EXPECT_TRUE(gc->coinsBanked);
  EXPECT_EQ(g.prefs.GetInt(LevelKey(GameConstants::KILL_BOSS_MEDAL, EIGHTH), 0), 1);
  EXPECT_EQ(g.prefs.GetInt(LevelKey(GameConstants::UNLOCKED_LEVEL, EIGHTH + 1), 0), 1);
  EXPECT_EQ(gc->RunningRoutines(), 0);
}
