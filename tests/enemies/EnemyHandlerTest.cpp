// The enemy base: damage and the bar, death by name and mission, the glide, and boss bursts.
#include <cmath>
#include <set>
#include <string>

#include "enemies/EnemyFixture.h"
#include "game/GameConstants.h"

using namespace eng;

namespace {

// These tests feed contacts straight into OnTriggerEnter2D for damage and death, and run scene
// ticks for gliding and firing. The enemy and the controller share the outcome: the enemy reads
// the mission from mapLevel when it is activated and reports kills, scores and boss flags back to
// the controller. Values such as mapLevel and endPosBigBoss therefore have to be set before an
// enemy is made or switched on again.
class EnemyHandlerTest : public EnemyFixture {
 protected:
  // Bullets under the holder standing at a point.
  int BulletsAt(Vector3 p) const {
    // Works as a shot count because the fixture's bullets have speed 0 and stay where they were
    // fired. Inactive ones are free for reuse and are left out.
    int n = 0;
    for (GameObject* b : eAmmo->children())
      if (b->activeSelf() && (b->transform.position() - p).Magnitude() < 1e-4f) ++n;
    return n;
  }
};

TEST_F(EnemyHandlerTest, HitsTakeTheBulletsDamageAndTheBarFollowsUntilDeath) {
  struct Case {
    int damage;
    int hitsToDie;
    const char* tag;
  };
  // Damage that does not divide 100 evenly matters too: six hits of 15 leave 10, and the seventh
  // takes the hit points to -5.
  for (Case c : {Case{10, 10, "PBullet"}, Case{15, 7, "Mini PBullet"}, Case{100, 1, "PBullet"}}) {
    SCOPED_TRACE("damage " + std::to_string(c.damage));
    EnemyHandler* e = MakeEnemy("Soldier", {3, 1, 0});
    e->bonus = 4;
    e->amountOfCoin = 1;
    scene.Tick();
    ASSERT_EQ(e->originalHP, 100);
    // The cases share one controller and one sound log, so the totals start again from zero for
    // each.
    gc->enemiesKilled = 0;
    gc->enemyScore = 0;
    audio.Clear();
    const Vector3 at = e->gameObject->transform.position();
    for (int hit = 1; hit <= c.hitsToDie; ++hit) {
      // A contact switches its bullet off, so each hit needs a new one.
      Collider2D& shot = PlayerShot(c.damage, c.tag);
      e->OnTriggerEnter2D(shot);
      EXPECT_FALSE(shot.gameObject->activeSelf()) << "the bullet is spent, hit " << hit;
      const int hp = 100 - hit * c.damage;
      EXPECT_EQ(e->HP, hp);
      // The hit points may end below zero, but the bar stops at 0: at -5 its scale is 0, not
      // -0.05.
      EXPECT_FLOAT_EQ(e->hpBar->transform.localScale.x, hp > 0 ? static_cast<float>(hp) / 100.0f : 0.0f);
      EXPECT_EQ(e->gameObject->activeSelf(), hit < c.hitsToDie) << "hit " << hit;
    }
    // The fatal hit plays the hit sound as well as the explosion.
    EXPECT_EQ(Plays("shootHitEnemy"), c.hitsToDie);
    EXPECT_EQ(Plays("enemySmallExplode"), 1);
    EXPECT_EQ(gc->enemiesKilled, 1);
    EXPECT_EQ(gc->enemyScore, 4);
    EXPECT_EQ(gc->bossScore, 0);
    ASSERT_FALSE(gc->explosionList.empty());
    EXPECT_EQ(gc->explosionList.back()->transform.position(), at);
    EXPECT_EQ(gc->coinList.back()->transform.position(), at) << "its bounty";

    e->gameObject->SetActive(true);
    EXPECT_EQ(e->HP, 100) << "back at full strength for its next appearance";
    EXPECT_FLOAT_EQ(e->hpBar->transform.localScale.x, 1);
    scene.Destroy(e->gameObject);
    scene.Tick();
  }
}

// Each appearance takes its hit points from the mission in play: the kind's, times the
// mission's toughness (the bosses' own for a boss), never compounded from one to the next, with
// the bar measured against them.
TEST_F(EnemyHandlerTest, EachMissionToughensItsEnemiesFromTheKindsHitPoints) {
  EnemyHandler* unit = MakeEnemy("Soldier", {3, 1, 0});
  EnemyHandler* boss = MakeEnemy("Big Boss", {3, -1, 0});
  scene.Tick();
  ASSERT_EQ(unit->originalHP, 100);
  const struct {
    int mission;
    float unitScale, bossScale;
  } cases[] = {{0, 1, 1},
               {5, MISSIONS[5].toughness, MISSIONS[5].bossToughness},
               {5, MISSIONS[5].toughness, MISSIONS[5].bossToughness},  // again: not compounded
               {6, MISSIONS[6].toughness, MISSIONS[6].bossToughness},
               {1, 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE("mission " + std::to_string(c.mission));
    gc->mapLevel = c.mission;
    for (EnemyHandler* e : {unit, boss}) {
      // The result is rounded to a whole number; a scale of 1.25, for instance, would make 125 of
      // the base 100.
      const int full = static_cast<int>(std::lround(100 * (e == boss ? c.bossScale : c.unitScale)));
      // Hit points are taken on activation, so a new mapLevel shows only after the enemy has been
      // off and on.
      e->gameObject->SetActive(false);
      e->gameObject->SetActive(true);
      EXPECT_EQ(e->HP, full);
      EXPECT_EQ(e->originalHP, 100) << "the kind's value stays as it was";
      e->OnTriggerEnter2D(PlayerShot(10));
      EXPECT_EQ(e->HP, full - 10);
      // The bar is measured against the mission's full strength, not originalHP: with 125 in full,
      // a hit of 10 leaves 115 / 125 = 0.92.
      EXPECT_FLOAT_EQ(e->hpBar->transform.localScale.x, static_cast<float>(full - 10) / static_cast<float>(full));
    }
  }
  // With a table of ones the cases above would pass without any scaling being done.
  EXPECT_GT(MISSIONS[6].toughness, 1) << "the last mission's enemies are tougher than the first's";
}

// A boss's bursts come about bossFire times as often in a mission that asks for it.
TEST_F(EnemyHandlerTest, ABossFiresAtItsMissionsCadence) {
  // The boss is built on its target x of 6, so no glide eats into the 20 seconds (1200 ticks).
  auto shotsIn20s = [&](int mission) {
    gc->mapLevel = mission;
    gc->endPosBigBoss = 6;
    EnemyHandler* boss = MakeEnemy("Big Boss", {6, 0, 0}, 3);
    boss->fireRate = 0.1f;
    scene.RunTicks(1200);
    // Bullets of speed 0 never retire and so never become free for reuse; each shot adds a child,
    // and the number of children is the number of shots.
    const size_t shots = eAmmo->children().size();
    scene.Destroy(boss->gameObject);
    for (GameObject* b : eAmmo->children()) scene.Destroy(b);
    // The holder has to be empty before the next call, or the old bullets would be counted again.
    scene.Tick();
    return static_cast<float>(shots);
  };
  const float plain = shotsIn20s(0);
  const float fast = shotsIn20s(5);
  ASSERT_GT(plain, 0);
  // Waits end on whole frames, so the ratio comes out a little under the cadence.
  EXPECT_NEAR(fast / plain, MISSIONS[5].bossFire, 0.1f * MISSIONS[5].bossFire);
  // The check above would also pass at a cadence of 1, where both runs fire alike; this one
  // demands a real difference.
  EXPECT_GT(fast / plain, 1.5f);
}

TEST_F(EnemyHandlerTest, OnlyPlayerBulletsHurt) {
  EnemyHandler* e = MakeEnemy("Soldier", {3, 1, 0});
  scene.Tick();
  for (const char* tag : {"EBullet", "ERocket", "Player", "Coin"}) {
    scene.BeginBuild();
    Collider2D& other = Touching(tag);
    // Every object carries damage, so the tag alone decides that it does no harm.
    other.gameObject->AddComponent<BulletMoveScript>()->damage = 50;
    scene.EndBuild();
    e->OnTriggerEnter2D(other);
    EXPECT_TRUE(other.gameObject->activeSelf()) << tag;
  }
  EXPECT_EQ(e->HP, 100);
  EXPECT_EQ(audio.events.size(), 0u);
}

TEST_F(EnemyHandlerTest, DeathFollowsTheBossRulesOfTheMission) {
  struct Case {
    std::string name;
    int mission;
    bool bossDead1Before;
    bool bossDead1, bossDead2;
    int bossBonus, enemyBonus;
    bool victory;
    std::string sound;
  };
  // In missions 5 and 6 the first "Boss" to die just sets the first flag, with no score and no
  // win. The second one wins mission 5, but in mission 6 it sets the second flag and the win waits
  // for "Big Boss". In mission 3 a single "Boss" is enough. A soldier's bonus goes to enemyScore
  // and never wins.
  const Case cases[] = {
      {"Boss", 3, false, false, false, 9, 0, true, "enemyMediumExplode"},
      {"Boss", 5, false, true, false, 0, 0, false, "enemyMediumExplode"},
      {"Boss", 5, true, true, false, 9, 0, true, "enemyMediumExplode"},
      {"Boss", 6, false, true, false, 0, 0, false, "enemyMediumExplode"},
      {"Boss", 6, true, true, true, 0, 0, false, "enemyMediumExplode"},
      {"Big Boss", 6, true, true, false, 9, 0, true, "enemyMediumExplode"},
      {"Big Boss", 0, false, false, false, 9, 0, true, "enemyMediumExplode"},
      {"Soldier", 5, false, false, false, 0, 9, false, "enemySmallExplode"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " in mission " + std::to_string(c.mission));
    gc->mapLevel = c.mission;
    gc->firstBossDown = c.bossDead1Before;
    gc->secondBossDown = false;
    gc->bossScore = gc->enemyScore = gc->enemiesKilled = 0;
    gc->won = false;
    // Preferences outlast a row. The medal won in mission 5 by the third row would otherwise still
    // be there for the soldier's row, which expects none.
    prefs.SetInt(LevelKey(GameConstants::KILL_BOSS_MEDAL, c.mission), 0);
    EnemyHandler* e = nullptr;
    GameObject* carrier = nullptr;
    if (c.name == "Boss") {
      e = MakeRocketBoss({20, 0, 0});
      carrier = e->gameObject->parent();
    } else {
      e = MakeEnemy(c.name, {20, 0, 0});
    }
    e->bonus = 9;
    scene.Tick();
    // Cleared after the enemy's first frame, so that the count below covers the death alone.
    audio.Clear();
    e->OnTriggerEnter2D(PlayerShot(1000));

    EXPECT_EQ(gc->firstBossDown, c.bossDead1);
    EXPECT_EQ(gc->secondBossDown, c.bossDead2);
    EXPECT_EQ(gc->bossScore, c.bossBonus);
    EXPECT_EQ(gc->enemyScore, c.enemyBonus);
    // Each death counts as a kill, even that of a first boss, which scores nothing.
    EXPECT_EQ(gc->enemiesKilled, 1);
    EXPECT_EQ(Plays(c.sound), 1);
    EXPECT_EQ(gc->won, c.victory);
    EXPECT_EQ(prefs.GetInt(LevelKey(GameConstants::KILL_BOSS_MEDAL, c.mission), 0), c.victory ? 1 : 0);
    // For the rocket boss this holds through its parent: the carrier is switched off while the
    // boss's own flag stays on.
    EXPECT_FALSE(e->gameObject->activeInHierarchy());
    if (carrier) {
      EXPECT_FALSE(carrier->activeSelf()) << "the rocket boss takes its carrier down";
      EXPECT_TRUE(e->gameObject->activeSelf());
    }
    // Routines still running on the controller would carry on into the next row.
    gc->StopAllRoutines();
    scene.Destroy(carrier ? carrier : e->gameObject);
    scene.Tick();
  }
}

TEST_F(EnemyHandlerTest, KillsAfterTheMissionIsWonStillCount) {
  EnemyHandler* e = MakeEnemy("Soldier", {3, 0, 0});
  e->bonus = 2;
  scene.Tick();
  gc->won = true;
  gc->gameOver = true;
  // Damage equal to the full 100 hit points kills: zero already counts as dead.
  e->OnTriggerEnter2D(PlayerShot(100));
  EXPECT_EQ(gc->enemiesKilled, 1);
  EXPECT_EQ(gc->enemyScore, 2);
}

TEST_F(EnemyHandlerTest, TheGlideEndsNearItsTargetAndThenTheBurstsStart) {
  gc->mapLevel = 0;  // the training's bosses hover where they stop
  gc->endPosBigBoss = 6;
  EnemyHandler* boss = MakeEnemy("Big Boss", {14, 1, 0});
  // The target is fixed at creation, before any tick: x from endPosBigBoss, y from the boss's own
  // height.
  EXPECT_EQ(boss->firstTargetPos, (Vector3{6, 1, 0}));
  EXPECT_TRUE(boss->firstStage);
  int ticks = 0;
  float x = boss->gameObject->transform.position().x;
  while (boss->firstStage && ticks < 600) {
    scene.Tick();
    ++ticks;
    const float now = boss->gameObject->transform.position().x;
    // The arrival tick clears firstStage and fires in the same frame, so the gliding checks must
    // not apply to it.
    if (boss->firstStage) {
      ASSERT_LT(now, x) << "gliding in";
      EXPECT_TRUE(eAmmo->children().empty()) << "no shot while gliding";
    }
    x = now;
  }
  // The loop also stops after 600 ticks, in which case the boss never arrived.
  ASSERT_FALSE(boss->firstStage);
  EXPECT_LT(boss->gameObject->transform.position().x - 6, 0.1f);
  EXPECT_EQ(eAmmo->children().size(), 3u) << "one shot from each fire point in the arrival frame";
  EXPECT_FLOAT_EQ(boss->gameObject->transform.position().y, 1);
  const Vector3 stop = boss->gameObject->transform.position();
  scene.RunTicks(60);
  EXPECT_EQ(boss->gameObject->transform.position(), stop) << "the base moves it no more";
}

TEST_F(EnemyHandlerTest, AnEnemyLeftOfItsTargetFiresInItsFirstFrame) {
  gc->endPosBigBoss = 6;
  // At x 2 the boss is already past its target of 6, so the glide is over in the first tick and
  // firing starts there.
  EnemyHandler* boss = MakeEnemy("Big Boss", {2, 0, 0});
  scene.Tick();
  EXPECT_FALSE(boss->firstStage);
  EXPECT_EQ(eAmmo->children().size(), 3u);
}

TEST_F(EnemyHandlerTest, ThreeBurstRoutinesEachKeepTheirOwnCounterAndShareThePool) {
  // bulletLimit 3 at 0.1 s, then a 2 s pause; bullets of speed 0 stay at the fire point that
  // fired them, so each point's count is that routine's count of shots.
  gc->endPosBigBoss = 6;
  EnemyHandler* boss = MakeEnemy("Big Boss", {2, 0, 0}, 3);
  const Vector3 at[3] = {fp[0]->transform.position(), fp[1]->transform.position(), fp[2]->transform.position()};
  struct Mark {
    int tick;
    int perPoint;
  };
  // At 60 ticks a second 0.1 s is 6 ticks and the 2 s pause is 120. Shots fall on ticks 1, 7 and
  // 13; the pause runs from the third shot itself, so the next burst is at 133, 139 and 145, and
  // the one after starts at 265. Marks on the tick before a shot catch one that comes early.
  const Mark marks[] = {{1, 1}, {6, 1}, {7, 2}, {13, 3}, {132, 3}, {133, 4}, {139, 5}, {145, 6}, {264, 6}, {265, 7}};
  int tick = 0;
  for (Mark m : marks) {
    while (tick < m.tick) {
      scene.Tick();
      ++tick;
    }
    for (int i = 0; i < 3; ++i) EXPECT_EQ(BulletsAt(at[i]), m.perPoint) << "tick " << m.tick << ", point " << i;
  }
  // Seven shots from three points make 21; the very first finds no bullet under the holder and
  // plays no sound, which leaves 20.
  EXPECT_EQ(Plays("enemyShootSpread"), 3 * 7 - 1) << "every shot but the one from the empty pool";
  // The set drops repeated entries, so bullets are compared with the holder's children one for
  // one.
  std::set<GameObject*> distinct(boss->bulletList.begin(), boss->bulletList.end());
  EXPECT_EQ(distinct.size(), eAmmo->children().size()) << "one pool for the three routines";
}

TEST_F(EnemyHandlerTest, BurstsReuseFreeBulletsOfAnyEnemyAndStopAtGameOver) {
  // Bullets of other enemies, free, wait under the holder: reused before anything is cloned,
  // and reused at the fire point.
  scene.BeginBuild();
  GameObject* spare[2];
  for (int i = 0; i < 2; ++i) {
    spare[i] = scene.Clone(*bullet, {-3, -3, 0});
  }
  scene.EndBuild();
  // A bullet counts as free when it is under the holder and inactive, so the spares need both.
  for (GameObject* s : spare) {
    s->SetParent(eAmmo, true);
    s->SetActive(false);
  }
  gc->endPosBigBoss = 6;
  EnemyHandler* boss = MakeEnemy("Big Boss", {2, 0, 0}, 2);
  scene.Tick();
  EXPECT_EQ(eAmmo->children().size(), 3u) << "two reused, one cloned";
  EXPECT_EQ(Plays("enemyShootSpread"), 3) << "the pool was never empty";
  EXPECT_TRUE(spare[0]->activeSelf());
  EXPECT_TRUE(spare[1]->activeSelf());
  // The spares waited at (-3, -3); finding three bullets at the fire points shows that reused ones
  // are moved there.
  EXPECT_EQ(BulletsAt(fp[0]->transform.position()) + BulletsAt(fp[1]->transform.position()) +
                BulletsAt(fp[2]->transform.position()),
            3);
  gc->gameOver = true;
  // With all bullets free again, a further shot would either switch one back on or add a child,
  // and both are checked below.
  for (GameObject* b : eAmmo->children()) b->SetActive(false);
  // 300 ticks are 5 s, longer than the 2 s pause, so a routine waiting between bursts has time to
  // wake and see the game over.
  scene.RunTicks(300);
  for (GameObject* b : eAmmo->children()) EXPECT_FALSE(b->activeSelf());
  EXPECT_EQ(eAmmo->children().size(), 3u);
  EXPECT_EQ(boss->RunningRoutines(), 0);
}

}  // namespace
