// The real screens answering a player: fingers on the screen (through the engine's own input),
// the keyboard and a phone's Back button, the hangar's answers, the training's display.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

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

struct Screens : ::testing::Test {
  std::unique_ptr<Game> game;
  std::unique_ptr<HeadlessAudio> audio;
  HeadlessServices services;

  void SetUp() override {
    Game::Options o;
    o.assetsDir = RS_ASSETS_DIR;
    o.seed = 5;
    game = std::make_unique<Game>(o);
    audio = std::make_unique<HeadlessAudio>([this] { return game->scene.time.unscaledTime; });
    game->scene.audio = audio.get();
    game->scene.services = &services;
    game->Start();
    Run(0.5);
  }
  Game& g() { return *game; }
  void Run(double seconds) { game->scene.RunSeconds(seconds); }
  bool Showing(const GameObject* o) const { return o && o->activeInHierarchy(); }
  void Returning() {
    g().prefs.SetInt(CC::FIRST_TIME_PLAY, 0);
    g().prefs.SetFloat(CC::COIN, 1500);
    for (int n = 1; n <= 2; ++n) g().prefs.SetInt(LevelKey(CC::UNLOCKED_LEVEL, n), 1);
  }
  void Tap(const std::string& path) {
    ASSERT_TRUE(g().Tap(path)) << path;
    Run(0.8);
  }
  void Press(eng::Key k) {
    g().scene.PushKey({k, true});
    g().scene.PushKey({k, false});
    Run(0.8);
  }
  // A finger down and up at the centre of what is drawn at `path`, through the engine's input.
  void Touch(const std::string& path) {
    GameObject* o = g().FindUI(path);
    ASSERT_NE(o, nullptr) << path;
    std::vector<UIDrawItem> items;
    g().scene.BuildUIDrawList(items);
    for (const UIDrawItem& it : items) {
      if (it.object != o) continue;
      const float k = static_cast<float>(g().scene.screen.height) / 1080.0f;
      const Vector2 at{(it.rect.x + it.rect.w * 0.5f) * k,
                       static_cast<float>(g().scene.screen.height) - (it.rect.y + it.rect.h * 0.5f) * k};
      g().scene.PushPointer({PointerPhase::Down, 1, at});
      g().scene.Tick();
      g().scene.PushPointer({PointerPhase::Up, 1, at});
      Run(0.8);
      return;
    }
    FAIL() << path << " is not drawn";
  }
};

// With a popup open nothing behind it reacts, even what is drawn next to its panel: the
// crate beside the locked-mission notice, the home screen's buttons beside the privacy panel.
TEST_F(Screens, NothingBehindAnOpenPopupTakesAPress) {
  Returning();
  Tap("Home/TapToStart");
  ASSERT_TRUE(Showing(g().ui->mapScreen));
  Touch("Map/Chart/Marker5");
  ASSERT_TRUE(Showing(g().ui->unlockNotify));
  for (const char* behind : {"Map/Shop", "Map/Play", "Map/Home", "Map/Chart/Marker2"}) {
    Touch(behind);
    EXPECT_FALSE(Showing(g().ui->popupDiamond)) << behind;
    EXPECT_TRUE(Showing(g().ui->mapScreen)) << behind;
    EXPECT_FALSE(Showing(g().ui->hangar)) << behind;
    EXPECT_EQ(g().gc->mapLevel, 1) << behind;
  }
  Touch("Map/UnlockNotify/Panel/Ok");
  EXPECT_FALSE(Showing(g().ui->unlockNotify));
  Touch("Map/Shop");
  EXPECT_TRUE(Showing(g().ui->popupDiamond)) << "with the notice gone the crate answers again";
}

// Enter and Esc act on the topmost popup first: Enter with the privacy panel open closes it
// and leaves the home screen where it was.
TEST_F(Screens, EnterAndEscActOnTheTopmostPopupFirst) {
  struct Case {
    const char* name;
    eng::Key key;
  };
  for (const Case c : {Case{"Enter", Key::Return}, Case{"Esc", Key::Escape}}) {
    SCOPED_TRACE(c.name);
    Tap("Home/Privacy");
    ASSERT_TRUE(Showing(g().ui->privacyPolicyScreen));
    Press(c.key);
    EXPECT_FALSE(Showing(g().ui->privacyPolicyScreen));
    EXPECT_TRUE(Showing(g().ui->homeScreen));
    EXPECT_FALSE(Showing(g().ui->tutorialsScreen));
    EXPECT_FALSE(Showing(g().ui->ExitPanel));
  }
}

