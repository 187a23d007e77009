// Blows the player feels in the real scene: the screen shake setting kept between runs, a shake
// that leaves play untouched, and the low hit points warning heard once per fall.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "PilotFixture.h"
#include "enemies/BulletMoveScript.h"
#include "enemies/EnemyHandler.h"
#include "game/GameConstants.h"
#include "game/GameController.h"
#include "player/PlayerController.h"
#include "ui/UIManager.h"

using namespace eng;
using CC = GameConstants;

namespace {

void TakeOff(Game& g, int n) {
  g.StartMission(n);
  for (int i = 0; i < 120 && !g.InMission(); ++i) g.scene.Tick();
  ASSERT_TRUE(g.InMission());
  g.PressTouch();
  g.scene.RunTicks(2);
}

void ShootAt(Game& g) {
  GameObject* shot = g.scene.CreateObject("Shot");
  shot->tag = CC::ENEMY_BULLET_TAG;
  g.player->OnTriggerEnter2D(*shot->AddComponent<BoxCollider2D>());
}

// The largest offset of the picture over the next ticks.
float Shaken(Game& g, int ticks) {
  float largest = 0;
  for (int i = 0; i < ticks; ++i) {
    g.scene.Tick();
    largest = std::max(largest, std::hypot(g.scene.camera.shake.x, g.scene.camera.shake.y));
  }
  return largest;
}

// Turned off on the options screen, it stays off in the next run: the box shows it and neither
// a hit nor a boss going down moves the picture. Left on, both do.
TEST(HitsFelt, TheScreenShakeSettingIsKeptAndOffMeansNoShake) {
  const std::string dir = std::string(RS_TEST_BIN_DIR) + "/saved-screen-shake";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  {
    HeadlessGame h(3, dir);
    Game& g = *h.game;
    g.Start();
    g.scene.Tick();
    TakeOff(g, 1);
    ShootAt(g);
    EXPECT_GT(Shaken(g, 6), 0.02f) << "on when never set: a hit shakes the picture";
  }
  {
    HeadlessGame h(3, dir);
    Game& g = *h.game;
    g.Start();
    g.scene.RunSeconds(0.5);
    ASSERT_TRUE(g.Tap("Home/Options"));
    g.scene.RunSeconds(0.8);
    ASSERT_TRUE(g.Tap("Options/ShakeBox"));
    g.scene.RunSeconds(0.2);
    EXPECT_EQ(g.ui->shakeCheckBox->sprite, g.ui->uncheckSpr);
  }
  HeadlessGame h(3, dir);
  Game& g = *h.game;
  g.Start();
  g.scene.Tick();
  EXPECT_EQ(g.prefs.GetInt(CC::SCREEN_SHAKE, -1), 0) << "saved";
  EXPECT_EQ(g.ui->shakeCheckBox->sprite, g.ui->uncheckSpr) << "read at start";
  TakeOff(g, 1);
  ShootAt(g);
  EXPECT_EQ(Shaken(g, 30), 0) << "a hit";
  GameObject* boss = g.gc->normalBoss;
  boss->SetActive(true);
  g.scene.Tick();
  auto* handler = boss->GetComponentInChildren<EnemyHandler>();
  ASSERT_NE(handler, nullptr);
  GameObject* bullet = g.scene.CreateObject("Bullet");
  bullet->tag = CC::PLAYER_BULLET_TAG;
  bullet->AddComponent<BulletMoveScript>()->damage = handler->HP;
  handler->OnTriggerEnter2D(*bullet->AddComponent<BoxCollider2D>());
  ASSERT_FALSE(boss->activeInHierarchy()) << "shot down";
  EXPECT_EQ(Shaken(g, 30), 0) << "a boss down";
}

// The shake only moves the picture: the same seed flies the same mission to the same end,
// shaken or not.
TEST(HitsFelt, AShakenRunPlaysAsAStillOne) {
  nlohmann::json reports[2];
  float largest[2] = {0, 0};
  for (int on = 0; on < 2; ++on) {
    HeadlessGame h(11);
    h.game->prefs.SetInt(CC::SCREEN_SHAKE, on);
    RunOptions o;
    o.mission = 1;
    o.autoplay = true;
    o.stopAfterMission = true;
    float& most = largest[on];
    o.afterTick = [&most](Game& g, Autopilot*) {
      most = std::max(most, std::hypot(g.scene.camera.shake.x, g.scene.camera.shake.y));
      return true;
    };
    const auto lines = Fly(h, o);
    ASSERT_EQ(lines.size(), 1u);
    reports[on] = Simulated(lines[0]);
    reports[on]["prefs"].erase(CC::SCREEN_SHAKE);  // the one thing told apart
  }
  EXPECT_EQ(largest[0], 0);
  EXPECT_GT(largest[1], 0.1f) << "the boss's fall shook it";
  EXPECT_EQ(reports[0], reports[1]);
}

// Heard as the hit points fall under the mark, not again while they stay there, and again after
// they have been topped up and fall once more; never in the menus.
TEST(HitsFelt, LowHitPointsSoundOncePerFallUnderTheMark) {
  HeadlessGame h(5);
  Game& g = *h.game;
  g.Start();
  g.scene.Tick();
  TakeOff(g, 1);
  PlayerController* p = g.player;
  const auto warnings = [&h] { return h.audio.Plays("lowHealth"); };
  const int mark = p->originalHP * 3 / 10;  // the bar's low mark, 30 % of the full hit points
  while (p->HP > mark + 1) ShootAt(g), g.scene.Tick();
  EXPECT_EQ(warnings(), 0) << "above the mark";
  ShootAt(g);
  ShootAt(g);
  g.scene.RunTicks(3);
  EXPECT_EQ(warnings(), 1) << "under it";
  ShootAt(g);
  g.scene.RunTicks(60);
  EXPECT_EQ(warnings(), 1) << "once for the whole fall";

  p->HP = p->originalHP;  // topped up
  g.scene.RunTicks(3);
  p->HP = mark - 1;
  g.scene.RunTicks(3);
  EXPECT_EQ(warnings(), 2) << "a new fall";

  p->HP = p->originalHP;
  g.scene.RunTicks(3);
  g.ui->ExitMission(nullptr);
  g.scene.RunSeconds(2);
  ASSERT_FALSE(g.InMission());
  p->HP = 1;  // whatever the helicopter's numbers say behind the menus
  g.scene.RunSeconds(1);
  EXPECT_EQ(warnings(), 2) << "not in the menus";
}

}  // namespace
