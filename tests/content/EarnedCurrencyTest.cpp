// Currencies in the real game with a real save: a save from before the supply drop and the
// diamonds of first medals keeps its coins, diamonds and medals, and pays only what is new.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "content/Game.h"
#include "content/SavedGameSession.h"
#include "engine/Preferences.h"
#include "game/Economy.h"
#include "game/GameConstants.h"
#include "game/GameController.h"
#include "platform/headless/HeadlessAudio.h"
#include "platform/headless/HeadlessServices.h"
#include "ui/UIManager.h"

using namespace eng;
using CC = GameConstants;

namespace {

constexpr std::int64_t NOW = 1'800'000'000;

// Starts with the device's clock at NOW.
struct Session : SavedGameSession {
  explicit Session(const std::string& dataDir) : SavedGameSession(dataDir) {
    Start();
    game->ui->localClock = [] { return NOW; };
    Run(0.5);
  }
};

TEST(EarnedCurrency, AnOldSaveKeepsItsBalancesAndMedalsAndPaysOnlyWhatIsNew) {
  const std::string dir = std::string(RS_TEST_BIN_DIR) + "/saved-before-the-supply-drop";
  std::filesystem::remove_all(dir);
  {
    // Every key of a save written before the supply drop and first-medal diamonds existed.
    Preferences old(dir);
    old.SetInt(CC::FIRST_TIME_PLAY, 0);
    old.SetInt(CC::ARMOR_LEVEL, 3);
    old.SetInt(CC::DRONES_LEVEL, 2);
    old.SetInt(LevelKey(CC::UNLOCKED_LEVEL, 1), 1);
    old.SetInt(LevelKey(CC::UNLOCKED_LEVEL, 2), 1);
    old.SetInt(LevelKey(CC::KILL_BOSS_MEDAL, 1), 1);
    old.SetFloat(CC::COIN, 1234.5f);
    old.SetFloat(CC::DIAMOND, 17);
    ASSERT_TRUE(old.Save());
  }
  {
    Session s(dir);
    EXPECT_EQ(s.prefs().GetFloat(CC::COIN, -1), 1234.5f);
    EXPECT_EQ(s.prefs().GetFloat(CC::DIAMOND, -1), 17);
    s.Tap("Home/TapToStart");
    EXPECT_EQ(s.game->ui->totalDiamondInMap->text, "17");
    s.Tap("Map/Shop");
    s.Tap("DiamondCrate/Panel/Open");  // never taken: the first drop waits
    EXPECT_EQ(s.prefs().GetFloat(CC::DIAMOND, -1), 17 + economy::SUPPLY_DROP_DIAMONDS);
    s.Tap("DiamondCrate/Panel/Close");

    // Mission 1 won before: winning it again with all five rescued pays the rescue medal only.
    GameController* gc = s.game->gc;
    s.game->StartMission(1);
    s.game->scene.RunSeconds(0.5);
    gc->parachutistAmount = 5;
    gc->enemyAmount = 1000;  // many got away: no kill-all medal
    gc->Victory();
    EXPECT_FALSE(gc->reward.firstWin);
    EXPECT_EQ(gc->reward.diamonds, economy::FIRST_MEDAL_DIAMONDS);
    s.game->scene.RunSeconds(4);
    ASSERT_TRUE(s.game->ui->overScreen->activeInHierarchy());
    EXPECT_TRUE(s.game->ui->rewardLine->gameObject->activeInHierarchy());
  }
  Preferences after(dir);
  after.Load();
  EXPECT_EQ(after.GetFloat(CC::DIAMOND, -1), 17 + economy::SUPPLY_DROP_DIAMONDS + economy::FIRST_MEDAL_DIAMONDS);
  EXPECT_GE(after.GetFloat(CC::COIN, -1), 1234.5f) << "the run's coins on top";
  EXPECT_EQ(after.GetInt(CC::LAST_SUPPLY_DROP, 0), static_cast<int>(NOW / 60)) << "the drop's time is saved";
  EXPECT_EQ(after.GetInt(CC::ARMOR_LEVEL, 0), 3);
  EXPECT_EQ(after.GetInt(LevelKey(CC::KILL_BOSS_MEDAL, 1), 0), 1);
}

}  // namespace
