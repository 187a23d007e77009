// The wave scripts of the training mission and missions 1 to 4, played in a small scene with
// short intervals: what each script puts into play at which enemy count, how it counts, how the
// pools grow, and that a pause holds it.
#include "GameFixture.h"

using namespace gamefix;
using V = std::vector<std::string>;

namespace {

// Every logged activation of something counted must see the total of all counted activations
// before it: that is enemyAmount after each step of the script.
void ExpectAmountsFollowLog(const std::vector<Activation>& log) {
  int running = 0;
  for (size_t i = 0; i < log.size(); ++i) {
    EXPECT_EQ(log[i].enemyAmount, running) << "at entry " << i << " (" << log[i].name << ")";
    running += Counted(log[i].name);
  }
}

struct MissionCase {
  int mission;
  std::string mainPool;
  int phaseLimit;
  const char* boss;
  int bossGapFrames;  // main interval + W after the step that counted the last enemy
  CycleEvents events;
};

const MissionCase kSkeletonMissions[] = {
    {1,
     "T2",
     21,
     "normalBoss",
     15 + 270,
     {{1, V{"coin1_0"}},  // a first reward within seconds
      {3, V{"para"}},
      {8, V{"para", "coin1_2", "coin1_1"}},
      {13, V{"para", "T1", "coin1_0"}},
      {15, V{"para", "obst1_1", "obst1_0"}},
      {16, V{"T1"}},
      {19, V{"para", "coin1_0"}},
      {21, V{"coin1_2", "coin1_1", "coin1_0", "normalBoss"}}}},
    {2,
     "T2",
     25,
     "normalBoss",
     15 + 390,
     {{4, V{"para", "coin2_0"}},
      {5, V{"T1", "T1", "T1"}},
      {9, V{"para", "coin2_0", "coin2_1"}},
      {11, V{"para", "coin2_2", "coin2_3"}},
      {14, V{"T1", "T1", "T1"}},
      {16, V{"para", "coin2_0", "tower2_1", "tower2_0"}},
      {18, V{"T1", "T1", "T1"}},
      {19, V{"para", "obst2_1", "obst2_0"}},
      {25, V{"coin2_3", "coin2_2", "coin2_1", "coin2_0", "normalBoss"}}}},
    {3,
     "T1",
     26,
     "normalBoss2",
     15 + 390,
     {{4, V{"para", "coin3_0"}},
      {5, V{"T2", "T2", "T2"}},
      {8, V{"para", "coin3_0"}},
      {11, V{"para", "coin3_1", "coin3_2"}},
      {14, V{"T2", "T2", "T2"}},
      {16, V{"para", "coin3_0", "tower3_1", "tower3_0"}},
      {18, V{"para", "T3", "T2"}},
      {19, V{"obst3_1", "obst3_0"}},
      {24, V{"T3"}},
      {26, V{"coin3_2", "coin3_1", "coin3_0", "normalBoss2"}}}},
    {4,
     "T1",
     35,
     "normalBoss2",
     15 + 390,
     {{4, V{"para", "coin4_0", "coin4_1"}},
      {5, V{"T3", "T3"}},
      {8, V{"para", "coin4_0"}},
      {11, V{"para", "coin4_0", "tower4_1", "tower4_0"}},
      {14, V{"T3", "T3"}},
      {16, V{"para", "obst4_1", "obst4_0"}},
      {18, V{"para", "T2", "T3"}},
      {19, V{"T3"}},
      {24, V{"obst4_1", "obst4_0"}},
      {35, V{"coin4_1", "coin4_0", "normalBoss2"}}}},
};

uint64_t TickOfNth(const std::vector<Activation>& log, const std::string& name, int n) {
  for (const Activation& a : log)
    if (a.name == name && --n == 0) return a.tick;
  return 0;
}

}  // namespace

