// Missions 5 and 6: their cycles, the boss flags that carry over between missions, the twin
// bosses and mission 6's endless last phase.
#include "GameFixture.h"

using namespace gamefix;
using V = std::vector<std::string>;

namespace {

// The keys are counts of T1 within the cycle, the values the names sent at that count, in order.
// The parachutist comes first where there is one: count 18 gives para, T2, T3 with it and T2, T3
// without. The boss closes the list at count 26.
CycleEvents Mission5Cycle(bool withParachutist, const char* boss) {
  auto p = [&](V rest) {
    if (withParachutist) rest.insert(rest.begin(), "para");
    return rest;
  };
  CycleEvents e = {{3, p({"coin5_0"})},           {5, V{"T3", "T3", "T3"}},
                   {7, p({"coin5_0"})},           {11, p({"coin5_0", "tower5_1", "tower5_0"})},
                   {14, V{"T3", "T3", "T3"}},     {16, p({"obst5_1", "obst5_0"})},
                   {18, p({"T2", "T3"})},         {19, V{"T3"}},
                   {24, V{"obst5_1", "obst5_0"}}, {26, V{"coin5_1", "coin5_0", boss}}};
  return e;
}

// The cycle between the first boss's fall and the second boss is shorter: its events up to the
// mission's second-cycle length, then the strips and the second boss.
CycleEvents Mission5SecondCycle() {
  const int length = MISSIONS[5].secondCycleLength;
  CycleEvents e;
  for (auto& [at, names] : Mission5Cycle(false, "normalBoss2"))
    if (at < length) e[at] = names;
  // The loop above takes only counts below the length, so an event of the full cycle at exactly
  // this count gives way to the closing strips and the boss.
  e[length] = {"coin5_1", "coin5_0", "normalBoss2"};
  return e;
}

// atTen is what count 10 sends, and afterCycle is what follows the closing coin strips before
// another T1 comes. Both depend on which bosses are down, so each test passes its own.
CycleEvents Mission6Cycle(bool withParachutist, V atTen, V afterCycle) {
  auto p = [&](V rest) {
    if (withParachutist) rest.insert(rest.begin(), "para");
    return rest;
  };
  CycleEvents e = {{4, p({"coin6_0"})},
                   {5, V{"T3", "T3", "T3", "T3"}},
                   {8, p({"coin6_0"})},
                   {11, p({"coin6_0", "tower6_1", "tower6_0"})},
                   {14, V{"T3", "T3", "T3", "T3"}},
                   {16, p({"obst6_1", "obst6_0"})},
                   {18, p({"coin6_0", "T3", "T3"})},
                   {24, V{"obst6_1", "obst6_0"}}};
  // A key with an empty list would make the map differ from one without the key, so a silent count
  // 10 must leave no entry.
  if (!atTen.empty()) e[10] = atTen;
  V tail = {"coin6_1", "coin6_0"};
  tail.insert(tail.end(), afterCycle.begin(), afterCycle.end());
  e[26] = tail;
  return e;
}

// The test's own tally of counted activations, to be held against the script's enemyAmount.
int CountedInLog(const GameScene& g) {
  int n = 0;
  for (auto& a : g.log) n += Counted(a.name);
  return n;
}

uint64_t LastTick(const GameScene& g, const std::string& name) {
  uint64_t t = 0;
  for (auto& a : g.log)
    if (a.name == name) t = a.tick;
  return t;
}

// Stands in for a boss's fall without any shooting: the object leaves play and the controller's
// flag goes up. The flag is taken by reference because the script waits on that very variable.
void Kill(eng::GameObject* boss, bool& flag) {
  boss->SetActive(false);
  flag = true;
}

}  // namespace