// Esc (a phone's Back) goes back one screen everywhere, closes popups, and on the home screen
// asks whether to quit.
TEST_F(Screens, BackGoesBackOneScreenEverywhere) {
  Returning();
  UIManager& ui = *g().ui;
  Press(Key::Escape);
  EXPECT_TRUE(Showing(ui.ExitPanel)) << "the home screen asks to quit";
  EXPECT_FALSE(g().scene.quitRequested);
  Press(Key::Escape);
  EXPECT_TRUE(Showing(ui.homeScreen)) << "and Back again says no";
  EXPECT_FALSE(Showing(ui.ExitPanel));

  Tap("Home/Options");
  Press(Key::Escape);
  EXPECT_TRUE(Showing(ui.homeScreen)) << "options";

  Tap("Home/Tutorial");
  ASSERT_TRUE(Showing(ui.tutorialsScreen));
  Tap("Tutorials/Page0");
  Press(Key::Escape);
  EXPECT_TRUE(Showing(ui.homeScreen)) << "the tutorial";
  EXPECT_FALSE(Showing(ui.tutorialsScreen));

  Tap("Home/TapToStart");
  ASSERT_TRUE(Showing(ui.mapScreen));
  Tap("Map/Shop");
  Press(Key::Escape);
  EXPECT_FALSE(Showing(ui.popupDiamond)) << "a crate";
  EXPECT_TRUE(Showing(ui.mapScreen));
  Tap("Map/Play");
  ASSERT_TRUE(Showing(ui.hangar));
  Tap("Hangar/Shop");
  Press(Key::Escape);
  EXPECT_FALSE(Showing(ui.popupDiamond));
  EXPECT_TRUE(Showing(ui.hangar));
  Press(Key::Escape);
  EXPECT_TRUE(Showing(ui.mapScreen)) << "the hangar";
  Press(Key::Escape);
  EXPECT_TRUE(Showing(ui.homeScreen)) << "the map";

  g().StartMission(1);
  Run(1);
  g().PressTouch();
  Run(1);
  Press(Key::Escape);
  EXPECT_TRUE(g().Paused()) << "in flight Back pauses";
  Press(Key::Escape);
  EXPECT_FALSE(g().Paused()) << "and resumes";
  EXPECT_TRUE(g().InMission());
  g().ui->GameOver();
  Run(1);
  ASSERT_TRUE(Showing(ui.overScreen));
  Press(Key::Escape);
  EXPECT_TRUE(Showing(ui.mapScreen)) << "the results";
}

