// How a mission ends: whichever of victory and the helicopter's death comes first decides it,
// and what comes after cannot turn it round; the hand-off to the results happens once.
#include <string>

#include "enemies/EnemyFixture.h"
#include "game/GameConstants.h"

using namespace eng;
using CC = GameConstants;

namespace {

class MissionEndTest : public EnemyFixture {
 protected:
  void SetUp() override {
    EnemyFixture::SetUp();
    // The controller runs here: the closing routine of a victory is its own.
    gc->gameObject->SetActive(true);
    scene.Tick();
  }

  void Hit(const std::string& tag) {
    scene.BeginBuild();
    Collider2D& other = Touching(tag);
    scene.EndBuild();
    heli.pc->OnTriggerEnter2D(other);
  }

  int Saved(const char* prefix, int mission) const { return prefs.GetInt(LevelKey(prefix, mission), 0); }
};

TEST_F(MissionEndTest, WhicheverOfVictoryAndDeathComesFirstDecides) {
  enum class First { Death, Left, Victory };
  struct Case {
    const char* name;
    First first;
    const char* then;  // what touches the helicopter after a victory
    bool won;
    bool handedOff;  // the results screen is asked for
  };
  const Case cases[] = {
      {"shot down, then a bullet in flight kills the boss", First::Death, nullptr, false, true},
      {"left from the pause menu, then the boss falls", First::Left, nullptr, false, false},
      {"won, then rammed at the last hit point", First::Victory, "ECar", true, true},
      {"won, then a rocket at the last hit point", First::Victory, "ERocket", true, true},
      {"won, then a bullet at the last hit point", First::Victory, "EBullet", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    heli.pc->SetUp();
    gc->mapLevel = 3;
    gc->coins = 110;
    prefs.SetFloat(CC::COIN, 1000);
    for (const char* key : {CC::KILL_BOSS_MEDAL, CC::RESCUE_MEDAL, CC::KILL_ALL_ENEMY_MEDAL})
      prefs.SetInt(LevelKey(key, 3), 0);
    prefs.SetInt(LevelKey(CC::UNLOCKED_LEVEL, 4), 0);
    ui->ToOver = false;
    ui->fadeScreen->SetActive(false);
    EnemyHandler* boss = MakeEnemy("Big Boss", {20, 0, 0});
    boss->bonus = 600;
    scene.Tick();
    heli.pc->HP = 1;

    if (c.first == First::Death) {
      Hit("EBullet");
      ASSERT_TRUE(heli.pc->dead);
    } else if (c.first == First::Left) {
      gc->StopAllRoutines();  // as the pause menu's leave does
      gc->gameOver = true;
    }
    boss->OnTriggerEnter2D(PlayerShot(100000));
    if (c.then) Hit(c.then);

    EXPECT_EQ(gc->won, c.won);
    EXPECT_EQ(heli.pc->dead, c.first == First::Death);
    EXPECT_EQ(heli.pc->HP, c.first == First::Death ? 0 : 1);
    EXPECT_EQ(gc->bossScore, c.won ? 600 : 0) << "no boss bonus for a mission already lost";
    EXPECT_EQ(Saved(CC::KILL_BOSS_MEDAL, 3), c.won ? 1 : 0);
    EXPECT_EQ(Saved(CC::UNLOCKED_LEVEL, 4), c.won ? 1 : 0);

    scene.RunTicks(4 * 60);
    EXPECT_EQ(gc->gameOver, true);
    EXPECT_EQ(ui->ToOver, c.handedOff);
    EXPECT_FLOAT_EQ(prefs.GetFloat(CC::COIN, 0), c.handedOff ? 1110 : 1000);
    EXPECT_EQ(heli.pc->dead, c.first == First::Death) << "nothing after a victory kills the pilot";
    EXPECT_EQ(gc->RunningRoutines(), 0);
    EXPECT_EQ(heli.pc->RunningRoutines(), 0);
    scene.Destroy(boss->gameObject);
    scene.Tick();
  }
}

}  // namespace