TEST(WavesBosses, MissionFiveWaitsForItsFirstBossToFallThenRunsAShorterSecondCycle) {
  GameScene g;
  g.Start(5);
  ASSERT_TRUE(g.RunUntilActivated("normalBoss"));
  const uint64_t bossTick = g.scene.time.tick;
  const int atBoss = g.gc->enemyAmount;
  EXPECT_EQ(atBoss, CountedInLog(g));

  // While it lives the script looks again every 2 s, but a boss still in play is no new enemy.
  for (int k = 1; k <= 3; ++k) {
    // 120 frames are 2 s at 60 frames a second, so each round spans one check of the script.
    g.scene.RunTicks(120);
    EXPECT_EQ(g.gc->enemyAmount, atBoss) << "after " << 2 * k << " s";
  }
  EXPECT_EQ(g.Activations("normalBoss"), 1);

  Kill(g.gc->normalBoss, g.gc->firstBossDown);
  g.gc->parachutistAmount = 5;  // all home: the second cycle sends none
  ASSERT_TRUE(g.RunUntilActivated("T1"));
  EXPECT_EQ((g.scene.time.tick - bossTick) % 120, 0u) << "the second cycle starts at the 2 s check";
  ASSERT_TRUE(g.RunUntilActivated("normalBoss2"));
  g.scene.RunTicks(600);

  // These bounds give the expected table its meaning: at 0 it would hold nothing but the boss
  // step, and from 26 on the second cycle would not be shorter.
  ASSERT_GT(MISSIONS[5].secondCycleLength, 0);
  ASSERT_LT(MISSIONS[5].secondCycleLength, 26);
  // The log is cut at the second boss because the escort also sends T1, which Replay would
  // otherwise count as further steps of the cycle.
  auto cycles = Replay(LogUntil(g.log, "normalBoss2"), "T1", 26);
  ASSERT_EQ(cycles.size(), 2u);
  EXPECT_EQ(cycles[0], Mission5Cycle(true, "normalBoss"));
  EXPECT_EQ(cycles[1], Mission5SecondCycle());
  EXPECT_EQ(g.Activations("normalBoss"), 1);
  EXPECT_EQ(g.gc->enemyAmount, CountedInLog(g));
  ExpectOnlyEscortAfter(g.log, "normalBoss2", "T1", 5);
  EXPECT_EQ(g.gc->RunningRoutines(), 1) << "the escort goes on until the boss falls";
}

TEST(WavesBosses, MissionFiveWithTheFirstBossAlreadyDownBringsTheSecondAfterOneCycle) {
  GameScene g;
  // Must be set before the start, and it stays set: the script does not clear it when the mission
  // begins.
  g.gc->firstBossDown = true;  // left over from an earlier mission of this run
  g.Start(5);
  ASSERT_TRUE(g.RunUntilActivated("normalBoss2"));
  g.scene.RunTicks(600);
  auto cycles = Replay(LogUntil(g.log, "normalBoss2"), "T1", 26);
  ASSERT_EQ(cycles.size(), 1u);
  EXPECT_EQ(cycles[0], Mission5Cycle(true, "normalBoss2"));
  EXPECT_EQ(g.Activations("normalBoss"), 0);
  EXPECT_EQ(g.gc->enemyAmount, CountedInLog(g));
  ExpectOnlyEscortAfter(g.log, "normalBoss2", "T1", 5);
}

