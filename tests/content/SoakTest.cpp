#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "PilotFixture.h"
#include "content/Autopilot.h"
#include "game/GameConstants.h"

// A short soak: mission 1 flown again and again from the map, with its progress on disk. After
// the first flight nothing may keep growing, and the saved progress never goes back.
TEST(SoakTest, RepeatedMissionsStayFlat) {
  const std::string dir = std::string(RS_TEST_BIN_DIR) + "/soak-short";
  std::filesystem::remove_all(dir);
  HeadlessGame h(5, dir);
  h.game->prefs.SetInt(GameConstants::FIRST_TIME_PLAY, 0);
  SoakMonitor soak(*h.game);
  soak.warmupMissions = 1;
  soak.rssSlackMB = 64;  // sanitizer builds keep freed memory aside for a while
  int ended = 0;
  RunOptions o;
  o.autoplay = true;
  o.maxSeconds = 480;  // three flights of mission 1 and the menus between them
  o.afterTick = [&](Game&, Autopilot* pilot) {
    if (pilot) pilot->repeatMission = 1;
    soak.AfterTick(ended);
    return true;
  };
  std::vector<nlohmann::json> lines;
  o.report = [&](const std::string& l) {
    ++ended;
    lines.push_back(nlohmann::json::parse(l));
  };
  RunHeadless(*h.game, o);
  ASSERT_GE(ended, 3);
  for (const auto& j : lines) EXPECT_EQ(j["mission"], 1);
  const auto problems = soak.Finish();
  for (const auto& p : problems) ADD_FAILURE() << p;
  EXPECT_GE(soak.samples, 3);
}