TEST(WavesTimeline, MissionsOneToFourFollowTheirEventTables) {
  for (const MissionCase& c : kSkeletonMissions) {
    SCOPED_TRACE("mission " + std::to_string(c.mission));
    GameScene g;
    const uint64_t startTick = g.scene.time.tick;
    g.Start(c.mission);
    ASSERT_TRUE(g.RunUntilActivated(c.boss));
    g.scene.RunTicks(600);  // after the boss only its escort, if the mission has one
    const std::vector<Activation> untilBoss = LogUntil(g.log, c.boss);

    std::vector<CycleEvents> cycles = Replay(untilBoss, c.mainPool, c.phaseLimit);
    ASSERT_EQ(cycles.size(), 1u);
    EXPECT_EQ(cycles[0], c.events);
    int main = 0;
    for (auto& a : untilBoss) main += a.name == c.mainPool;
    EXPECT_EQ(main, c.phaseLimit);
    ExpectAmountsFollowLog(g.log);
    ExpectOnlyEscortAfter(g.log, c.boss, c.mainPool, c.mission);

    int counted = 0;
    for (auto& a : g.log) counted += Counted(a.name);
    EXPECT_EQ(g.gc->enemyAmount, counted);
    const bool escorted = MISSIONS[static_cast<size_t>(c.mission)].escortPace > 0;
    EXPECT_EQ(g.gc->RunningRoutines(), escorted ? 1 : 0) << "the script ends with its boss or goes on with its escort";

    // 3 s before the first enemy; the boss one main interval plus W after the last one.
    EXPECT_EQ(TickOfNth(g.log, c.mainPool, 1) - startTick, 180u);
    EXPECT_EQ(TickOfNth(g.log, c.boss, 1) - TickOfNth(g.log, c.mainPool, c.phaseLimit),
              static_cast<uint64_t>(c.bossGapFrames));
  }
}

TEST(WavesTimeline, BusyMainPoolGrowsByOneAndRepeatsTheEventOfTheUnchangedCount) {
  GameScene g(-1);  // enemies stay in play until the test frees them
  g.Start(1);
  auto& pool = g.gc->enemyListJet;
  ASSERT_TRUE(g.RunUntil([&] { return g.gc->enemyAmount == 1; }));

  // One row per main step, 15 frames apart: the pool's size and enemyAmount after it.
  struct Row {
    size_t poolSize;
    int amount;
    int parachutists;
  };
  const Row rows[] = {
      {1, 1, 0},             // member 0 in play
      {2, 1, 0},             // all busy: grown, nothing counted
      {2, 2, 0},             // the new member comes
      {3, 2, 0}, {3, 3, 1},  // count 3: the parachutist
      {4, 3, 1},             // grown, count still 3: its other events again, but the same send
      {4, 4, 1},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    if (i > 0) g.scene.RunTicks(15);
    EXPECT_EQ(pool.size(), rows[i].poolSize);
    EXPECT_EQ(g.gc->enemyAmount, rows[i].amount);
    EXPECT_EQ(g.Activations("para"), rows[i].parachutists);
  }
  // The step after a growth meets the new last member first.
  EXPECT_TRUE(pool.back()->activeSelf());
  for (auto* e : pool) EXPECT_EQ(e->parent(), g.gc->enemyHolderJet);
}

TEST(WavesTimeline, FirstMemberStillInPlayIsNeitherRestartedNorCounted) {
  GameScene g;
  g.Start(1);
  ASSERT_TRUE(g.RunUntil([&] { return g.Activations("T2") == 12; }));
  g.gc->enemyListHeli[0]->GetComponent<Probe>()->life = -1;
  ASSERT_TRUE(g.RunUntilActivated("T1"));  // count 13
  ASSERT_TRUE(g.RunUntil([&] { return g.Activations("T2") == 17; }));
  EXPECT_EQ(g.Activations("T1"), 1) << "count 16 met member 0 still in play";
  EXPECT_TRUE(g.gc->enemyListHeli[0]->activeSelf());
  EXPECT_EQ(g.gc->enemyListHeli.size(), 1u);
  // 17 main enemies and member 0 of T1, which entered play once: the kill-all medal counts
  // only enemies that came.
  EXPECT_EQ(g.gc->enemyAmount, 17 + 1);
}

TEST(WavesTimeline, PauseHoldsTheScriptAtItsWait) {
  GameScene g;
  g.Start(2);
  ASSERT_TRUE(g.RunUntil([&] { return g.Activations("T2") == 5; }));  // inside the first burst
  const size_t logged = g.log.size();
  const int amount = g.gc->enemyAmount;
  g.scene.time.timeScale = 0;
  g.scene.RunTicks(5000);
  EXPECT_EQ(g.log.size(), logged);
  EXPECT_EQ(g.gc->enemyAmount, amount);
  g.scene.time.timeScale = 1;
  ASSERT_TRUE(g.RunUntilActivated("normalBoss"));
  EXPECT_EQ(Replay(g.log, "T2", 25)[0].at(5), (V{"T1", "T1", "T1"}));
}

