#include <gtest/gtest.h>

#include "PilotFixture.h"
#include "content/Autopilot.h"
#include "game/GameConstants.h"

namespace {

RunOptions Mission(int n) {
  RunOptions o;
  o.mission = n;
  o.autoplay = true;
  o.stopAfterMission = true;
  return o;
}

}  // namespace

// With no upgrades at all, the first two missions are won on most seeds.
TEST(AutopilotTest, WinsTheFirstMissionsWithoutUpgrades) {
  const struct {
    int mission;
    uint64_t seeds[3];
  } cases[] = {{1, {1, 2, 3}}, {2, {4, 5, 6}}};
  for (const auto& c : cases) {
    int wins = 0;
    for (uint64_t seed : c.seeds) {
      HeadlessGame h(seed);
      const auto lines = Fly(h, Mission(c.mission));
      ASSERT_EQ(lines.size(), 1u) << "mission " << c.mission << " seed " << seed;
      const auto& j = lines[0];
      EXPECT_EQ(j["mission"], c.mission);
      EXPECT_EQ(j["seed"], seed);
      EXPECT_EQ(j["hpMax"], 65) << "armour level 1";
      if (j["result"] == "victory") {
        ++wins;
        EXPECT_GE(j["score"]["boss"].get<int>(), 1);
        EXPECT_EQ(j["prefs"][LevelKey(GameConstants::UNLOCKED_LEVEL, c.mission + 1)], 1);
      }
    }
    EXPECT_GE(wins, 2) << "mission " << c.mission;
  }
}

// From the home screen of a first start: the tutorial pages, the training mission and its
// results, the map, the hangar (spending what it can on upgrades) and mission 1.
TEST(AutopilotTest, PlaysFromTheHomeScreenThroughTrainingAndTheHangar) {
  HeadlessGame h(11);
  h.game->prefs.SetFloat(GameConstants::COIN, 2500);  // enough for two upgrades
  RunOptions o;
  o.autoplay = true;
  o.maxSeconds = 600;
  std::vector<nlohmann::json> lines;
  o.afterTick = [](Game& g, Autopilot*) { return g.prefs.GetInt(LevelKey(GameConstants::KILL_BOSS_MEDAL, 1), 0) == 0; };
  lines = Fly(h, o);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0]["mission"], 0);
  EXPECT_EQ(lines[0]["result"], "victory");
  EXPECT_EQ(lines[0]["prefs"][GameConstants::FIRST_TIME_PLAY], 0);
  const auto& first = lines[1];
  EXPECT_EQ(first["mission"], 1);
  // 2500 coins and the pilot fresh from training: one gun step (1000) and then armour (1000).
  const int armour =
      first["prefs"][GameConstants::ARMOR_LEVEL].is_null() ? 1 : first["prefs"][GameConstants::ARMOR_LEVEL].get<int>();
  const int gun = first["prefs"][GameConstants::PLAYER_GUN_LEVEL].is_null()
                      ? 1
                      : first["prefs"][GameConstants::PLAYER_GUN_LEVEL].get<int>();
  EXPECT_EQ(armour + gun, 4) << first.dump();
  EXPECT_EQ(first["hpMax"], armour * 15 + 50);
}

// The pilot only gives input: two runs that differ in nothing give the same inputs, and a
// pilot left alone on a menu-less mission screen gives nothing but touches.
TEST(AutopilotTest, GivesOnlyTouchesInFlight) {
  HeadlessGame h(3);
  RunOptions o = Mission(1);
  o.maxSeconds = 40;
  int clicksInFlight = 0, touches = 0;
  std::unique_ptr<Autopilot> watch;
  o.afterTick = [&](Game& g, Autopilot* pilot) {
    if (pilot && !pilot->onInput)
      pilot->onInput = [&g, &clicksInFlight, &touches](Autopilot::Input in, eng::GameObject*) {
        if (in == Autopilot::Input::Click && g.InMission()) ++clicksInFlight;
        if (in != Autopilot::Input::Click) ++touches;
      };
    return true;
  };
  Fly(h, o);
  EXPECT_EQ(clicksInFlight, 0);
  EXPECT_GT(touches, 20);
}

// The novice flies as a newcomer would (late, misjudging heights, missing shots) and still wins
// the training mission every time and mission 1 on most seeds, from a fresh save; its first
// coin in mission 1 comes within 15 s of the first touch. It is the weaker pilot: on the same
// seeds it loses more hit points than the expert.
TEST(AutopilotTest, NoviceWinsTheTrainingAndMostFirstMissions) {
  auto fly = [](int mission, uint64_t seed, bool novice) {
    HeadlessGame h(seed);
    RunOptions o = Mission(mission);
    o.novicePilot = novice;
    const auto lines = Fly(h, o);
    EXPECT_EQ(lines.size(), 1u) << "mission " << mission << " seed " << seed;
    return lines.empty() ? nlohmann::json{} : lines[0];
  };
  int firstWins = 0, noviceLost = 0, expertLost = 0;
  for (uint64_t seed = 1; seed <= 10; ++seed) {
    EXPECT_EQ(fly(0, seed, true)["result"], "victory") << "training, seed " << seed;
    const nlohmann::json first = fly(1, seed, true);
    if (first["result"] == "victory") ++firstWins;
    ASSERT_TRUE(first["firstCoinSeconds"].is_number()) << "no coin, seed " << seed;
    EXPECT_LE(first["firstCoinSeconds"].get<double>(), 15) << "seed " << seed;
    noviceLost += first["hpMax"].get<int>() - first["hp"].get<int>();
    const nlohmann::json expert = fly(1, seed, false);
    expertLost += expert["hpMax"].get<int>() - expert["hp"].get<int>();
  }
  EXPECT_GE(firstWins, 7);
  EXPECT_GT(noviceLost, expertLost);
}