// The hangar answers every tap at once: a supply drop's diamonds show on the counter straight
// away, and an upgrade out of reach shakes its price, says what is missing and sounds refused.
TEST_F(Screens, TheHangarAnswersEveryTap) {
  Returning();
  g().ui->localClock = [] { return std::int64_t{1'800'000'000}; };
  Tap("Home/TapToStart");
  Tap("Map/Play");
  ASSERT_TRUE(Showing(g().ui->hangar));
  EXPECT_EQ(g().ui->totalCoinInHangar->text, "1500");
  EXPECT_EQ(g().ui->totalDiamondInHangar->text, "0");
  Tap("Hangar/Shop");
  Tap("DiamondCrate/Panel/Open");
  EXPECT_EQ(g().ui->totalDiamondInHangar->text, "10") << "the counter follows the drop";
  EXPECT_FALSE(Showing(g().FindUI("DiamondCrate/Panel/Open"))) << "one drop a day";
  EXPECT_EQ(g().FindUI("DiamondCrate/Panel/Countdown")->GetComponent<Text>()->text, "NEXT DROP IN 24:00:00");
  Tap("DiamondCrate/Panel/Close");

  g().prefs.SetInt(CC::ARMOR_LEVEL, 2);  // the next step costs 2,000
  g().ui->SwitchToHangar();
  audio->Clear();
  ASSERT_TRUE(g().Tap("Hangar/ARMORRow/Upgrade"));
  g().scene.RunSeconds(0.1);
  EXPECT_EQ(audio->Plays("needToUnlock"), 1);
  EXPECT_EQ(audio->Plays("hangarUpdate"), 0);
  GameObject* price = g().FindUI("Hangar/ARMORRow/Price");
  ASSERT_NE(price, nullptr);
  EXPECT_TRUE(price->GetComponent<Animation>()->isPlaying()) << "the price shakes";
  GameObject* need = g().FindUI("Hangar/ARMORRow/Need");
  ASSERT_TRUE(Showing(need));
  EXPECT_EQ(need->Child("Text")->GetComponent<Text>()->text, "NEED 500 MORE");
  Run(3);
  EXPECT_FALSE(Showing(need)) << "the notice goes by itself";

  g().prefs.SetFloat(CC::COIN, 1000);
  g().ui->SwitchToHangar();
  ASSERT_TRUE(g().Tap("Hangar/ARMORRow/Upgrade"));
  EXPECT_EQ(need->Child("Text")->GetComponent<Text>()->text, "NEED 1,000 MORE");
  g().prefs.SetInt(CC::DRONES_LEVEL, 10);
  g().ui->SwitchToHangar();
  ASSERT_TRUE(g().Tap("Hangar/DRONESRow/Upgrade"));
  EXPECT_EQ(g().FindUI("Hangar/DRONESRow/Need/Text")->GetComponent<Text>()->text, "MAXED OUT");

  g().prefs.SetFloat(CC::COIN, 5000);
  audio->Clear();
  ASSERT_TRUE(g().Tap("Hangar/ARMORRow/Upgrade"));
  Run(0.1);
  EXPECT_EQ(audio->Plays("hangarUpdate"), 1);
  EXPECT_EQ(g().ui->totalCoinInHangar->text, "3000");
  EXPECT_EQ(g().FindUI("Hangar/ARMORRow/Info")->GetComponent<Text>()->text, "95 HP") << "level 3";
}

// The training mission keeps no score of its own, but its display counts the points it makes.
TEST_F(Screens, TheTrainingDisplayCountsItsPoints) {
  g().ui->scoreText->text = "120";  // what an earlier run left
  g().StartMission(0);
  Run(1);
  ASSERT_EQ(g().gc->mapLevel, 0);
  EXPECT_EQ(g().ui->scoreText->text, "0");
  g().PressTouch();
  g().gc->enemyScore += 36;
  g().gc->rescueScore += 10;
  Run(0.1);
  EXPECT_EQ(g().ui->scoreText->text, "46");
}

// The results show what the run counted beside the points it earned.
TEST_F(Screens, ResultsShowCountsBesideTheirPoints) {
  Returning();
  g().StartMission(2);
  Run(1);
  g().gc->enemiesKilled = 16;
  g().gc->enemyAmount = 20;
  g().gc->parachutistAmount = 1;
  g().gc->enemyScore = 94;
  g().gc->rescueScore = 10;
  g().ui->GameOver();
  Run(1);
  ASSERT_TRUE(Showing(g().ui->notifyNormalLevel));
  auto text = [&](const char* name) {
    return g().FindUI(std::string("Results/MissionPanel/Board/") + name)->GetComponent<Text>()->text;
  };
  EXPECT_EQ(text("EnemiesCount"), "16/20");
  EXPECT_EQ(text("EnemiesValue"), "94");
  EXPECT_EQ(text("BossCount"), "0/1");
  EXPECT_EQ(text("RescueCount"), "1/5");
  EXPECT_EQ(text("RescueValue"), "10");
  EXPECT_EQ(text("PointsHeader"), "BONUS");
}

// Starting a mission straight away (the command line's --mission) opens nothing on the map.
TEST_F(Screens, AMissionStartedStraightAwayUnlocksNothing) {
  g().prefs.SetInt(CC::LAST_LEVEL, 1);
  g().StartMission(4);
  Run(1);
  EXPECT_TRUE(g().InMission());
  EXPECT_EQ(g().gc->mapLevel, 4);
  EXPECT_EQ(g().prefs.GetInt(LevelKey(CC::UNLOCKED_LEVEL, 4), 0), 0);
  EXPECT_EQ(g().prefs.GetInt(CC::LAST_LEVEL, 0), 1);
}

}  // namespace
