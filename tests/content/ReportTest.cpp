#include <gtest/gtest.h>

#include <string>

#include "PilotFixture.h"

namespace {

// The report line of mission 1 flown for a moment and stopped there (a timeout).
std::string ReportOfAShortFlight(HeadlessGame& h) {
  std::string line;
  MissionReporter reporter(*h.game, [&](const std::string& l) { line = l; });
  h.game->scene.Tick();
  h.game->StartMission(1);
  for (int i = 0; i < 600 && !h.game->InMission(); ++i) {
    reporter.BeforeTick();
    h.game->scene.Tick();
    reporter.AfterTick();
  }
  for (int i = 0; i < 3; ++i) {
    reporter.BeforeTick();
    h.game->scene.Tick();
    reporter.AfterTick();
  }
  reporter.Finish();
  return line;
}

}  // namespace

// A save of a million and a half keys is valid, and its report is built in one pass: every key
// appended once, never searched for (searching the ordered object per key took minutes). The
// soak watch over the same save is linear too.
TEST(ReportTest, LargeSaveIsReportedWhole) {
  HeadlessGame h(3);
  h.game->Start();
  constexpr int KEYS = 1'500'000;
  for (int i = 0; i < KEYS; ++i) h.game->prefs.SetInt("many" + std::to_string(i), i);
  const std::string line = ReportOfAShortFlight(h);
  const size_t keys = h.game->prefs.Entries().size();
  ASSERT_GT(keys, size_t{KEYS});
  ASSERT_FALSE(line.empty());
  const nlohmann::json j = nlohmann::json::parse(line);
  EXPECT_EQ(j["result"], "timeout");
  ASSERT_EQ(j["prefs"].size(), keys);
  EXPECT_EQ(j["prefs"]["many0"], 0);
  EXPECT_EQ(j["prefs"]["many1499999"], KEYS - 1);
  // The keys keep the save's order.
  EXPECT_LT(line.find("\"many0\""), line.find("\"many1\""));

  SoakMonitor soak(*h.game);
  soak.AfterTick(1);
  h.game->prefs.SetInt("many7", 6);
  soak.AfterTick(2);
  ASSERT_EQ(soak.problems.size(), 1u);
  EXPECT_EQ(soak.problems[0], "in play: many7 went back from 7 to 6");
}

// A saved key may hold any bytes but a space or a line break; one that isn't UTF-8 is shown
// replaced, and the report is still a line of valid JSON.
TEST(ReportTest, KeysThatAreNotUtf8StillGiveValidJson) {
  HeadlessGame h(3);
  h.game->Start();
  h.game->prefs.SetInt("bad\xff\xfekey", 4);
  std::string line;
  ASSERT_NO_THROW(line = ReportOfAShortFlight(h));
  const nlohmann::json j = nlohmann::json::parse(line);
  EXPECT_EQ(j["prefs"]["bad\xef\xbf\xbd\xef\xbf\xbdkey"], 4);
}

// Every loop runs its ticks through RunFrame: real time owed becomes fixed ticks, never more
// than a handful a frame, and a stall is dropped, not caught up on.
TEST(RunFrameTest, TurnsRealTimeIntoFixedTicks) {
  HeadlessGame h(3);
  Game& g = *h.game;
  const double step = g.scene.time.fixedDeltaTime;
  struct Case {
    double elapsed;
    int ticks;
  };
  const Case cases[] = {
      {step, 1},                         // the headless loop's frame: exactly one tick
      {step * 0.5, 0},                   // half a tick owed: nothing yet...
      {step * 0.5, 1},                   // ...the other half completes it
      {step * 3.5, 3},                   // half a tick left over
      {1.0, Game::MAX_TICKS_PER_FRAME},  // a stall: a few ticks, the rest dropped
      {step * 0.99, 0},                  // nothing of the stall was kept
  };
  for (const Case& c : cases) {
    const uint64_t before = g.scene.time.tick;
    int called = 0;
    EXPECT_EQ(g.RunFrame(c.elapsed,
                         [&] {
                           ++called;
                           g.scene.Tick();
                         }),
              c.ticks)
        << c.elapsed;
    EXPECT_EQ(called, c.ticks);
    EXPECT_EQ(g.scene.time.tick - before, static_cast<uint64_t>(c.ticks));
  }
  g.RunFrame(step * 0.9);
  g.DropFrameBacklog();
  EXPECT_EQ(g.RunFrame(step * 0.5), 0) << "time away is not owed";
}