TEST(WavesTimeline, BurstStepThatOnlyGrowsThePoolCostsOneMoreStep) {
  GameScene g;
  g.Start(4);
  ASSERT_TRUE(g.RunUntil([&] { return g.Activations("T1") == 5; }));
  // The burst's first wait is running: keep T3's only member busy so its first step grows.
  g.gc->enemyListVehicle[0]->GetComponent<Probe>()->life = -1;
  g.gc->enemyListVehicle[0]->SetActive(true);
  const int amount = g.gc->enemyAmount;
  g.scene.RunTicks(30);  // first burst step: grown, nothing counted
  EXPECT_EQ(g.gc->enemyListVehicle.size(), 2u);
  EXPECT_EQ(g.gc->enemyAmount, amount);
  g.scene.RunTicks(30);  // second: the new member
  EXPECT_EQ(g.gc->enemyAmount, amount + 1);
  g.scene.RunTicks(30);  // third: 2 brought, the burst ends...
  EXPECT_EQ(g.gc->enemyAmount, amount + 2);
  EXPECT_EQ(g.Activations("T1"), 5) << "...and the main stream waited for it";
  g.scene.RunTicks(30 + 15);
  EXPECT_EQ(g.Activations("T1"), 6);
}

TEST(WavesTimeline, TrainingMissionRunsItsThreePhasesAndBringsTheBigBossOnce) {
  GameScene g;
  g.gc->bigBoss->GetComponent<Probe>()->life = 1;  // gone at once: a second call would show
  g.Start(0);
  ASSERT_TRUE(g.RunUntilActivated("Big Boss"));
  g.scene.RunTicks(20 * 15);

  const V expected = {"T1", "T1", "T1",      "T1",      "T1",      "T1", "T2",  // phase 1, then member 0 of T2
                      "T1", "T1", "coin6_1", "coin6_0",                         // phase 2
                      "T2", "T1", "T2",      "T1",      "Big Boss"};            // phase 3, twice over
  ASSERT_GE(g.log.size(), expected.size() + 20);
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(g.log[i].name, expected[i]) << "entry " << i;
  for (size_t i = expected.size(); i < g.log.size(); ++i) EXPECT_EQ(g.log[i].name, "T1") << "entry " << i;
  EXPECT_EQ(g.Activations("Big Boss"), 1);
  EXPECT_EQ(g.Activations("para"), 0);
  EXPECT_EQ(g.gc->enemyAmount, 0);
  EXPECT_EQ(g.gc->RunningRoutines(), 1) << "the training mission never ends by itself";

  // Timeline: member 0 of T2 one side interval after the sixth T1, phase 2's first T1 one main
  // interval plus one more after that; phase 3 starts 7.5 s after the coins.
  EXPECT_EQ(g.log[6].tick - g.log[5].tick, 30u);
  EXPECT_EQ(g.log[7].tick - g.log[6].tick, 30u);
  EXPECT_EQ(g.log[11].tick - g.log[10].tick, 450u);
  EXPECT_EQ(g.log[15].tick, g.log[14].tick) << "the big boss right after the second T1";
}

TEST(WavesTimeline, TrainingMissionWithEveryT1BusyNeitherGrowsNorMovesOn) {
  GameScene g(-1);
  g.Start(0);
  ASSERT_TRUE(g.RunUntilActivated("T2"));
  auto& pool = g.gc->enemyListHeli;
  ASSERT_EQ(pool.size(), 6u) << "phase 1 counts six and grows when busy";
  g.scene.RunTicks(40 * 15);
  EXPECT_EQ(pool.size(), 6u);
  EXPECT_EQ(g.Activations("coin6_0"), 0) << "phase 2 waits for two T1 enemies";

  pool[2]->SetActive(false);
  g.scene.RunTicks(15);
  EXPECT_TRUE(pool[2]->activeSelf());
  pool[4]->SetActive(false);
  g.scene.RunTicks(15);
  EXPECT_TRUE(pool[4]->activeSelf());
  g.scene.RunTicks(15);
  EXPECT_EQ(g.Activations("coin6_0"), 1);
  EXPECT_EQ(pool.size(), 6u);
  EXPECT_EQ(g.gc->enemyAmount, 0);
}
