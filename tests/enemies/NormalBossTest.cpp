// The rocket boss: where it comes in and stops, its animation, its bullet bursts and its
// rocket salvos.
#include <algorithm>
#include <cmath>
#include <string>

#include "enemies/EnemyFixture.h"

using namespace eng;

namespace {

class NormalBossTest : public EnemyFixture {};

TEST_F(NormalBossTest, ItStopsJustInsideTheRightEdgeAndGoesBackBeyondIt) {
  NormalBoss* boss = MakeRocketBoss({11, 2, 0});
  scene.Tick();
  EXPECT_FLOAT_EQ(boss->startPos, Right() + 1.5f);
  EXPECT_FLOAT_EQ(boss->endPos, Right() - 1.5f);
  EXPECT_EQ(boss->firstTargetPos, (Vector3{Right() - 1.5f, 2, 0}));
  EXPECT_EQ(boss->originalHP, 100);

  boss->gameObject->SetActive(false);
  EXPECT_EQ(boss->gameObject->transform.position(), (Vector3{Right() + 1.5f, 2, 0}));
  boss->HP = 40;
  boss->gameObject->SetActive(true);
  EXPECT_TRUE(boss->firstStage);
  EXPECT_EQ(boss->HP, 100);
  EXPECT_EQ(boss->firstTargetPos, (Vector3{boss->endPos, 2, 0}));
  int ticks = 0;
  while (boss->firstStage && ticks < 600) {
    scene.Tick();
    ++ticks;
  }
  EXPECT_GT(ticks, 1);
  EXPECT_LT(boss->gameObject->transform.position().x - boss->endPos, 0.1f);
}

// Once in place a boss's carrier sweeps over most of the flight area's height, its body kept
// inside it, and it comes back to its height when put away; in the training it hovers.
TEST_F(NormalBossTest, InPlaceItSweepsOverTheFlightAreaAndComesHomeWhenPutAway) {
  gc->flightFloor = -3;
  gc->flightTop = 5.8f;
  for (int mission : {0, 1, 6}) {
    SCOPED_TRACE("mission " + std::to_string(mission));
    gc->mapLevel = mission;
    NormalBoss* boss = MakeRocketBoss({11, 0, 0});
    GameObject* carrier = boss->gameObject->parent();
    carrier->transform.SetPosition({0, 1, 0});
    int ticks = 0;
    while (boss->firstStage && ticks < 600) {
      scene.Tick();
      ++ticks;
    }
    ASSERT_FALSE(boss->firstStage);
    float low = 1, high = 1;
    float fastest = 0, last = carrier->transform.position().y;
    for (int t = 0; t < 60 * 40; ++t) {
      scene.Tick();
      const float y = carrier->transform.position().y;
      low = std::min(low, y);
      high = std::max(high, y);
      fastest = std::max(fastest, std::fabs(y - last) * 60);
      last = y;
    }
    if (MISSIONS[static_cast<size_t>(mission)].bossPace <= 0) {
      EXPECT_FLOAT_EQ(low, 1);
      EXPECT_FLOAT_EQ(high, 1);
    } else {
      // The body (half a unit, plus 0.3 of hover) stays above the road and below the band.
      EXPECT_GE(low - 0.8f, gc->flightFloor - 0.6f - 1e-3f);
      EXPECT_LE(high + 0.8f, gc->flightTop + 1e-3f);
      EXPECT_GT(high - low, 0.6f * (gc->flightTop - gc->flightFloor)) << "over most of the height";
      EXPECT_LT(fastest, 4.2f) << "never faster than a helicopter climbs";
    }
    carrier->SetActive(false);
    EXPECT_FLOAT_EQ(carrier->transform.position().y, 1) << "home again";
    scene.Destroy(carrier);
    for (GameObject* b : eAmmo->children()) scene.Destroy(b);
    for (GameObject* r : eAmmo2->children()) scene.Destroy(r);
    scene.Tick();
  }
}

TEST_F(NormalBossTest, TheAnimationStartsOnceAtEachArrival) {
  NormalBoss* boss = MakeRocketBoss({14, 0, 0});
  ASSERT_NE(boss->anim, nullptr) << "found on the carrier";
  int ticks = 0;
  while (boss->firstStage && ticks < 600) {
    scene.Tick();
    ++ticks;
    if (boss->firstStage) {
      ASSERT_FALSE(boss->anim->isPlaying());
    }
  }
  EXPECT_TRUE(boss->anim->isPlaying()) << "in the frame the glide ends";
  EXPECT_TRUE(boss->activeSecondStage);
  scene.RunTicks(30);
  EXPECT_NEAR(boss->anim->time(), 0.5f, 0.05f) << "not restarted every frame";

  boss->gameObject->SetActive(false);
  EXPECT_FALSE(boss->activeSecondStage);
  boss->anim->Stop();
  boss->gameObject->SetActive(true);
  ticks = 0;
  while (boss->firstStage && ticks < 600) {
    scene.Tick();
    ++ticks;
  }
  EXPECT_TRUE(boss->anim->isPlaying()) << "and again at the next appearance";
}

TEST_F(NormalBossTest, RocketSalvosAreSpacedByTheirRateAndPausedByTheBulletRatePlusOneAndAHalf) {
  // rocketLimit 3, 0.1 s apart, then fireRate 0.1 + 1.5 s. Rockets of speed 0 stay where they
  // were fired, so every rocket is a clone and the holder counts them.
  gc->mapLevel = 0;  // the training's bosses hover and keep the plain cadence
  NormalBoss* boss = MakeRocketBoss({5, 1, 0}, 3);
  boss->rocketFireRate = 0.1f;
  boss->fireRate = 0.1f;
  struct Mark {
    int tick;
    size_t rockets;
  };
  const Mark marks[] = {{1, 1}, {6, 1}, {7, 2}, {13, 3}, {108, 3}, {109, 4}, {115, 5}, {121, 6}, {216, 6}, {217, 7}};
  int tick = 0;
  for (Mark m : marks) {
    while (tick < m.tick) {
      scene.Tick();
      ++tick;
    }
    EXPECT_EQ(eAmmo2->children().size(), m.rockets) << "tick " << m.tick;
  }
  EXPECT_EQ(Plays("enemyShootRocket"), 7) << "every rocket, the first of the empty pool too";
  const Vector3 at = boss->gameObject->transform.position();
  for (GameObject* r : eAmmo2->children()) EXPECT_EQ(r->transform.position(), at) << "rockets leave the boss";
  for (int i = 0; i < 3; ++i) {
    int here = 0;
    for (GameObject* b : eAmmo->children())
      here += (b->transform.position() - fp[i]->transform.position()).Magnitude() < 1e-4f ? 1 : 0;
    EXPECT_GT(here, 0) << "bullets leave fire point " << i;
  }
}

// Rocket salvos keep their own cadence where a mission asks for one (rockets fly wide and hit a
// moving helicopter as often as a parked one), and follow the boss fire elsewhere; the bullet
// bursts keep the boss fire either way.
TEST_F(NormalBossTest, RocketSalvosComeAtTheirMissionsRocketCadence) {
  auto firedIn20s = [&](int mission) {
    gc->mapLevel = mission;
    NormalBoss* boss = MakeRocketBoss({5, 1, 0}, 2);
    boss->rocketFireRate = 0.1f;
    boss->fireRate = 0.1f;
    scene.RunTicks(1200);
    const float rockets = static_cast<float>(eAmmo2->children().size());
    const float bullets = static_cast<float>(eAmmo->children().size());
    scene.Destroy(boss->gameObject->parent());
    for (GameObject* r : eAmmo2->children()) scene.Destroy(r);
    for (GameObject* b : eAmmo->children()) scene.Destroy(b);
    scene.Tick();
    return std::pair{rockets, bullets};
  };
  const auto plain = firedIn20s(0);
  ASSERT_GT(plain.first, 0);
  ASSERT_GT(plain.second, 0);
  const struct {
    int mission;
    float rocketCadence;
  } cases[] = {{5, MISSIONS[5].rocketFire}, {6, MISSIONS[6].bossFire}};
  ASSERT_GT(MISSIONS[5].rocketFire, 0) << "the table gives mission 5 a rocket cadence of its own";
  ASSERT_EQ(MISSIONS[6].rocketFire, 0) << "and mission 6 none";
  for (const auto& c : cases) {
    SCOPED_TRACE("mission " + std::to_string(c.mission));
    const auto fired = firedIn20s(c.mission);
    // Waits end on whole frames, so the ratios come out a little under the cadences.
    EXPECT_NEAR(fired.first / plain.first, c.rocketCadence, 0.12f * c.rocketCadence);
    const float bossFire = MISSIONS[static_cast<size_t>(c.mission)].bossFire;
    EXPECT_NEAR(fired.second / plain.second, bossFire, 0.12f * bossFire);
  }
}

TEST_F(NormalBossTest, ASalvoReusesFreeRocketsAndEndsAtGameOver) {
  gc->mapLevel = 0;  // the training's bosses hover: the boss stays where the test puts it
  NormalBoss* boss = MakeRocketBoss({5, 1, 0}, 2);
  scene.Tick();
  ASSERT_EQ(eAmmo2->children().size(), 1u);
  GameObject* first = eAmmo2->children()[0];
  first->SetActive(false);
  boss->gameObject->transform.SetPosition({6, -1, 0});
  scene.RunTicks(6);
  EXPECT_EQ(eAmmo2->children().size(), 1u);
  EXPECT_TRUE(first->activeSelf());
  EXPECT_EQ(first->transform.position(), (Vector3{6, -1, 0})) << "put at the boss where it is now";
  gc->gameOver = true;
  first->SetActive(false);
  scene.RunTicks(200);
  EXPECT_FALSE(first->activeSelf());
  EXPECT_EQ(eAmmo2->children().size(), 1u);
  EXPECT_EQ(boss->RunningRoutines(), 0);
}

}  // namespace
