// Projectiles: placement, aiming with the spread, flight, facing, and retirement at the edges.
#include <algorithm>
#include <cmath>
#include <string>

#include "enemies/EnemyFixture.h"

using namespace eng;

namespace {

// These tests build shots on the spot and judge them by their heading, the distance they cover and
// the tick in which they switch off. A shot takes its aim while it is being activated, so the
// helicopter has to be in place before Shot is called, and switching a shot off and on makes it
// aim afresh. Flight and retirement need scene ticks of 1/60 s: a speed of 6 means 0.1 units per
// tick.
class BulletMoveScriptTest : public EnemyFixture {
 protected:
  // A projectile built at `at` (it runs creation and activation there).
  BulletMoveScript* Shot(const std::string& tag, Vector3 at, float speed, float width = 0.2f) {
    const Template* t = MakeProjectile("shot", tag, speed, width);
    return scene.Clone(*t, at)->GetComponent<BulletMoveScript>();
  }
  Vector3 HeliPos() const { return heli.obj->transform.position(); }
  // Ticks until the projectile retires; the ticks run, or -1 past the limit.
  int TicksToRetire(BulletMoveScript* b, int limit) {
    // The state is read after the tick, so a shot that retires in the very first one gives 1, not
    // 0.
    for (int i = 1; i <= limit; ++i) {
      scene.Tick();
      if (!b->gameObject->activeSelf()) return i;
    }
    return -1;
  }
};

TEST_F(BulletMoveScriptTest, EnemyShotsAimAtTheHelicopterWithinTheirSpread) {
  struct Case {
    const char* tag;
    float spread;
  };
  for (Case c : {Case{"EBullet", 0.5f}, Case{"ERocket", 5.0f}}) {
    SCOPED_TRACE(c.tag);
    scene.random.Seed(2024);
    // Follows the scene's generator draw for draw: same seed, one Range call per activation. Any
    // further draw from the scene's stream inside the loop would put the two out of step.
    Random mirror(2024);
    const Vector3 from{6, 1, 0};
    BulletMoveScript* b = Shot(c.tag, from, 0);
    float widest = 0;
    for (int i = 0; i < 400; ++i) {
      // The first pass uses the aim taken when the shot was built; later passes reactivate it for
      // a new draw.
      if (i > 0) {
        b->gameObject->SetActive(false);
        b->gameObject->SetActive(true);
      }
      const float s = mirror.Range(-c.spread, c.spread);
      const Vector3 h = HeliPos();
      // The spread shifts the height aimed at, not the angle. With the helicopter at (-7.67, 0)
      // and s = 0.5, d is (-13.67, -0.5), and the crossing below comes to 1 - 0.5 - 0 = 0.5, which
      // is s again.
      const Vector3 d = Vector3{h.x, h.y + s, 0} - from;
      const Vector3 expected = d / d.Magnitude();
      ASSERT_NEAR(b->playerDirect.x, expected.x, 1e-6) << i;
      ASSERT_NEAR(b->playerDirect.y, expected.y, 1e-6) << i;
      ASSERT_NEAR(b->playerDirect.Magnitude(), 1, 1e-5);
      // The height at which the line of flight crosses the helicopter's x.
      const float crossing = from.y + b->playerDirect.y / b->playerDirect.x * (h.x - from.x) - h.y;
      ASSERT_LE(std::fabs(crossing), c.spread + 1e-3f);
      widest = std::max(widest, std::fabs(crossing));
    }
    // The upper bound alone would also hold for shots with no spread at all.
    EXPECT_GT(widest, c.spread * 0.95f) << "the whole spread is used";
    scene.Destroy(b->gameObject);
  }
}

TEST_F(BulletMoveScriptTest, AnEnemyShotKeepsItsHeadingAndFacingForItsWholeFlight) {
  BulletMoveScript* b = Shot("EBullet", {6, 3, 0}, 4);
  const Vector3 dir = b->playerDirect;
  // Moved after the launch, so a shot that kept tracking would turn. The freeze stops physics from
  // moving the helicopter during the ten ticks.
  heli.obj->transform.SetPosition({-8, -5, 0});
  heli.body->constraints = RigidbodyConstraints2D::FreezePosition;
  scene.RunTicks(10);
  EXPECT_EQ(b->playerDirect, dir) << "it does not follow the helicopter";
  const Vector3 p = b->gameObject->transform.position();
  // Ten ticks at speed 4 cover 4 * 10 / 60, about 0.67 units, along the unit vector dir.
  EXPECT_NEAR(p.x, 6 + dir.x * 4 * DT * 10, 1e-4);
  EXPECT_NEAR(p.y, 3 + dir.y * 4 * DT * 10, 1e-4);
  // The factor is 180 / pi, as the rotation is in degrees.
  EXPECT_NEAR(b->gameObject->transform.rotation(), std::atan2(dir.y, dir.x) * 57.29578f, 1e-3);
}

TEST_F(BulletMoveScriptTest, PlayerShotsFlyStraightRightAndStartAtTheirFirePointEachTime) {
  scene.BeginBuild();
  GameObject* muzzle = scene.CreateObject("muzzle");
  scene.EndBuild();
  muzzle->transform.SetPosition({-6, 2, 0});
  BulletMoveScript* b = Shot("PBullet", {-6, 2, 0}, 12);
  // After this call an activation places the shot at the muzzle's current position, which the
  // second half of the test relies on.
  b->SetStartPosition(muzzle);
  scene.RunTicks(5);
  // A player shot leaves its aim at zero and moves along x by its speed alone: 12 * 5 / 60 is 1
  // unit, from -6 to -5.
  EXPECT_EQ(b->playerDirect, (Vector3{}));
  EXPECT_NEAR(b->gameObject->transform.position().x, -6 + 12 * DT * 5, 1e-4);
  EXPECT_FLOAT_EQ(b->gameObject->transform.position().y, 2);

  b->gameObject->SetActive(false);
  muzzle->transform.SetPosition({-7, -3, 0});
  b->gameObject->SetActive(true);
  EXPECT_EQ(b->gameObject->transform.position(), (Vector3{-7, -3, 0})) << "where the helicopter is now";
}

TEST_F(BulletMoveScriptTest, ShotsRetireJustPastTheirScreenEdge) {
  // Half-width 0.5: a player shot retires at right + 0.5, an enemy shot at left - 0.5.
  BulletMoveScript* mine = Shot("PBullet", {Right() + 0.5f - 0.15f, 0, 0}, 6, 1);
  // The shot starts 0.15 short of its limit and moves 0.1 per tick: 0.05 short after this tick,
  // 0.05 past after the next.
  scene.Tick();
  EXPECT_FLOAT_EQ(mine->endPos, Right() + 0.5f);
  EXPECT_TRUE(mine->gameObject->activeSelf());
  scene.Tick();
  EXPECT_FALSE(mine->gameObject->activeSelf());

  // The target has to lie beyond the left edge before the shot is built. From its usual place, 3
  // units inside, it would draw the shot to the right.
  heli.obj->transform.SetPosition({Left() - 5, 0, 0});
  heli.body->constraints = RigidbodyConstraints2D::FreezePosition;
  BulletMoveScript* theirs = Shot("EBullet", {Left() - 0.5f + 0.15f, 0, 0}, 6, 1);
  scene.Tick();
  EXPECT_FLOAT_EQ(theirs->endPos, Left() - 0.5f);
  ASSERT_LT(theirs->playerDirect.x, 0);
  // A shot still flying after ten ticks gives -1, which the lower bound below rejects.
  const int ticks = TicksToRetire(theirs, 10);
  EXPECT_GE(ticks, 1);
  EXPECT_LE(theirs->gameObject->transform.position().x, Left() - 0.5f);
}

TEST_F(BulletMoveScriptTest, EnemyShotsThatNeverReachTheLeftEdgeRetireOnceOutOfSight) {
  heli.body->constraints = RigidbodyConstraints2D::FreezePosition;
  const Vector3 h = HeliPos();
  struct Case {
    std::string name;
    Vector3 from;
    int axis;     // 0: x, 1: y
    float limit;  // retired once past this
    bool above;   // past means above the limit
  };
  const float screen = 12;  // two half-heights
  const Case cases[] = {
      {"fired to the right", {Left() + 0.5f, h.y, 0}, 0, Right() + 0.1f, true},
      {"fired straight up", {h.x, -6.5f, 0}, 1, 6 + screen, true},
      {"fired straight down", {h.x, 8, 0}, 1, -6 - screen, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BulletMoveScript* b = Shot("EBullet", c.from, 40);
    int ticks = 0;
    while (b->gameObject->activeSelf() && ticks < 2000) {
      const Vector3 before = b->gameObject->transform.position();
      const float v = c.axis == 0 ? before.x : before.y;
      // At speed 40 a step is 0.67 units, so a shot that retires in the first tick past its limit
      // never gets a whole unit beyond it.
      ASSERT_TRUE(c.above ? v < c.limit + 1 : v > c.limit - 1) << "still flying far past its limit";
      scene.Tick();
      ++ticks;
    }
    // The loop also ends at its tick cap, so the retirement itself has to be checked.
    ASSERT_FALSE(b->gameObject->activeSelf()) << "it came back to its pool";
    const Vector3 p = b->gameObject->transform.position();
    const float v = c.axis == 0 ? p.x : p.y;
    if (c.above) {
      EXPECT_GE(v, c.limit - 0.1f);
    } else {
      EXPECT_LE(v, c.limit + 0.1f);
    }
  }
}

TEST_F(BulletMoveScriptTest, ShotsOffTheScreenButFlyingInAreKept) {
  // A vehicle fires before it has scrolled into view; and a shot passing a little above the
  // top of the screen is still in play.
  heli.body->constraints = RigidbodyConstraints2D::FreezePosition;
  BulletMoveScript* incoming = Shot("EBullet", {Right() + 2, -4, 0}, 5);
  BulletMoveScript* high = Shot("ERocket", {Right() - 1, 11, 0}, 5);
  // Half a second at speed 5 is 2.5 units of flight, too little to bring the high shot down from
  // 11 to the top edge at 6.
  scene.RunTicks(30);
  EXPECT_TRUE(incoming->gameObject->activeSelf());
  EXPECT_LT(incoming->gameObject->transform.position().x, Right() + 2);
  EXPECT_TRUE(high->gameObject->activeSelf());
  EXPECT_GT(high->gameObject->transform.position().y, 6);
}

TEST_F(BulletMoveScriptTest, TheRetirementPointIsTakenOnceAtTheFirstRun) {
  BulletMoveScript* theirs = Shot("EBullet", {0, 0, 0}, 0, 1);
  BulletMoveScript* mine = Shot("PBullet", {0, 0, 0}, 0, 1);
  scene.Tick();
  const float enemyEnd = theirs->endPos;
  const float playerEnd = mine->endPos;
  EXPECT_FLOAT_EQ(enemyEnd, Left() - 0.5f);
  EXPECT_FLOAT_EQ(playerEnd, Right() + 0.5f);
  // Edges measured again now would lie 5 units further right, giving -6.17 instead of -11.17 for
  // the enemy shot.
  scene.camera.position = {5, 0};
  for (BulletMoveScript* b : {theirs, mine}) {
    b->gameObject->SetActive(false);
    b->gameObject->SetActive(true);
  }
  scene.Tick();
  EXPECT_FLOAT_EQ(theirs->endPos, enemyEnd);
  EXPECT_FLOAT_EQ(mine->endPos, playerEnd);
}

TEST_F(BulletMoveScriptTest, WithoutAHelicopterEnemyShotsFlyLeft) {
  // The aim is taken during activation, so the helicopter must be unregistered before the shot is
  // built.
  PlayerController::Assign(scene, nullptr);
  BulletMoveScript* b = Shot("EBullet", {3, 0, 0}, 1);
  EXPECT_EQ(b->playerDirect, (Vector3{-1, 0, 0}));
  PlayerController::Assign(scene, heli.pc);
}

}  // namespace
