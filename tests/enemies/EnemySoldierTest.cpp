// Soldiers, vehicles and towers: where they come in, their single burst, the wait before a
// soldier leaves, scrolling and retirement, and the end of a mission.
#include <algorithm>
#include <string>

#include "enemies/EnemyFixture.h"
#include "game/GameConstants.h"

using namespace eng;

namespace {

// Arrive() steps the scene until the soldier's glide has ended, so a test can count shots and
// waits from the arrival tick. ActiveBullets() sees what the holder's child count can't: a bullet
// taken again from the pool adds no child.
class EnemySoldierTest : public EnemyFixture {
 protected:
  // Ticks until the soldier has arrived; the ticks run, or -1.
  int Arrive(EnemySoldier* s, int limit = 600) {
    // Counting starts at 1, so any arrival gives a positive result and ASSERT_GT(Arrive(s), 0)
    // fails only on the timeout. The default limit of 600 ticks is 10 s.
    for (int i = 1; i <= limit; ++i) {
      scene.Tick();
      if (!s->firstStage) return i;
    }
    return -1;
  }
  int ActiveBullets() const {
    int n = 0;
    for (GameObject* b : eAmmo->children()) n += b->activeSelf() ? 1 : 0;
    return n;
  }
};

TEST_F(EnemySoldierTest, ASoldierComesInFromBeyondTheRightEdgeWithinTheDefaultRanges) {
  EnemySoldier* s = MakeUnit("Enemy");
  EXPECT_FLOAT_EQ(s->startPos, Right() + 1);
  EXPECT_FLOAT_EQ(s->endPos, Left() - 1);
  // The switch-off draws the height first, then the stopping point.
  scene.random.Seed(99);
  // Seeded like the scene's generator, it predicts each draw. This holds only while a switch-off
  // makes exactly two draws, height first, and nothing else draws in between; one extra draw would
  // shift every later pair.
  Random mirror(99);
  float lowY = 100, highY = -100, lowX = 100, highX = -100;
  for (int i = 0; i < 300; ++i) {
    s->gameObject->SetActive(true);
    s->gameObject->SetActive(false);
    const Vector3 p = s->gameObject->transform.position();
    const float y = mirror.Range(-4.0f, 3.0f);
    const float x = mirror.Range(8.0f, 9.7f);
    ASSERT_FLOAT_EQ(p.x, s->startPos);
    ASSERT_FLOAT_EQ(p.y, y);
    ASSERT_EQ(s->firstTargetPos, (Vector3{x, y, 0}));
    ASSERT_TRUE(s->firstStage);
    ASSERT_FALSE(s->secondStage);
    ASSERT_FALSE(s->activeSecondStage);
    lowY = std::min(lowY, p.y);
    highY = std::max(highY, p.y);
    lowX = std::min(lowX, s->firstTargetPos.x);
    highX = std::max(highX, s->firstTargetPos.x);
  }
  EXPECT_GE(lowY, -4.0f);
  EXPECT_LE(highY, 3.0f);
  // The fixed seed makes this repeatable. Of 300 heights spread over 7 units, about 8 or 9 should
  // fall in the lowest 0.2, so a narrower range would show here.
  EXPECT_LT(lowY, -3.8f);
  EXPECT_GT(highY, 2.8f);
  EXPECT_GE(lowX, 8.0f);
  EXPECT_LE(highX, 9.7f);
  EXPECT_LT(lowX, 8.1f);
  EXPECT_GT(highX, 9.6f);
}

TEST_F(EnemySoldierTest, ASoldierFiresOneBurstWithOneSound) {
  struct Case {
    int limit;
    const char* sound;
    const char* other;
  };
  // The limit alone picks the sound: a burst of 3 plays the spread sound once for the whole burst,
  // a single bullet the other one.
  for (Case c : {Case{3, "enemyShootSpread", "enemyShootSinger"}, Case{1, "enemyShootSinger", "enemyShootSpread"}}) {
    SCOPED_TRACE("bulletLimit " + std::to_string(c.limit));
    EnemySoldier* s = MakeUnit("Enemy", {}, c.limit, 0.1f);
    s->waitTimeBeforeMove = 5;  // stays put while we count
    s->gameObject->SetActive(true);
    // Cleared after the switch-on, so the counts below hold only what is played from the glide
    // onwards.
    audio.Clear();
    const size_t before = eAmmo->children().size();
    ASSERT_GT(Arrive(s), 0);
    EXPECT_EQ(eAmmo->children().size(), before + 1) << "the first shot in the arrival frame";
    for (int shot = 2; shot <= c.limit; ++shot) {
      // At 60 ticks a second 0.1 s is 6 ticks: five pass without a shot and the sixth brings it. A
      // limit of 3 therefore fires on the arrival tick and 6 and 12 ticks after it.
      scene.RunTicks(5);
      EXPECT_EQ(eAmmo->children().size(), before + static_cast<size_t>(shot - 1));
      scene.Tick();
      EXPECT_EQ(eAmmo->children().size(), before + static_cast<size_t>(shot)) << "0.1 s apart";
    }
    // Another 4 s. Even after the 12 ticks of the longer burst this ends before the 5 s wait does,
    // so the soldier is still in place and a second burst would be counted.
    scene.RunTicks(240);
    EXPECT_EQ(eAmmo->children().size(), before + static_cast<size_t>(c.limit)) << "never again this appearance";
    EXPECT_EQ(Plays(c.sound), 1);
    EXPECT_EQ(Plays(c.other), 0);
    // A spent bullet left under the holder could be reused in the next case, and then a shot would
    // not raise the child count.
    for (GameObject* b : eAmmo->children()) scene.Destroy(b);
    scene.Destroy(s->gameObject);
    scene.Tick();
  }
}

// A mission that fires harder adds its extra shots to every unit's volley.
TEST_F(EnemySoldierTest, AVolleyHasTheMissionsExtraShots) {
  for (int mission : {1, 5}) {
    SCOPED_TRACE("mission " + std::to_string(mission));
    gc->mapLevel = mission;
    EnemySoldier* s = MakeUnit("Enemy", {}, 2, 0.1f);
    s->waitTimeBeforeMove = 5;
    s->gameObject->SetActive(true);
    const size_t before = eAmmo->children().size();
    ASSERT_GT(Arrive(s), 0);
    // 4 s leaves room for 40 more shots at 6 ticks each, yet ends before the 5 s wait, so the
    // whole volley is fired from one spot.
    scene.RunTicks(240);
    EXPECT_EQ(eAmmo->children().size(),
              before + 2 + static_cast<size_t>(MISSIONS[static_cast<size_t>(mission)].extraShots));
    for (GameObject* b : eAmmo->children()) scene.Destroy(b);
    scene.Destroy(s->gameObject);
    scene.Tick();
  }
  EXPECT_EQ(MISSIONS[1].extraShots, 0) << "the first mission's units fire their kind's volley";
}

TEST_F(EnemySoldierTest, ASoldierLeavesItsWaitAfterArrivingWhileItsBurstGoesOn) {
  EnemySoldier* s = MakeUnit("Enemy", {}, 8, 0.1f);  // a burst of 0.7 s outlasts the 0.5 s wait
  s->gameObject->SetActive(true);
  ASSERT_GT(Arrive(s), 0);
  const Vector3 arrived = s->gameObject->transform.position();
  EXPECT_LT(arrived.x - s->firstTargetPos.x, 0.1f);
  // Compared exactly, not nearly: a waiting soldier must not move at all. The wait is 30 ticks,
  // and the tick that ends it only sets secondStage; the first step left comes one tick later.
  for (int i = 1; i <= 30; ++i) {
    scene.Tick();
    ASSERT_EQ(s->gameObject->transform.position().x, arrived.x) << "waiting, tick " << i;
  }
  EXPECT_TRUE(s->secondStage) << "0.5 s after arriving";
  const size_t shotsSoFar = eAmmo->children().size();
  // By now shots can have come at ticks 0, 6, 12, 18, 24 and 30, six of the eight. The last is due
  // at tick 42, when the soldier is already on its way.
  EXPECT_LT(shotsSoFar, 8u);
  scene.Tick();
  EXPECT_NEAR(s->gameObject->transform.position().x, arrived.x - 15 * DT, 1e-4) << "leaving at speed";
  EXPECT_FLOAT_EQ(s->gameObject->transform.position().y, arrived.y);
  scene.RunTicks(30);
  EXPECT_EQ(eAmmo->children().size(), 8u) << "the burst finished on the way out";

  int ticks = 0;
  // The tick limit turns a soldier that never retires into a failed check below instead of an
  // endless loop.
  while (s->gameObject->activeSelf() && ticks < 600) {
    scene.Tick();
    ++ticks;
  }
  EXPECT_FALSE(s->gameObject->activeSelf()) << "retired past the left edge";
  EXPECT_FLOAT_EQ(s->gameObject->transform.position().x, s->startPos) << "and ready to come in again";
  EXPECT_TRUE(s->firstStage);
}

TEST_F(EnemySoldierTest, GroundUnitsFireAtOnceEvenOffScreen) {
  // Only the height given here is kept; the car's x is replaced by the start beyond the right
  // edge.
  EnemySoldier* car = MakeUnit("ECar", {0, -4, 0}, 2, 0.1f);
  EXPECT_FLOAT_EQ(car->gameObject->transform.position().x, Right() + 1);
  EXPECT_FLOAT_EQ(car->gameObject->transform.position().y, -4);
  car->gameObject->SetActive(true);
  audio.Clear();
  // There is no glide to wait for: one tick both scrolls the car by 15 / 60 = 0.25 units and
  // fires. It then stands at Right() + 0.75, still out of view.
  scene.Tick();
  EXPECT_TRUE(car->activeSecondStage);
  ASSERT_EQ(eAmmo->children().size(), 1u);
  EXPECT_EQ(Plays("enemyShootSpread"), 1);
  EXPECT_GT(eAmmo->children()[0]->transform.position().x, Right()) << "fired before it scrolled into view";
  EXPECT_NEAR(car->gameObject->transform.position().x, Right() + 1 - 15 * DT, 1e-4);
}

TEST_F(EnemySoldierTest, AtGameOverTowersStopWhileVehiclesDriveOnAndNobodyFires) {
  // Twenty shots 0.1 s apart last 1.9 s, so both bursts are still running when the game ends three
  // ticks in. Without the stop, the 60 ticks below would bring about ten more shots from each.
  EnemySoldier* tower = MakeUnit("Belvedere", {5, -3, 0}, 20, 0.1f);
  EnemySoldier* car = MakeUnit("ECar", {0, -4, 0}, 20, 0.1f);
  tower->speed = car->speed = 3;
  car->gameObject->SetActive(true);
  scene.RunTicks(3);
  const size_t shots = eAmmo->children().size();
  ASSERT_EQ(shots, 2u);
  EXPECT_NEAR(tower->gameObject->transform.position().x, 5 - 3 * 3 * DT, 1e-4);

  gc->gameOver = true;
  // Freed bullets would be the first to be reused, and that leaves the child count unchanged. This
  // is why the test checks the active bullets as well as the count.
  for (GameObject* b : eAmmo->children()) b->SetActive(false);
  const float towerX = tower->gameObject->transform.position().x;
  const float carX = car->gameObject->transform.position().x;
  scene.RunTicks(60);
  EXPECT_FLOAT_EQ(tower->gameObject->transform.position().x, towerX);
  EXPECT_NEAR(car->gameObject->transform.position().x, carX - 3, 1e-3);
  EXPECT_EQ(eAmmo->children().size(), shots);
  EXPECT_EQ(ActiveBullets(), 0);
}

TEST_F(EnemySoldierTest, AGroundUnitRetiresPastTheLeftEdgeAndATowerGoesBackToItsPlace) {
  EnemySoldier* tower = MakeUnit("Belvedere", {5, -3, 0});
  EXPECT_FLOAT_EQ(tower->startPos, 5);
  EXPECT_FLOAT_EQ(tower->endPos, Left() - 1);
  // To pass x = 0 from 5 in 24 ticks (0.4 s) the tower must scroll faster than 12.5 units a
  // second. It has to be well away from its place, or the return below would prove nothing.
  scene.RunTicks(24);
  ASSERT_LT(tower->gameObject->transform.position().x, 0);
  audio.Clear();
  // One hit of 100 uses up the tower's whole 100 HP. The handler is called directly, so no
  // collision has to be set up.
  tower->OnTriggerEnter2D(PlayerShot(100));
  EXPECT_FALSE(tower->gameObject->activeSelf());
  EXPECT_EQ(Plays("explodeTower"), 1);
  EXPECT_EQ(Plays("enemySmallExplode"), 0);
  EXPECT_EQ(tower->gameObject->transform.position(), (Vector3{5, -3, 0}));

  tower->gameObject->SetActive(true);
  EXPECT_EQ(tower->HP, 100);
  int ticks = 0;
  while (tower->gameObject->activeSelf() && ticks < 600) {
    scene.Tick();
    ++ticks;
  }
  EXPECT_FALSE(tower->gameObject->activeSelf());
  EXPECT_EQ(tower->gameObject->transform.position(), (Vector3{5, -3, 0})) << "retired and put back";
  EXPECT_FALSE(tower->activeSecondStage);
}

// Guards against the pool list growing with each appearance: if the five held bullets were added
// again every time, twenty appearances would leave over a hundred entries for a handful of
// objects.
TEST_F(EnemySoldierTest, AUnitsPoolStaysTheHoldersSizeOverManyAppearances) {
  scene.BeginBuild();
  for (int i = 0; i < 5; ++i) scene.Clone(*bullet, {-3, 3, 0})->SetParent(eAmmo, true);
  scene.EndBuild();
  for (GameObject* o : eAmmo->children()) o->SetActive(false);
  EnemySoldier* car = MakeUnit("ECar", {0, 0, 0}, 1, 0.1f);
  // Standing still, the car can't scroll out and retire in the middle of the test.
  car->speed = 0;
  for (int appearance = 0; appearance < 20; ++appearance) {
    car->gameObject->SetActive(true);
    scene.RunTicks(2);
    car->gameObject->SetActive(false);
    for (GameObject* o : eAmmo->children()) o->SetActive(false);
  }
  EXPECT_EQ(car->bulletList.size(), eAmmo->children().size());
}

TEST_F(EnemySoldierTest, ABurstTakesEveryHeldBulletLastInHierarchyOrderFirst) {
  // Under the holder: a, a plain group holding c, then b; all free. The pool is b, c, group, a,
  // searched from its end: a first, then c (the group is never free), then b.
  scene.BeginBuild();
  GameObject* a = scene.Clone(*bullet, {-3, 3, 0});
  GameObject* group = scene.CreateObject("group");
  GameObject* c = scene.Clone(*bullet, {-3, 3, 0});
  GameObject* b = scene.Clone(*bullet, {-3, 3, 0});
  scene.EndBuild();
  // The order of these calls sets the order under the holder, and with it the order in which the
  // burst takes the bullets.
  a->SetParent(eAmmo, true);
  group->SetParent(eAmmo, true);
  c->SetParent(group, true);
  b->SetParent(eAmmo, true);
  for (GameObject* o : {a, b, c}) o->SetActive(false);

  // Four shots for three free bullets, so the last one has to be cloned.
  EnemySoldier* car = MakeUnit("ECar", {0, 0, 0}, 4, 0.1f);
  car->speed = 0;
  car->gameObject->SetActive(true);
  scene.Tick();
  EXPECT_TRUE(a->activeSelf());
  EXPECT_FALSE(c->activeSelf());
  EXPECT_EQ(car->bulletList.size(), 4u);
  const Vector3 muzzle = car->firePoint->transform.position();
  EXPECT_EQ(a->transform.position(), muzzle);
  scene.RunTicks(6);
  EXPECT_TRUE(c->activeSelf());
  EXPECT_FALSE(b->activeSelf());
  scene.RunTicks(6);
  EXPECT_TRUE(b->activeSelf());
  // Only direct children count here: a, group and b. The bullet c sits inside the group, so the
  // clone brings the number to 4, not 5.
  EXPECT_EQ(eAmmo->children().size(), 3u) << "nothing cloned yet";
  scene.RunTicks(6);
  EXPECT_EQ(eAmmo->children().size(), 4u) << "all busy: the fourth is cloned";
  EXPECT_EQ(eAmmo->children().back()->parent(), eAmmo);
}

}  // namespace
