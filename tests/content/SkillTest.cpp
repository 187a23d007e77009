// Skill counts: with every upgrade at its maximum no pilot that follows a fixed rule (never
// touching, always holding, a steady rhythm, random taps, one height) wins mission 5, while
// the autopilot does on the same seeds, and the newcomer still wins mission 1 from a fresh save.
#include <gtest/gtest.h>

#include <string>

#include "PilotFixture.h"
#include "content/Autopilot.h"
#include "content/Policies.h"

namespace {

struct Flight {
  int mission;
  const char* pilot;  // a rule, or "expert" / "novice"
  bool maxUpgrades;
};

std::string Fly(const Flight& f, uint64_t seed) {
  HeadlessGame h(seed);
  RunOptions o;
  o.mission = f.mission;
  o.autoplay = true;
  o.stopAfterMission = true;
  o.novicePilot = std::string(f.pilot) == "novice";
  if (f.maxUpgrades) o.started = [](Game& g) { ApplyUpgrades(g.prefs, UpgradePreset::Max); };
  PilotChoice rule;
  const bool isRule = std::string(f.pilot) != "expert" && std::string(f.pilot) != "novice";
  if (isRule) {
    EXPECT_TRUE(ParsePilot(f.pilot, rule)) << f.pilot;
    o.setUpPilot = [&](Autopilot& pilot) { UseRule(*h.game, pilot, rule); };
  }
  const auto lines = ::Fly(h, o);
  EXPECT_EQ(lines.size(), 1u) << f.pilot << " seed " << seed;
  return lines.empty() ? std::string() : lines[0]["result"].get<std::string>();
}

}  // namespace

TEST(SkillTest, NoRuleWinsMissionFiveAtMaximumUpgradesWhileSkillDoes) {
  const Flight rules[] = {{5, "none", true},           {5, "hold", true},       {5, "rhythm:0.3:0.15", true},
                          {5, "rhythm:1.2:0.6", true}, {5, "random:2", true},   {5, "random:3", true},
                          {5, "height:0.3", true},     {5, "height:0.5", true}, {5, "height:0.7", true}};
  for (uint64_t seed : {1u, 2u}) {
    for (const Flight& f : rules) EXPECT_NE(Fly(f, seed), "victory") << f.pilot << " seed " << seed;
    EXPECT_EQ(Fly({5, "expert", true}, seed), "victory") << "seed " << seed;
    EXPECT_EQ(Fly({1, "novice", false}, seed), "victory") << "the newcomer, seed " << seed;
  }
}
