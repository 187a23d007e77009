// Saved progress as the real game meets it at start: whatever a file holds, play starts from
// values the game can handle, the hangar never pays out, and the player is told on screen when
// the saved file needed attention.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "content/Game.h"
#include "content/SavedGameSession.h"
#include "engine/Preferences.h"
#include "game/GameConstants.h"
#include "game/GameController.h"
#include "platform/headless/HeadlessAudio.h"
#include "platform/headless/HeadlessServices.h"
#include "player/PlayerController.h"
#include "ui/UIManager.h"

using namespace eng;
using CC = GameConstants;

namespace {

constexpr float INF = std::numeric_limits<float>::infinity();
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// Starts at once, as the game does.
struct Session : SavedGameSession {
  explicit Session(const std::string& dataDir) : SavedGameSession(dataDir) { Start(); }
};

std::string FreshFolder(const std::string& name) {
  const std::string dir = std::string(RS_TEST_BIN_DIR) + "/saved-" + name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

struct Saved {
  int armor, gun, drones, last;
  float coin, diamond;
};

void WriteSave(const std::string& dir, const Saved& v) {
  Preferences p(dir);
  p.Load();
  p.SetInt(CC::FIRST_TIME_PLAY, 0);
  p.SetInt(CC::ARMOR_LEVEL, v.armor);
  p.SetInt(CC::PLAYER_GUN_LEVEL, v.gun);
  p.SetInt(CC::DRONES_LEVEL, v.drones);
  p.SetInt(CC::LAST_LEVEL, v.last);
  // The missions up to the last one chosen are open, as they would be in play (the map only
  // preselects an open mission).
  for (int n = 1; n <= std::min(std::max(v.last, 1), 6); ++n) p.SetInt(LevelKey(CC::UNLOCKED_LEVEL, n), 1);
  p.SetFloat(CC::COIN, v.coin);
  p.SetFloat(CC::DIAMOND, v.diamond);
  ASSERT_TRUE(p.Save());
}

// ---- values brought into range

TEST(SavedProgress, OutOfRangeValuesAreBroughtIntoRangeAtStart) {
  struct Case {
    Saved stored, played;
  };
  const int MAX = std::numeric_limits<int>::max(), MIN = std::numeric_limits<int>::min();
  const Case cases[] = {
      {{0, 0, -1, 0, -5, NaN}, {1, 1, 0, 1, 0, 0}},
      {{11, 9, 11, 7, INF, -INF}, {10, 8, 10, 6, 0, 0}},
      {{MAX, MAX, MAX, MAX, 3e38f, 1e30f}, {10, 8, 10, 6, 3e38f, 1e30f}},
      {{MIN, MIN, MIN, MIN, -0.0f, -1e-30f}, {1, 1, 0, 1, -0.0f, 0}},
      {{4, 3, 2, 5, 250.5f, 7}, {4, 3, 2, 5, 250.5f, 7}},  // in range: untouched
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("case " + std::to_string(n));
    const std::string dir = FreshFolder("range-" + std::to_string(n++));
    WriteSave(dir, c.stored);
    {
      Session s(dir);
      Preferences& p = s.prefs();
      EXPECT_EQ(p.GetInt(CC::ARMOR_LEVEL, -99), c.played.armor);
      EXPECT_EQ(p.GetInt(CC::PLAYER_GUN_LEVEL, -99), c.played.gun);
      EXPECT_EQ(p.GetInt(CC::DRONES_LEVEL, -99), c.played.drones);
      EXPECT_EQ(p.GetInt(CC::LAST_LEVEL, -99), c.played.last);
      EXPECT_EQ(p.GetFloat(CC::COIN, -99), c.played.coin);
      EXPECT_EQ(p.GetFloat(CC::DIAMOND, -99), c.played.diamond);
      // What the player meets: the map preselects a mission that exists, the hangar asks real
      // prices, and the helicopter flies with the hit points of its armour.
      s.Run(0.5);
      s.Tap("Home/TapToStart");
      ASSERT_TRUE(s.game->ui->mapScreen->activeInHierarchy());
      EXPECT_EQ(s.game->gc->mapLevel, c.played.last);
      s.Tap("Map/Play");
      ASSERT_TRUE(s.game->ui->hangar->activeInHierarchy());
      EXPECT_EQ(s.game->ui->armorPriceTxt->text, std::to_string(c.played.armor * 1000));
      EXPECT_EQ(s.game->ui->mainGunPriceTxt->text, std::to_string(c.played.gun * 1000));
      EXPECT_EQ(s.game->ui->dronesPriceTxt->text, std::to_string(c.played.drones == 0 ? 1 : c.played.drones * 10));
      s.Tap("Hangar/Done");
      ASSERT_TRUE(s.game->InMission());
      EXPECT_EQ(s.game->player->HP, c.played.armor * 15 + 50);
    }
    Preferences after(dir);
    after.Load();
    EXPECT_EQ(after.GetInt(CC::ARMOR_LEVEL, -99), c.played.armor) << "what was played is what is saved";
    EXPECT_EQ(after.GetFloat(CC::COIN, -99), c.played.coin);
  }
}

// Hit points from a level that never went through loading (set in play, or by a tool): no
// overflow, whatever the number.
TEST(SavedProgress, HitPointsNeverOverflow) {
  Session s("");
  s.Run(0.5);
  struct Case {
    int armor, hp;
  };
  for (Case c : {Case{std::numeric_limits<int>::max(), 200}, Case{std::numeric_limits<int>::min(), 65}, Case{-4, 65},
                 Case{0, 65}, Case{3, 95}}) {
    SCOPED_TRACE(c.armor);
    s.prefs().SetInt(CC::ARMOR_LEVEL, c.armor);
    s.game->player->SetUp();
    EXPECT_EQ(s.game->player->HP, c.hp);
    EXPECT_EQ(s.game->player->originalHP, c.hp);
  }
}

// ---- the hangar with levels and balances that never went through loading

TEST(SavedProgress, HangarNeverSellsAtANegativePrice) {
  Session s("");
  s.Run(0.5);
  UIManager* ui = s.game->ui;
  Preferences& p = s.prefs();
  struct Case {
    const char* type;
    const char* levelKey;
    int level;
    float balance;
    const char* price;  // shown when the hangar opens
  };
  const Case cases[] = {
      {"ARMOR", CC::ARMOR_LEVEL, -5, 100, "1000"},
      {"ARMOR", CC::ARMOR_LEVEL, std::numeric_limits<int>::min(), 100, "1000"},
      {"GUN", CC::PLAYER_GUN_LEVEL, 0, 999, "1000"},
      {"DRONES", CC::DRONES_LEVEL, -3, 0.5f, "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.level));
    const bool drones = std::string(c.type) == "DRONES";
    const char* currency = drones ? CC::DIAMOND : CC::COIN;
    p.SetInt(c.levelKey, c.level);
    p.SetFloat(currency, c.balance);
    ui->hangar->SetActive(false);
    ui->SwitchToHangar();
    Text* priceLabel = drones                         ? ui->dronesPriceTxt
                       : std::string(c.type) == "GUN" ? ui->mainGunPriceTxt
                                                      : ui->armorPriceTxt;
    EXPECT_EQ(priceLabel->text, c.price);
    ui->UpgradeBtn_Onclick(c.type);
    EXPECT_EQ(p.GetFloat(currency, -1), c.balance) << "refused: not enough, and nothing paid out";
    EXPECT_EQ(p.GetInt(c.levelKey, 99), c.level);
  }
}

TEST(SavedProgress, PurchaseCodesCreditABoundedAmount) {
  Session s("");
  s.Run(0.5);
  UIManager* ui = s.game->ui;
  Preferences& p = s.prefs();
  struct Case {
    std::string code;
    float coins, diamonds;  // credited
  };
  const Case cases[] = {
      {"C250", 250, 0},
      {"D5", 0, 5},
      {"C1000000", 1e6f, 0},
      {"C1000001", 0, 0},
      {"D" + std::string(60, '9'), 0, 0},  // would be infinite as a float
      {"C" + std::string(400, '9'), 0, 0},
      {"C000000000000000000000000042", 42, 0},  // long, but a small amount
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code.substr(0, 40));
    p.SetFloat(CC::COIN, 10);
    p.SetFloat(CC::DIAMOND, 10);
    ui->Purchase(c.code);
    EXPECT_EQ(p.GetFloat(CC::COIN, -1), 10 + c.coins);
    EXPECT_EQ(p.GetFloat(CC::DIAMOND, -1), 10 + c.diamonds);
  }
}

// ---- the notice

GameObject* Notice(Game& g) {
  return g.FindUI("Notices/SaveNotice");
}
bool NoticeShown(Game& g) {
  return Notice(g) && Notice(g)->activeInHierarchy();
}
std::string NoticeText(Game& g) {
  GameObject* text = Notice(g) ? Notice(g)->Child("Text") : nullptr;
  return text && text->GetComponent<Text>() ? text->GetComponent<Text>()->text : "";
}

// Watches the notice for `seconds`: how many times it came up, and the text it showed first.
struct Watch {
  int shown = 0;
  std::string firstText;
  double longest = 0;
};
Watch WatchNotice(Session& s, double seconds) {
  Watch w;
  bool was = false;
  double since = 0;
  for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
    s.game->scene.Tick();
    const bool now = NoticeShown(*s.game);
    if (now && !was) {
      ++w.shown;
      since = s.game->scene.time.unscaledTime;
      if (w.firstText.empty()) w.firstText = NoticeText(*s.game);
    }
    if (now) w.longest = std::max(w.longest, s.game->scene.time.unscaledTime - since);
    was = now;
  }
  return w;
}

TEST(SavedProgress, PlayerIsToldOnScreenOnceWhenTheSaveNeedsAttention) {
  struct Case {
    const char* name;
    std::string says;  // empty: nothing to tell
  };
  const Case cases[] = {
      {"damaged", "set aside"},
      {"unwritable", "can't be saved"},
      {"newer", "newer version"},
      {"healthy", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string dir = FreshFolder(std::string("notice-") + c.name);
    const std::string name = c.name;
    if (name == "damaged") {
      std::ofstream(dir + "/prefs.txt") << "rotorstrike-prefs 1\ni coin";
    } else if (name == "unwritable") {
      std::ofstream(dir + "/file") << "not a folder";
      dir += "/file/data";  // every save fails: the path runs through a plain file
    } else if (name == "newer") {
      Preferences::Contents later;
      later.version = 2;
      later.otherLines = {"s pilot Ada"};
      std::ofstream(dir + "/prefs.txt") << Preferences::Serialize(later);
    }
    Session s(dir);
    const Watch w = WatchNotice(s, 30);
    if (c.says.empty()) {
      EXPECT_EQ(w.shown, 0);
      continue;
    }
    EXPECT_EQ(w.shown, 1) << "once, not at every retry";
    EXPECT_NE(w.firstText.find(c.says), std::string::npos) << w.firstText;
    EXPECT_GE(w.longest, 3.0) << "long enough to read";
    EXPECT_LE(w.longest, 10.0) << "and then out of the way";
  }
}

}  // namespace
