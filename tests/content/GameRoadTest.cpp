// The real scene, driven headless through a player's taps.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "content/Game.h"
#include "game/ConstController.h"
#include "game/GameController.h"
#include "platform/headless/HeadlessAudio.h"
#include "platform/headless/HeadlessServices.h"
#include "player/PlayerController.h"
#include "ui/UIManager.h"

using namespace eng;
using CC = ConstController;

namespace {

struct Session {
  std::unique_ptr<Game> game;
  std::unique_ptr<HeadlessAudio> audio;
  HeadlessServices services;
  explicit Session(const std::string& dataDir, uint64_t seed = 3) {
    Game::Options o;
    o.assetsDir = RS_ASSETS_DIR;
    o.dataDir = dataDir;
    o.seed = seed;
    game = std::make_unique<Game>(o);
    audio = std::make_unique<HeadlessAudio>([this] { return game->scene.time.unscaledTime; });
    game->scene.audio = audio.get();
    game->scene.services = &services;
    game->Start();
    Run(0.5);
  }
  void Run(double seconds) { game->scene.RunSeconds(seconds); }
  // Taps a button and lets the fade finish.
  void Tap(const std::string& path) {
    ASSERT_TRUE(game->Tap(path)) << path;
    Run(0.8);
  }
  bool Showing(GameObject* screen) const { return screen && screen->activeInHierarchy(); }
  float Coins() const { return game->prefs.GetFloat(CC::COIN, 0); }
};

std::string FreshFolder(const std::string& name) {
  const std::string dir = std::string(RS_TEST_BIN_DIR) + "/road-" + name;
  std::filesystem::remove_all(dir);
  return dir;
}

TEST(GameRoad, ALostMissionCreditsItsCoinsAndUnlocksNothing) {
  Session s(FreshFolder("lost"));
  Game& g = *s.game;
  g.prefs.SetFloat(CC::COIN, 1000);
  g.StartMission(1);
  s.Run(1);
  ASSERT_TRUE(g.InMission());
  g.PressTouch();
  g.ReleaseTouch();  // one tap starts the mission; then the helicopter just sinks and waits
  for (int i = 0; i < 60 * 60 * 10 && !s.Showing(g.ui->overScreen); ++i) g.scene.Tick();
  ASSERT_TRUE(s.Showing(g.ui->overScreen)) << "the helicopter should have been shot down";
  EXPECT_TRUE(g.player->Dead);
  EXPECT_EQ(g.ui->missionResult->text, "MISSION FAILED!");
  EXPECT_FLOAT_EQ(s.Coins(), 1000 + g.gc->Coin);
  EXPECT_EQ(g.prefs.GetInt(LevelKey(CC::UNLOCKED_LEVEL, 2), 0), 0);
  EXPECT_EQ(g.prefs.GetInt(LevelKey(CC::KILL_BOSS_MEDAL, 1), 0), 0);
}

TEST(GameRoad, LeavingFromThePauseMenuCreditsNothing) {
  Session s(FreshFolder("left"));
  Game& g = *s.game;
  g.prefs.SetFloat(CC::COIN, 500);
  g.StartMission(2);
  s.Run(1);
  g.PressTouch();
  s.Run(20);
  g.gc->Coin = 35;  // as if some coins had been picked up
  g.HandleKey({Key::Escape, true});
  s.Run(0.2);
  ASSERT_TRUE(g.Paused());
  EXPECT_EQ(g.scene.time.timeScale, 0.0f);
  s.Tap("InGame/PauseMenu/Leave");
  EXPECT_TRUE(s.Showing(g.ui->mapScreen));
  EXPECT_FALSE(s.Showing(g.ui->overScreen));
  EXPECT_EQ(g.scene.time.timeScale, 1.0f);
  EXPECT_FLOAT_EQ(s.Coins(), 500);
  EXPECT_EQ(g.prefs.GetInt(CC::BEST_SCORE, 0), 0);
}

TEST(GameRoad, FocusLossPausesAMissionAndEnterResumesIt) {
  Session s(FreshFolder("focus"));
  Game& g = *s.game;
  g.StartMission(1);
  s.Run(1);
  g.PressTouch();
  s.Run(2);
  g.OnFocusChanged(false);
  EXPECT_TRUE(g.Paused());
  EXPECT_FALSE(g.touchArea->held) << "a held touch is let go when the window loses focus";
  const double t = g.scene.time.time;
  s.Run(3);
  EXPECT_EQ(g.scene.time.time, t);
  g.HandleKey({Key::Return, true});
  s.Run(1);
  EXPECT_FALSE(g.Paused());
  EXPECT_GT(g.scene.time.time, t);
}

}  // namespace
