// The automatic guns of the helicopter and its drones: when they start and stop, which level's
// bullet and interval they use, pool reuse, the guard for levels outside the tables, and the
// drones' follow.
#include <string>

#include "game/GameConstants.h"
#include "player/PlayerFixture.h"

using namespace eng;

namespace {

// Shared steps for the gun tests. They run on whole ticks of 1/60 s, so a gun's interval can be
// checked as an exact tick count.
class GunHandlerTest : public PlayerFixture {
 protected:
  // A helicopter after its first run, drones switched on the way the training mission does it.
  Heli Ready(bool dronesOn, int maxGun = 10, int maxDrones = 10) {
    // The first tick is the helicopter's first run. Drones are switched on after it and get a tick
    // of their own before the test's first touch.
    Heli h = BuildHeli(maxGun, maxDrones);
    scene.Tick();
    if (dronesOn) h.pc->SetDronesActive(true);
    scene.Tick();
    return h;
  }
  // Adding 0.5 rounds to the nearest tick, so a product that lands just under a whole number is
  // not cut short: 0.15 s gives 9 ticks, 0.45 s gives 27.
  static int Ticks(float seconds) { return static_cast<int>(seconds * 60 + 0.5f); }
};

// Drones level 10 puts both drones in the air, so three guns are watched at once.
TEST_F(GunHandlerTest, EveryGunFiresInTheFirstFrameAfterTheFirstTouchAndStopsAtGameOver) {
  prefs.SetInt(GameConstants::DRONES_LEVEL, 10);
  Heli h = Ready(false);
  ASSERT_TRUE(h.drone2->gameObject->activeSelf());
  scene.RunTicks(120);
  EXPECT_TRUE(h.pc->bulletList.empty()) << "nothing before the first touch";
  EXPECT_TRUE(h.drone1->bulletList.empty());

  h.pc->PointerDown();
  // A single tick is enough for the first shot of each gun; none waits out an interval first.
  scene.Tick();
  EXPECT_EQ(Plays("playerShoot"), 1) << "the helicopter's shot is heard, the drones' are not";
  for (GunHandler* gun :
       {static_cast<GunHandler*>(h.pc), static_cast<GunHandler*>(h.drone1), static_cast<GunHandler*>(h.drone2)}) {
    SCOPED_TRACE(gun->gameObject->name);
    ASSERT_EQ(gun->bulletList.size(), 1u);
    GameObject* b = gun->bulletList[0];
    EXPECT_TRUE(b->activeSelf());
    EXPECT_EQ(b->parent(), gun->bulletsHolder);
    EXPECT_EQ(b->GetComponent<BulletMoveScript>()->startPoint, gun->firePoint);
  }
  EXPECT_NEAR(h.pc->bulletList[0]->transform.position().x, h.pc->firePoint->transform.position().x, 0.05f);

  scene.RunTicks(30);
  gc->gameOver = true;
  // Switched-off bullets count as free in the pool. A gun that kept firing would turn one on again
  // without growing its list, so both the list sizes and the active flags are checked below.
  for (GunHandler* gun : {static_cast<GunHandler*>(h.pc), static_cast<GunHandler*>(h.drone1)}) {
    for (GameObject* b : gun->bulletList) b->SetActive(false);
  }
  const size_t heliShots = h.pc->bulletList.size();
  const size_t droneShots = h.drone1->bulletList.size();
  // Shots can be counted by pool size here because no bullet was freed during the 30 ticks, so
  // each shot had to clone a new one.
  EXPECT_EQ(Plays("playerShoot"), static_cast<int>(heliShots)) << "one shot, one sound";
  const int heard = Plays("playerShoot");
  scene.RunTicks(180);
  EXPECT_EQ(Plays("playerShoot"), heard);
  EXPECT_EQ(h.pc->bulletList.size(), heliShots);
  EXPECT_EQ(h.drone1->bulletList.size(), droneShots);
  for (GameObject* b : h.pc->bulletList) EXPECT_FALSE(b->activeSelf()) << "no bullet reused either";
  for (GameObject* b : h.drone1->bulletList) EXPECT_FALSE(b->activeSelf());
  // Game over ends the routine itself, while activateGun stays set. The flag alone therefore does
  // not tell whether a gun is firing.
  EXPECT_EQ(h.pc->RunningRoutines(), 0);
  EXPECT_TRUE(h.pc->activateGun) << "a stopped gun never restarts by itself";
}

TEST_F(GunHandlerTest, TemplateAndIntervalComeFromTheLevelTables) {
  struct Case {
    std::string name;
    bool drone;
    int mission;
    const char* key;  // saved level, or null
    int saved;
    int maxGun, maxDrones;
    std::string bullet;
    float interval;
  };
  // Outside training, level n takes bullet n - 1 and an interval of n * 0.05 s: gun level 3 gives
  // gun2 and 0.15 s. Drones stop at entry 8, which levels 9 and 10 share. Mission 0 is training
  // and goes by the maximum instead: a drone maximum of 4 gives bullet 4 - 3 = 1 and interval
  // entry 4 - 2 = 2, which is 0.15 s.
  const Case cases[] = {
      {"helicopter, default level", false, 1, nullptr, 0, 10, 10, "gun0", 0.05f},
      {"helicopter, saved level 3", false, 2, GameConstants::PLAYER_GUN_LEVEL, 3, 10, 10, "gun2", 0.15f},
      {"helicopter, training uses the maximum", false, 0, GameConstants::PLAYER_GUN_LEVEL, 3, 5, 10, "gun4", 0.25f},
      {"drone, saved level 1", true, 1, GameConstants::DRONES_LEVEL, 1, 10, 10, "drone0", 0.05f},
      {"drone, saved level 9", true, 4, GameConstants::DRONES_LEVEL, 9, 10, 10, "drone8", 0.45f},
      {"drone, saved level 10 shares entry 8", true, 4, GameConstants::DRONES_LEVEL, 10, 10, 10, "drone8", 0.45f},
      {"drone, training: bullet max-3, interval max-2", true, 0, nullptr, 0, 10, 10, "drone7", 0.45f},
      {"drone, training at max 4", true, 0, nullptr, 0, 10, 4, "drone1", 0.15f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both levels go back to a known start, so a level saved by the case before cannot leak into
    // this one.
    prefs.SetInt(GameConstants::PLAYER_GUN_LEVEL, 1);
    prefs.SetInt(GameConstants::DRONES_LEVEL, 0);
    if (c.key) prefs.SetInt(c.key, c.saved);
    gc->mapLevel = c.mission;
    Heli h = Ready(c.drone, c.maxGun, c.maxDrones);
    GunHandler* gun = c.drone ? static_cast<GunHandler*>(h.drone1) : h.pc;
    h.pc->PointerDown();
    scene.Tick();
    ASSERT_EQ(gun->bulletList.size(), 1u);
    EXPECT_EQ(gun->bulletList[0]->name, c.bullet);
    // The first bullet is still in flight, so the second shot has to clone, and the tick at which
    // the pool reaches two is the tick of that shot.
    EXPECT_EQ(TicksUntilPoolSize(gun->bulletList, 2, 120), Ticks(c.interval));
    EXPECT_EQ(gun->bulletList[1]->name, c.bullet);

    // A second helicopter removes itself while the first exists, so the old one must be gone
    // before the next case builds its own. The tick at the end carries out the destruction, and
    // clearing firing makes the next guns wait for their own first touch.
    for (GameObject* o : {h.obj, h.drone1->gameObject, h.drone2->gameObject}) scene.Destroy(o);
    for (GameObject* b : h.pc->bulletList) scene.Destroy(b);
    for (GameObject* b : h.drone1->bulletList) scene.Destroy(b);
    for (GameObject* b : h.drone2->bulletList) scene.Destroy(b);
    gc->firing = false;
    scene.Tick();
  }
}

TEST_F(GunHandlerTest, LevelsOutsideTheTablesKeepTheGunSilent) {
  struct Case {
    std::string name;
    bool drone;
    int mission;
    int gunLvl, dronesLvl;
    int maxDrones;
  };
  // Each case falls off one end of a table: gun level 0 would need entry -1, and training with a
  // drone maximum of 2 would need bullet 2 - 3 = -1. Ready switches the drones on in all of them,
  // so a drone at level 0 is active and still has nothing to fire.
  const Case cases[] = {
      {"training drones flown later at drones level 0", true, 3, 1, 0, 10},
      {"hand-edited drones level", true, 3, 1, 11, 10},
      {"hand-edited gun level above the table", false, 3, 42, 1, 10},
      {"gun level 0", false, 3, 0, 1, 10},
      {"training drones with a maximum of 2", true, 0, 1, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prefs.SetInt(GameConstants::PLAYER_GUN_LEVEL, c.gunLvl);
    prefs.SetInt(GameConstants::DRONES_LEVEL, c.dronesLvl);
    gc->mapLevel = c.mission;
    Heli h = Ready(true, 10, c.maxDrones);
    GunHandler* gun = c.drone ? static_cast<GunHandler*>(h.drone1) : h.pc;
    h.pc->PointerDown();
    // More than three seconds, time for several of the one-second retries that the next test
    // relies on.
    scene.RunTicks(200);
    EXPECT_TRUE(gun->bulletList.empty());
    EXPECT_TRUE(gun->activateGun);
    // Unlike after game over, the routine is still alive, which is what lets the gun start later
    // if its level changes.
    EXPECT_EQ(gun->RunningRoutines(), 1) << "its routine keeps waiting";
    for (GameObject* o : {h.obj, h.drone1->gameObject, h.drone2->gameObject}) scene.Destroy(o);
    for (GunHandler* g :
         {static_cast<GunHandler*>(h.pc), static_cast<GunHandler*>(h.drone1), static_cast<GunHandler*>(h.drone2)})
      for (GameObject* b : g->bulletList) scene.Destroy(b);
    gc->firing = false;
    scene.Tick();
  }
}

TEST_F(GunHandlerTest, ASilentGunStartsFiringOnceItsLevelHasAnEntry) {
  prefs.SetInt(GameConstants::DRONES_LEVEL, 0);
  Heli h = Ready(true);
  h.pc->PointerDown();
  scene.RunTicks(30);
  ASSERT_TRUE(h.drone1->bulletList.empty());
  prefs.SetInt(GameConstants::DRONES_LEVEL, 2);
  // 61 ticks are one second plus one tick, enough for the next lookup wherever in its wait the
  // level was changed. Level 2 then gives entry 1.
  EXPECT_GT(TicksUntilPoolSize(h.drone1->bulletList, 1, 61), 0) << "it looks the level up again a second later";
  EXPECT_EQ(h.drone1->bulletList[0]->name, "drone1");
}

TEST_F(GunHandlerTest, AFreeBulletIsReusedWhateverLevelItWasClonedAt) {
  prefs.SetInt(GameConstants::PLAYER_GUN_LEVEL, 3);
  Heli h = Ready(false);
  h.pc->PointerDown();
  scene.Tick();
  ASSERT_EQ(h.pc->bulletList.size(), 1u);
  GameObject* first = h.pc->bulletList[0];
  first->SetActive(false);
  // The level changes in the middle of a wait. That wait keeps its 9 ticks, and the shot ending it
  // takes the free level-3 bullet; the new level shows in the 15 ticks that follow and in the next
  // clone.
  prefs.SetInt(GameConstants::PLAYER_GUN_LEVEL, 5);
  scene.RunTicks(Ticks(0.15f));  // the level-3 interval that was waited
  EXPECT_EQ(h.pc->bulletList.size(), 1u) << "reused, not cloned";
  EXPECT_TRUE(first->activeSelf());
  EXPECT_EQ(TicksUntilPoolSize(h.pc->bulletList, 2, 60), Ticks(0.25f)) << "now the level-5 interval";
  EXPECT_EQ(h.pc->bulletList[1]->name, "gun4") << "clones follow the current level";
}

TEST_F(GunHandlerTest, ADroneGlidesAfterItsAnchorWithTheSpring) {
  prefs.SetInt(GameConstants::DRONES_LEVEL, 0);
  Heli h = Ready(true);
  h.pc->PointerDown();
  // This has to come after PointerDown, because the first touch frees the body and gravity would
  // then carry the anchor away.
  h.body->constraints = RigidbodyConstraints2D::FreezePosition;  // keep the anchor still
  DronesManager* d = h.drone1;
  d->gameObject->transform.SetPosition({-5, -5, 0});
  // Clears the speed gathered in earlier ticks, so that only the ticks counted below shape the
  // glide.
  d->currentVelocity = {};
  Vector3 expected = {-5, -5, 0};
  Vector3 velocity;
  for (int i = 0; i < 20; ++i) {
    scene.Tick();
    const Vector3 anchor = d->targetPosition->transform.position();
    // The same spring is run beside the drone with its own velocity, one step per tick. Comparing
    // at each tick catches a wrong step size or smooth time that the final resting place would
    // hide.
    expected = SmoothDamp(expected, anchor, velocity, d->smoothTime, DT);
    ASSERT_NEAR(d->gameObject->transform.position().x, expected.x, 1e-4) << "tick " << i;
    ASSERT_NEAR(d->gameObject->transform.position().y, expected.y, 1e-4) << "tick " << i;
  }
  EXPECT_NEAR(d->currentVelocity.x, velocity.x, 1e-3);
  // Four more seconds let the spring settle, so the looser tolerance now checks arrival and no
  // longer the path.
  scene.RunTicks(240);
  const Vector3 anchor = d->targetPosition->transform.position();
  EXPECT_NEAR(d->gameObject->transform.position().x, anchor.x, 0.05f) << "a silent drone still follows";
  EXPECT_NEAR(d->gameObject->transform.position().y, anchor.y, 0.05f);
}

}  // namespace
