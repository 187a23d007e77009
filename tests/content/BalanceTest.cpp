// The balance instrument: the rule pilots, the upgrade presets, the campaign's buying and the
// report's figures.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "PilotFixture.h"
#include "content/Autopilot.h"
#include "content/Policies.h"
#include "engine/Preferences.h"
#include "game/GameConstants.h"
#include "game/GameController.h"
#include "player/PlayerController.h"

namespace {

using K = PilotChoice::Kind;

struct TempFolder {
  std::string path;
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "rs-balance-XXXXXX").string();
    if (char* made = ::mkdtemp(pattern.data())) path = made;
  }
  ~TempFolder() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
};

RunOptions MissionRun(int n, double seconds = 0) {
  RunOptions o;
  o.mission = n;
  o.autoplay = true;
  o.stopAfterMission = true;
  o.maxSeconds = seconds;
  return o;
}

}  // namespace

TEST(BalanceTest, PilotNamesAreReadWholeAndInRange) {
  const struct {
    const char* text;
    bool ok;
    K kind;
    double period, press;
    uint64_t seed;
    float fraction;
  } cases[] = {
      {"expert", true, K::Expert, 0, 0, 0, 0},
      {"novice", true, K::Novice, 0, 0, 0, 0},
      {"none", true, K::None, 0, 0, 0, 0},
      {"hold", true, K::Hold, 0, 0, 0, 0},
      {"rhythm:0.6:0.3", true, K::Rhythm, 0.6, 0.3, 0, 0},
      {"random:18446744073709551615", true, K::Random, 0, 0, 18446744073709551615ull, 0},
      {"height:0", true, K::Height, 0, 0, 0, 0},
      {"height:0.25", true, K::Height, 0, 0, 0, 0.25f},
      {"height:1", true, K::Height, 0, 0, 0, 1},
      {"", false, K::Expert, 0, 0, 0, 0},
      {"Hold", false, K::Expert, 0, 0, 0, 0},
      {"hold:1", false, K::Expert, 0, 0, 0, 0},
      {"rhythm:1", false, K::Expert, 0, 0, 0, 0},
      {"rhythm:1:1", false, K::Expert, 0, 0, 0, 0},  // a press as long as the period is just holding
      {"rhythm:1:0", false, K::Expert, 0, 0, 0, 0},
      {"rhythm:61:1", false, K::Expert, 0, 0, 0, 0},
      {"rhythm:nan:0.1", false, K::Expert, 0, 0, 0, 0},
      {"rhythm:1:-0.5", false, K::Expert, 0, 0, 0, 0},
      {"rhythm:1:0.5:2", false, K::Expert, 0, 0, 0, 0},
      {"random:", false, K::Expert, 0, 0, 0, 0},
      {"random:-1", false, K::Expert, 0, 0, 0, 0},
      {"random:18446744073709551616", false, K::Expert, 0, 0, 0, 0},
      {"height:1.5", false, K::Expert, 0, 0, 0, 0},
      {"height:-0.1", false, K::Expert, 0, 0, 0, 0},
      {"height:inf", false, K::Expert, 0, 0, 0, 0},
      {"height:0.5x", false, K::Expert, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    PilotChoice p;
    p.seed = 99;
    EXPECT_EQ(ParsePilot(c.text, p), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_EQ(p.seed, 99u) << c.text << ": left untouched";
      continue;
    }
    EXPECT_EQ(p.kind, c.kind) << c.text;
    EXPECT_DOUBLE_EQ(p.period, c.period) << c.text;
    EXPECT_DOUBLE_EQ(p.press, c.press) << c.text;
    EXPECT_EQ(p.seed, c.seed) << c.text;
    EXPECT_FLOAT_EQ(p.fraction, c.fraction) << c.text;
  }
}

// Each rule over 4 s of ticks: how many it holds, and the ticks where it holds first and lets
// go first.
TEST(BalanceTest, RulesGiveTheInputsTheySay) {
  auto fly = [](const char* name, float y, float vy, uint64_t from = 100) {
    PilotChoice c;
    EXPECT_TRUE(ParsePilot(name, c)) << name;
    RulePilot rule(c);
    std::vector<bool> held;
    for (uint64_t t = 0; t < 240; ++t) {
      FlightView v;
      v.tick = from + t;
      v.y = y;
      v.vy = vy;
      v.floor = -3;
      v.ceiling = 5;
      held.push_back(rule.Hold(v));
    }
    return held;
  };
  auto count = [](const std::vector<bool>& h) { return std::count(h.begin(), h.end(), true); };

  EXPECT_EQ(count(fly("hold", 0, 0)), 240);
  EXPECT_EQ(count(fly("none", 0, 0)), 0);
  // Press 0.25 s every second: the first 15 ticks of each 60, from the flight's first tick.
  const std::vector<bool> rhythm = fly("rhythm:1:0.25", 0, 0);
  EXPECT_EQ(count(rhythm), 4 * 15);
  for (size_t t = 0; t < rhythm.size(); ++t) EXPECT_EQ(rhythm[t], t % 60 < 15) << "tick " << t;
  // Random taps: decided every tenth of a second, both ways, the same from the same seed and
  // from the start of every flight.
  const std::vector<bool> random = fly("random:7", 0, 0);
  EXPECT_GT(count(random), 60);
  EXPECT_LT(count(random), 180);
  for (size_t t = 0; t < random.size(); ++t)
    if (t % RulePilot::RANDOM_STEP_TICKS != 0) {
      EXPECT_EQ(random[t], random[t - 1]) << "tick " << t;
    }
  EXPECT_EQ(random, fly("random:7", 0, 0, 5000));
  EXPECT_NE(random, fly("random:8", 0, 0));
  // A fixed height: 0.25 of the way from -3 to 5 is -1. Below it (or sinking towards it too
  // fast) it holds; above it, or climbing past it, it lets go.
  const struct {
    float y, vy;
    bool hold;
  } heights[] = {{-2, 0, true},     {0, 0, false},     {-1.1f, 0, true},
                 {-0.9f, 0, false}, {-0.9f, -2, true}, {-1.2f, 3, false}};
  for (const auto& h : heights) EXPECT_EQ(count(fly("height:0.25", h.y, h.vy)), h.hold ? 240 : 0) << h.y << " " << h.vy;
}

// Flown in the game: `hold` keeps the touch down on every tick of the flight, `none` lets go
// after the touch that starts the mission and never touches again.
TEST(BalanceTest, RulesFlyTheGameWithTheTouchAlone) {
  for (const char* name : {"hold", "none"}) {
    HeadlessGame h(5);
    PilotChoice c;
    ASSERT_TRUE(ParsePilot(name, c));
    RunOptions o = MissionRun(1, 30);
    int flying = 0, held = 0, clicks = 0;
    o.setUpPilot = [&](Autopilot& pilot) {
      UseRule(*h.game, pilot, c);
      pilot.onInput = [&](Autopilot::Input in, eng::GameObject*) {
        if (in == Autopilot::Input::Click && h.game->InMission()) ++clicks;
      };
    };
    o.afterTick = [&](Game& g, Autopilot*) {
      if (g.InMission() && g.gc->firing && !g.gc->gameOver && !g.gc->won && !g.player->dead) {
        ++flying;
        if (g.touchArea->held) ++held;
      }
      return true;
    };
    Fly(h, o);
    ASSERT_GT(flying, 600) << name;
    EXPECT_EQ(clicks, 0) << name;
    if (std::string(name) == "hold")
      EXPECT_EQ(held, flying);
    else
      EXPECT_LE(held, 1) << "only the starting touch";
  }
}

TEST(BalanceTest, PresetsWriteTheirLevels) {
  const struct {
    const char* name;
    int armor, gun, drones;
  } cases[] = {{"fresh", 1, 1, 0}, {"middle", 5, 4, 5}, {"max", 10, 8, 10}};
  for (const auto& c : cases) {
    UpgradePreset preset{};
    ASSERT_TRUE(ParseUpgradePreset(c.name, preset));
    eng::Preferences prefs;
    prefs.SetInt(GameConstants::ARMOR_LEVEL, 7);  // whatever was bought before is replaced
    ApplyUpgrades(prefs, preset);
    EXPECT_EQ(prefs.GetInt(GameConstants::ARMOR_LEVEL, -1), c.armor) << c.name;
    EXPECT_EQ(prefs.GetInt(GameConstants::PLAYER_GUN_LEVEL, -1), c.gun) << c.name;
    EXPECT_EQ(prefs.GetInt(GameConstants::DRONES_LEVEL, -1), c.drones) << c.name;
  }
  UpgradePreset p{};
  EXPECT_FALSE(ParseUpgradePreset("maximum", p));
}

// Explicit levels "armour:gun:drones", as the campaign preset flies them, and the presets by
// name through the same door; anything outside what the hangar sells is refused and leaves the
// levels alone.
TEST(BalanceTest, ExplicitLevelsAreParsedWithinTheHangarsRange) {
  const struct {
    const char* text;
    bool ok;
    int armor, gun, drones;
  } cases[] = {
      {"3:2:7", true, 3, 2, 7},     {"1:1:0", true, 1, 1, 0},
      {"10:8:10", true, 10, 8, 10}, {"middle", true, 5, 4, 5},
      {"max", true, 10, 8, 10},     {"0:1:0", false, 0, 0, 0},
      {"1:0:0", false, 0, 0, 0},    {"11:1:0", false, 0, 0, 0},
      {"1:9:0", false, 0, 0, 0},    {"1:1:11", false, 0, 0, 0},
      {"1:1:-1", false, 0, 0, 0},   {"1:1", false, 0, 0, 0},
      {"1:1:1:1", false, 0, 0, 0},  {"3:2:7 ", false, 0, 0, 0},
      {" 3:2:7", false, 0, 0, 0},   {"a:b:c", false, 0, 0, 0},
      {"", false, 0, 0, 0},         {"0003:2:7", false, 0, 0, 0},
      {"::", false, 0, 0, 0},       {"99999999999:1:1", false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    UpgradeLevels l{-5, -5, -5};
    EXPECT_EQ(ParseUpgrades(c.text, l), c.ok) << "'" << c.text << "'";
    if (!c.ok) {
      EXPECT_EQ(l.armor, -5) << "'" << c.text << "' is refused untouched";
      continue;
    }
    EXPECT_EQ(l.armor, c.armor) << c.text;
    EXPECT_EQ(l.gun, c.gun) << c.text;
    EXPECT_EQ(l.drones, c.drones) << c.text;
    eng::Preferences prefs;
    ApplyUpgrades(prefs, l);
    EXPECT_EQ(prefs.GetInt(GameConstants::ARMOR_LEVEL, -1), c.armor) << c.text;
    EXPECT_EQ(prefs.GetInt(GameConstants::PLAYER_GUN_LEVEL, -1), c.gun) << c.text;
    EXPECT_EQ(prefs.GetInt(GameConstants::DRONES_LEVEL, -1), c.drones) << c.text;
  }
}

// A preset set once the game has started reaches the saved progress on disk and the mission:
// the helicopter flies with middle armour and the report says so.
TEST(BalanceTest, PresetIsSavedAndFlown) {
  TempFolder dir;
  ASSERT_FALSE(dir.path.empty());
  HeadlessGame h(2, dir.path);
  RunOptions o = MissionRun(1, 5);
  o.started = [](Game& g) {
    ApplyUpgrades(g.prefs, UpgradePreset::Middle);
    g.prefs.Save();
  };
  const auto lines = Fly(h, o);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["hpMax"], 5 * 15 + 50);
  EXPECT_EQ(lines[0]["upgrades"], (nlohmann::json{{"armor", 5}, {"gun", 4}, {"drones", 5}}));
  eng::Preferences disk(dir.path);
  disk.Load();
  EXPECT_EQ(disk.GetInt(GameConstants::PLAYER_GUN_LEVEL, -1), 4);
  EXPECT_EQ(disk.GetInt(GameConstants::DRONES_LEVEL, -1), 5);
}

TEST(BalanceTest, CampaignBuysTheCheapestUsefulUpgrade) {
  const float inf = INFINITY;
  auto offers = [](bool armourOpen, float armour, bool gunOpen, float gun, bool dronesOpen, float drones,
                   bool dronesForCoins = false) {
    return std::vector<UpgradeOffer>{{"ARMORRow", armourOpen, armour, true, true},
                                     {"GUNRow", gunOpen, gun, true, true},
                                     {"DRONESRow", dronesOpen, drones, dronesForCoins, false}};
  };
  const struct {
    const char* what;
    std::vector<UpgradeOffer> offers;
    float coins, diamonds;
    int choice;
  } cases[] = {
      {"the cheaper of armour and gun", offers(true, 3000, true, 2000, true, 10), 5000, 0, 1},
      {"armour on a tie", offers(true, 2000, true, 2000, true, 10), 5000, 0, 0},
      {"the affordable one", offers(true, 3000, true, 4000, true, 10), 3500, 0, 0},
      {"nothing affordable", offers(true, 3000, true, 4000, true, 10), 2999, 0, -1},
      {"not past the maximum", offers(false, 1000, true, 8000, true, 10), 5000, 0, -1},
      {"drones with diamonds meanwhile", offers(true, 3000, true, 4000, true, 10), 100, 10, 2},
      {"armour and gun before drones", offers(true, 3000, true, 4000, true, 10), 5000, 50, 0},
      {"drones never take coins armour still needs", offers(true, 3000, false, 0, true, 10, true), 100, 0, -1},
      {"drones for coins once both are at maximum", offers(false, 0, false, 0, true, 10, true), 100, 0, 2},
      {"all at maximum", offers(false, 0, false, 0, false, 10), 1e6f, 1e6f, -1},
      {"an unreadable price is never paid", offers(true, inf, true, NAN, true, -5), 1e6f, 1e6f, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(ChooseUpgrade(c.offers, c.coins, c.diamonds), c.choice) << c.what;
}

// From a fresh save with 2500 coins: training, then the hangar, where the campaign buys through
// the hangar's own buttons (armour on the tie, then gun) until nothing is affordable, then
// mission 1, its first unwon mission.
TEST(BalanceTest, CampaignBuysInTheHangarAndFliesTheNextMission) {
  HeadlessGame h(11);
  h.game->prefs.SetFloat(GameConstants::COIN, 2500);
  Campaign campaign(*h.game);
  RunOptions o;
  o.autoplay = true;
  o.maxSeconds = 900;
  o.setUpPilot = [&](Autopilot& pilot) { campaign.SetUp(pilot); };
  o.afterTick = [](Game& g, Autopilot*) { return g.prefs.GetInt(LevelKey(GameConstants::KILL_BOSS_MEDAL, 1), 0) == 0; };
  std::vector<nlohmann::json> lines;
  o.report = [&](const std::string& l) {
    campaign.Reported(l);
    lines.push_back(nlohmann::json::parse(l));
  };
  RunHeadless(*h.game, o);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0]["mission"], 0);
  EXPECT_EQ(lines[1]["mission"], 1);
  EXPECT_EQ(lines[1]["upgrades"]["armor"], 2);
  EXPECT_EQ(lines[1]["upgrades"]["gun"], 2);
  const float afterTraining = 2500 + lines[0]["coinsBanked"].get<float>();
  EXPECT_FLOAT_EQ(lines[1]["prefs"][GameConstants::COIN].get<float>() - lines[1]["coinsBanked"].get<float>(),
                  afterTraining - 2000);
  EXPECT_FALSE(campaign.Done());
  const nlohmann::json summary = nlohmann::json::parse(campaign.Summary());
  EXPECT_EQ(summary["reachedMax"], false);
  EXPECT_EQ(summary["missions"].size(), lines.size());
  // Each flight carries the levels it was flown with: the campaign preset is read from them.
  EXPECT_EQ(
      summary["missions"][1]["upgrades"],
      (nlohmann::json{lines[1]["upgrades"]["armor"], lines[1]["upgrades"]["gun"], lines[1]["upgrades"]["drones"]}));
}

// The report's figures of a mission lost by holding the touch from a fresh save: hits taken,
// shots came and hostiles were on screen, no medal, nothing banked beyond what was collected.
TEST(BalanceTest, ReportCountsHitsShotsAndHostiles) {
  HeadlessGame h(4);
  PilotChoice hold;
  ASSERT_TRUE(ParsePilot("hold", hold));
  RunOptions o = MissionRun(1);
  o.setUpPilot = [&](Autopilot& pilot) { UseRule(*h.game, pilot, hold); };
  const auto lost = Fly(h, o);
  ASSERT_EQ(lost.size(), 1u);
  const auto& j = lost[0];
  ASSERT_EQ(j["result"], "failed");
  EXPECT_GE(j["hitsTaken"].get<int>(), 1);
  EXPECT_LE(j["hitsTaken"].get<int>(), j["hpMax"].get<int>());
  EXPECT_GT(j["enemyShots"].get<int>(), 0);
  EXPECT_GT(j["hostilesOnScreen"].get<double>(), 0);
  EXPECT_GT(j["flightSeconds"].get<double>(), 0);
  EXPECT_LE(j["flightSeconds"].get<double>(), j["gameSeconds"].get<double>());
  EXPECT_EQ(j["medals"].size(), 0u);
  EXPECT_EQ(j["newMedals"].size(), 0u);
  EXPECT_FLOAT_EQ(j["coinsBanked"].get<float>(), j["prefs"].value(GameConstants::COIN, 0.0f));
}

// Where a mission's time goes: the training's only boss is the big one; mission 1 has a rocket
// boss, which comes after the approach and is in play until it falls, at the end.
TEST(BalanceTest, ReportSaysWhereTheTimeGoes) {
  for (int mission : {0, 1}) {
    HeadlessGame h(1);
    const auto lines = Fly(h, MissionRun(mission));
    ASSERT_EQ(lines.size(), 1u);
    const auto& j = lines[0];
    ASSERT_EQ(j["result"], "victory") << mission;
    ASSERT_TRUE(j["firstBossSeconds"].is_number()) << mission;
    const double first = j["firstBossSeconds"], boss = j["bossSeconds"], big = j["bigBossSeconds"];
    const double flight = j["flightSeconds"];
    EXPECT_GT(first, 0) << mission;
    EXPECT_GT(boss, 1) << mission;
    EXPECT_LE(first + boss, flight + 0.05) << mission;
    if (mission == 0)
      EXPECT_DOUBLE_EQ(big, boss);
    else
      EXPECT_EQ(big, 0);
  }
}

// Won by the expert: the boss medal is held and new; flown again from the same saved progress,
// it is held but not new.
TEST(BalanceTest, ReportTellsWhichMedalsAreNew) {
  TempFolder dir;
  ASSERT_FALSE(dir.path.empty());
  nlohmann::json first, again;
  {
    HeadlessGame w(1, dir.path);
    const auto lines = Fly(w, MissionRun(1));
    ASSERT_EQ(lines.size(), 1u);
    first = lines[0];
  }
  {
    HeadlessGame w(1, dir.path);
    const auto lines = Fly(w, MissionRun(1));
    ASSERT_EQ(lines.size(), 1u);
    again = lines[0];
  }
  ASSERT_EQ(first["result"], "victory");
  EXPECT_NE(std::find(first["medals"].begin(), first["medals"].end(), "boss"), first["medals"].end());
  EXPECT_EQ(first["newMedals"], first["medals"]);
  EXPECT_NE(std::find(again["medals"].begin(), again["medals"].end(), "boss"), again["medals"].end());
  EXPECT_EQ(again["newMedals"].size(), 0u) << again["newMedals"];
}
