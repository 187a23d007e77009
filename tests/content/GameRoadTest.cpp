// The real scene, driven headless through a player's taps.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "content/Autopilot.h"
#include "content/Game.h"
#include "game/GameConstants.h"
#include "game/GameController.h"
#include "platform/headless/HeadlessAudio.h"
#include "platform/headless/HeadlessServices.h"
#include "player/PlayerController.h"
#include "ui/UIManager.h"

using namespace eng;
using CC = GameConstants;

namespace {

// Plays the game as a player would, with taps, touches and keys, and checks the screens shown and
// the progress saved. A test opens a Session on a folder emptied by FreshFolder, which wires sound
// and services into the scene before starting the game. Game time moves only as Run, Tap,
// FlyToResults or a direct tick steps the scene, so a test acts, steps, then looks. Opening a
// second Session on the same folder stands in for a restart.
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
    // The clock captures this Session and reads its game at each call, so the Session has to stay
    // where it was built.
    audio = std::make_unique<HeadlessAudio>([this] { return game->scene.time.unscaledTime; });
    game->scene.audio = audio.get();
    game->scene.services = &services;
    game->Start();
    Run(0.5);
  }
  void Run(double seconds) { game->scene.RunSeconds(seconds); }
  // Taps a button and lets the fade finish.
  void Tap(const std::string& path) {
    // A failed assert leaves only Tap and skips the wait; the calling test carries on.
    ASSERT_TRUE(game->Tap(path)) << path;
    Run(0.8);
  }
  bool Showing(GameObject* screen) const { return screen && screen->activeInHierarchy(); }
  float Coins() const { return game->prefs.GetFloat(CC::COIN, 0); }
};

// Tests share the parent folder, so each needs its own name. The folder is only removed here, not
// created again.
std::string FreshFolder(const std::string& name) {
  const std::string dir = std::string(RS_TEST_BIN_DIR) + "/road-" + name;
  std::filesystem::remove_all(dir);
  return dir;
}

// Flies the mission in play with the pilot (only the touch) until its results are up.
bool FlyToResults(Session& s, Autopilot& pilot, double maxSeconds = 900) {
  Game& g = *s.game;
  // At 60 ticks a second the default 900 seconds allow 54,000 ticks; a mission still unfinished by
  // then gives false instead of hanging the test.
  const int ticks = static_cast<int>(maxSeconds * 60);
  for (int i = 0; i < ticks; ++i) {
    // The results can already be active under the fade, so both are checked before the caller taps
    // anything.
    if (s.Showing(g.ui->overScreen) && !s.Showing(g.ui->fadeScreen)) return true;
    // The pilot acts before the tick, so its touch counts in that same tick. Outside a mission the
    // scene just runs on.
    if (g.InMission()) pilot.Step();
    g.scene.Tick();
  }
  return false;
}

TEST(GameRoad, FirstStartThroughTrainingToMissionTwoUnlockedAndBackAfterARestart) {
  const std::string dir = FreshFolder("first-start");
  // Kept outside the block because the first Session is destroyed at its end, before the second
  // opens the folder.
  float coinsAfterMission1 = 0;
  int best = 0;
  {
    Session s(dir);
    Game& g = *s.game;
    Autopilot pilot(g);
    pilot.playCampaign = false;
    ASSERT_TRUE(s.Showing(g.ui->homeScreen));
    s.Tap("Home/TapToStart");
    ASSERT_TRUE(s.Showing(g.ui->tutorialsScreen)) << "a first start opens the tutorial";
    for (int page = 0; page < 3; ++page) s.Tap("Tutorials/Page" + std::to_string(page));
    s.Tap("Tutorials/Page3/StartTraining");
    ASSERT_TRUE(g.InMission());
    EXPECT_EQ(g.gc->mapLevel, 0);
    // The fallback of 1 makes a key that was never written fail the check.
    EXPECT_EQ(g.prefs.GetInt(CC::FIRST_TIME_PLAY, 1), 0);

    // The training mission ends when its big boss's hit points run out.
    ASSERT_TRUE(FlyToResults(s, pilot));
    EXPECT_TRUE(g.gc->won);
    EXPECT_FALSE(g.player->dead);
    EXPECT_FALSE(g.gc->bigBoss->activeSelf());
    EXPECT_EQ(g.prefs.GetInt(LevelKey(CC::KILL_BOSS_MEDAL, 0), 0), 1);
    EXPECT_TRUE(s.Showing(g.ui->notifyLevel_0));
    EXPECT_FALSE(s.Showing(g.ui->notifyNormalLevel)) << "the training panel only: no headline, no medals";
    EXPECT_EQ(g.prefs.GetInt(CC::BEST_SCORE, 0), 0) << "the training mission sets no best score";

    s.Tap("Results/TrainingPanel/Ok");
    ASSERT_TRUE(s.Showing(g.ui->mapScreen));
    EXPECT_EQ(g.gc->mapLevel, 1) << "mission 1 is preselected";
    // The markers count from 0: entry 0 is mission 1 and entry 1 is mission 2.
    EXPECT_TRUE(g.ui->levelAnim[0]->isPlaying());
    EXPECT_EQ(g.ui->levelAnim[0]->gameObject->GetComponent<Image>()->sprite, g.ui->unlockedLevel);
    EXPECT_NE(g.ui->levelAnim[1]->gameObject->GetComponent<Image>()->sprite, g.ui->unlockedLevel);

    s.Tap("Map/Play");
    ASSERT_TRUE(s.Showing(g.ui->hangar));
    // Read after training and before take-off, so the later difference is this mission's coins
    // alone.
    const float coinsBefore = s.Coins();
    s.Tap("Hangar/Done");
    ASSERT_TRUE(g.InMission());
    EXPECT_EQ(g.gc->mapLevel, 1);
    ASSERT_TRUE(FlyToResults(s, pilot)) << "mission 1 should be won with no upgrades";
    EXPECT_EQ(g.ui->missionResult->text, "MISSION COMPLETE");
    const int score = g.gc->enemyScore + g.gc->bossScore + g.gc->rescueScore;
    EXPECT_GT(score, 0);
    EXPECT_EQ(g.ui->score->text, std::to_string(score));
    EXPECT_EQ(g.prefs.GetInt(CC::BEST_SCORE, 0), score);
    EXPECT_FLOAT_EQ(s.Coins(), coinsBefore + g.gc->coins) << "the run's coins are credited";
    EXPECT_EQ(g.ui->killBossMedal->sprite, g.ui->killBossSpr);
    EXPECT_EQ(g.prefs.GetInt(LevelKey(CC::UNLOCKED_LEVEL, 2), 0), 1);
    coinsAfterMission1 = s.Coins();
    best = score;

    s.Tap("Results/MissionPanel/Continue");
    ASSERT_TRUE(s.Showing(g.ui->mapScreen));
    EXPECT_EQ(g.ui->levelAnim[1]->gameObject->GetComponent<Image>()->sprite, g.ui->unlockedLevel)
        << "mission 2 is unlocked on the map";
  }
  // A restart on the same data folder finds the same progress.
  Session again(dir);
  Game& g = *again.game;
  EXPECT_FLOAT_EQ(again.Coins(), coinsAfterMission1);
  EXPECT_EQ(g.prefs.GetInt(CC::BEST_SCORE, 0), best);
  again.Tap("Home/TapToStart");
  ASSERT_TRUE(again.Showing(g.ui->mapScreen)) << "no tutorial after the first start";
  EXPECT_EQ(g.ui->levelAnim[1]->gameObject->GetComponent<Image>()->sprite, g.ui->unlockedLevel);
  // Winning mission 1 opens mission 2 only; mission 3 must stay locked.
  EXPECT_NE(g.ui->levelAnim[2]->gameObject->GetComponent<Image>()->sprite, g.ui->unlockedLevel);
}

