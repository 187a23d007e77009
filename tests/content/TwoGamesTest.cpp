// Two whole games in one process: each keeps its own controller, helicopter, menus, sound bank
// and saved progress, so a game flown beside another (tick for tick, in turn) plays exactly as
// it does alone, and goes on the same when the other is destroyed.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "PilotFixture.h"
#include "content/Autopilot.h"
#include "game/GameConstants.h"
#include "game/GameController.h"
#include "player/PlayerController.h"
#include "ui/SoundManager.h"
#include "ui/UIManager.h"

namespace {

// A game flown by the autopilot one tick at a time, with a line for every mission that ends.
struct FlownGame {
  HeadlessGame h;
  Autopilot pilot;
  MissionReporter reporter;
  std::vector<nlohmann::json> missions;
  explicit FlownGame(uint64_t seed)
      : h(seed), pilot(*h.game), reporter(*h.game, [this](const std::string& line) {
          missions.push_back(Simulated(nlohmann::json::parse(line)));
        }) {
    h.game->Start();
  }
  void Tick() {
    pilot.Step();
    reporter.BeforeTick();
    h.game->scene.Tick();
    reporter.AfterTick();
  }
  Game& game() { return *h.game; }
  // The run as it stands: the controller's state, the helicopter and the saved totals.
  nlohmann::json State() {
    Game& g = *h.game;
    const GameController* gc = g.gc;
    const PlayerController* heli = g.player;
    return {{"tick", g.scene.time.tick},
            {"mission", gc->mapLevel},
            {"killed", gc->enemiesKilled},
            {"score", gc->enemyScore + gc->bossScore + gc->rescueScore},
            {"coins", gc->coins},
            {"gameOver", gc->gameOver},
            {"hp", heli->HP},
            {"heliY", heli->gameObject->transform.position().y},
            {"savedCoins", g.prefs.GetFloat(GameConstants::COIN, 0)},
            {"heard", h.audio.Plays("shootHitEnemy")}};
  }
};

void ExpectOwnSingletons(Game& g) {
  EXPECT_EQ(GameController::Of(g.scene), g.gc);
  EXPECT_EQ(PlayerController::Of(g.scene), g.player);
  EXPECT_EQ(UIManager::Of(g.scene), g.ui);
  EXPECT_EQ(SoundManager::Of(g.scene), g.sound);
}

TEST(TwoGames, EachPlaysAsItWouldAloneAndOutlivesTheOther) {
  constexpr int TICKS = 150 * 60;  // long enough for the first mission to end
  FlownGame alone(8);
  for (int i = 0; i < TICKS / 2; ++i) alone.Tick();
  const nlohmann::json halfway = alone.State();
  for (int i = TICKS / 2; i < TICKS; ++i) alone.Tick();
  ASSERT_FALSE(alone.missions.empty()) << "the comparison needs a mission that ended";

  FlownGame b(8);
  auto a = std::make_unique<FlownGame>(3);
  ExpectOwnSingletons(a->game());
  ExpectOwnSingletons(b.game());
  for (int i = 0; i < TICKS / 2; ++i) {
    a->Tick();
    b.Tick();
  }
  ExpectOwnSingletons(a->game());
  ExpectOwnSingletons(b.game());
  EXPECT_TRUE(a->game().InMission()) << "the other game is flying too, not idle";
  EXPECT_GT(a->game().gc->enemiesKilled, 0);
  EXPECT_EQ(b.State(), halfway);

  a.reset();
  ExpectOwnSingletons(b.game());
  for (int i = TICKS / 2; i < TICKS; ++i) b.Tick();
  EXPECT_EQ(b.State(), alone.State());
  EXPECT_EQ(b.missions, alone.missions);
}

}  // namespace