TEST(WavesBosses, MissionSixCyclesUntilBothBossesFallThenTwinsThenTheBigBossForever) {
  GameScene g;
  auto* gc = g.gc;
  g.Start(6);

  // Cycle 1 brings the first boss; it survives cycle 2, whose count 10 re-sends it silently.
  ASSERT_TRUE(g.RunUntil([&] { return g.Activations("T1") == 26 + 10; }));
  EXPECT_EQ(g.Activations("normalBoss"), 1);
  EXPECT_EQ(gc->enemyAmount, CountedInLog(g)) << "the boss still in play at count 19 is not counted again";
  // Count 10 of cycle 2 has just passed, so the next chance to send the other boss is count 10 of
  // cycle 3, the 62nd T1.
  Kill(gc->normalBoss, gc->firstBossDown);

  ASSERT_TRUE(g.RunUntil([&] { return g.Activations("T1") == 52; }));
  gc->parachutistAmount = 5;                        // cycle 3 sends no parachutist
  ASSERT_TRUE(g.RunUntilActivated("normalBoss2"));  // count 10 of cycle 3: the other boss
  EXPECT_EQ(g.Activations("T1"), 52 + 10);
  // Both flags are up now, but cycle 3 still runs on to count 26 before the twins come.
  Kill(gc->normalBoss2, gc->secondBossDown);

  ASSERT_TRUE(g.RunUntil([&] { return g.Activations("normalBoss2") == 2; }));
  const uint64_t twinsTick = g.scene.time.tick;
  // The last coin6_0 belongs to the strips at count 26, and 390 frames at 60 a second make the 6.5
  // s.
  EXPECT_EQ(twinsTick - LastTick(g, "coin6_0"), 390u) << "6.5 s before the twins";
  // The flags must drop as the twins arrive; left up from the first falls, they would end the wait
  // for the twins at once.
  EXPECT_FALSE(gc->firstBossDown);
  EXPECT_FALSE(gc->secondBossDown);
  EXPECT_TRUE(gc->normalBoss->activeSelf());
  EXPECT_TRUE(gc->normalBoss2->activeSelf());

  g.scene.RunTicks(300);
  Kill(gc->normalBoss, gc->firstBossDown);
  // The first twin fell 300 frames after the arrival, so these 500 frames run to frame 800 and
  // cover the checks at 480, 600 and 720 with just one twin left.
  g.scene.RunTicks(500);
  EXPECT_EQ(g.Activations("Big Boss"), 0) << "one twin down is not enough";
  Kill(gc->normalBoss2, gc->secondBossDown);
  const uint64_t killTick = g.scene.time.tick;
  // The next check is at most 120 frames away: the kill is at frame 800 after the twins, the check
  // at 840.
  ASSERT_TRUE(g.RunUntilActivated("Big Boss", 121));
  EXPECT_EQ((g.scene.time.tick - twinsTick) % 120, 0u) << "at a 2 s check";
  EXPECT_LE(g.scene.time.tick - killTick, 120u);

  // Phase 4: a counted T1 every main interval, without end.
  const int t1 = g.Activations("T1");
  const int amount = gc->enemyAmount;
  // The main interval is 15 frames here, so this is time for exactly eight steps.
  g.scene.RunTicks(15 * 8);
  EXPECT_EQ(g.Activations("T1"), t1 + 8);
  EXPECT_EQ(gc->enemyAmount, amount + 8);
  EXPECT_EQ(gc->RunningRoutines(), 1);

  auto cycles = Replay(g.log, "T1", 26);
  ASSERT_GE(cycles.size(), 3u);
  EXPECT_EQ(cycles[0], Mission6Cycle(true, {"normalBoss"}, {}));
  EXPECT_EQ(cycles[1], Mission6Cycle(true, {}, {}));
  EXPECT_EQ(cycles[2], Mission6Cycle(false, {"normalBoss2"}, {"normalBoss", "normalBoss2", "Big Boss"}));
  for (size_t i = 3; i < cycles.size(); ++i) EXPECT_TRUE(cycles[i].empty()) << "phase 4 brings only T1";
  EXPECT_EQ(gc->enemyAmount, CountedInLog(g));

  // A new cycle follows phase 2 at once.
  uint64_t firstOfCycle2 = 0;
  // The 27th T1 opens cycle 2, as each cycle has 26.
  int seen = 0;
  for (auto& a : g.log)
    if (a.name == "T1" && ++seen == 27) firstOfCycle2 = a.tick;
  // coin6_1 comes once per cycle, at count 26, so the last one up to that tick is cycle 1's.
  uint64_t coinsOfCycle1 = 0;
  for (auto& a : g.log)
    if (a.name == "coin6_1" && a.tick <= firstOfCycle2) coinsOfCycle1 = a.tick;
  EXPECT_EQ(firstOfCycle2, coinsOfCycle1);
}

TEST(WavesBosses, MissionSixWithTheFirstFlagSetSendsTheSecondBossInTheFirstCycle) {
  GameScene g;
  // With this flag already up, count 10 of the first cycle picks the other boss, and one kill is
  // enough to have both down.
  g.gc->firstBossDown = true;
  g.Start(6);
  ASSERT_TRUE(g.RunUntilActivated("normalBoss2"));
  Kill(g.gc->normalBoss2, g.gc->secondBossDown);
  ASSERT_TRUE(g.RunUntil([&] { return g.Activations("normalBoss") == 1; }));
  g.scene.RunTicks(1);
  auto cycles = Replay(g.log, "T1", 26);
  ASSERT_EQ(cycles.size(), 1u);
  EXPECT_EQ(cycles[0], Mission6Cycle(true, {"normalBoss2"}, {"normalBoss", "normalBoss2"}));
  // Exactly 26 shows that the twins followed the first cycle, with no step of a second one
  // between.
  EXPECT_EQ(g.Activations("T1"), 26);
}

// Mission 5's second cycle runs its tower step again; towers still standing from the first are
// no new enemies.
TEST(WavesBosses, TowersStillStandingAreNotCountedAgain) {
  GameScene g;
  // A life of -1 keeps the towers in play, so the tower step of the second cycle finds them still
  // active.
  for (auto* tower : g.gc->missions[5].towers) tower->GetComponent<Probe>()->life = -1;
  g.Start(5);
  ASSERT_TRUE(g.RunUntilActivated("normalBoss"));
  Kill(g.gc->normalBoss, g.gc->firstBossDown);
  ASSERT_TRUE(g.RunUntilActivated("normalBoss2"));
  EXPECT_EQ(g.Activations("tower5_0"), 1);
  EXPECT_EQ(g.Activations("tower5_1"), 1);
  EXPECT_EQ(g.gc->enemyAmount, CountedInLog(g));
}