TEST(GameRoad, ALostMissionCreditsItsCoinsAndUnlocksNothing) {
  Session s(FreshFolder("lost"));
  Game& g = *s.game;
  // A balance to start from shows that the run's coins are added to it and don't replace it.
  g.prefs.SetFloat(CC::COIN, 1000);
  g.StartMission(1);
  s.Run(1);
  ASSERT_TRUE(g.InMission());
  g.PressTouch();
  g.ReleaseTouch();  // one tap starts the mission; then the helicopter just sinks and waits
  // Gives up after 36,000 ticks, ten minutes of play.
  for (int i = 0; i < 60 * 60 * 10 && !s.Showing(g.ui->overScreen); ++i) g.scene.Tick();
  ASSERT_TRUE(s.Showing(g.ui->overScreen)) << "the helicopter should have been shot down";
  EXPECT_TRUE(g.player->dead);
  EXPECT_EQ(g.ui->missionResult->text, "MISSION FAILED!");
  EXPECT_FLOAT_EQ(s.Coins(), 1000 + g.gc->coins);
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
  // Had leaving credited them, the balance below would be 535 instead of 500.
  g.gc->coins = 35;  // as if some coins had been picked up
  g.HandleKey({Key::Escape, true});
  s.Run(0.2);
  ASSERT_TRUE(g.Paused());
  EXPECT_EQ(g.scene.time.timeScale, 0.0f);
  s.Tap("InGame/PauseMenu/Leave");
  EXPECT_TRUE(s.Showing(g.ui->mapScreen));
  EXPECT_FALSE(s.Showing(g.ui->overScreen));
  // Left at 0, the pause would carry over and hold scene time still after the mission.
  EXPECT_EQ(g.scene.time.timeScale, 1.0f);
  EXPECT_FLOAT_EQ(s.Coins(), 500);
  EXPECT_EQ(g.prefs.GetInt(CC::BEST_SCORE, 0), 0);
}

TEST(GameRoad, FocusLossPausesAMissionAndEnterResumesIt) {
  Session s(FreshFolder("focus"));
  Game& g = *s.game;
  g.StartMission(1);
  s.Run(1);
  // Not released before the focus goes, so the check on the held touch has something to prove.
  g.PressTouch();
  s.Run(2);
  g.OnFocusChanged(false);
  EXPECT_TRUE(g.Paused());
  EXPECT_FALSE(g.touchArea->held) << "a held touch is let go when the window loses focus";
  const double t = g.scene.time.time;
  // The scene is still stepped while paused, yet its time must not move at all, hence the exact
  // comparison.
  s.Run(3);
  EXPECT_EQ(g.scene.time.time, t);
  g.HandleKey({Key::Return, true});
  s.Run(1);
  EXPECT_FALSE(g.Paused());
  EXPECT_GT(g.scene.time.time, t);
}

}  // namespace
