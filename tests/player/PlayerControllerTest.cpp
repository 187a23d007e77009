// The helicopter: dressing from the saved upgrade levels, one-touch flight, contacts by tag
// and the death sequence.
#include <string>
#include <vector>

#include "enemies/EnemySoldier.h"
#include "game/GameConstants.h"
#include "player/PlayerFixture.h"

using namespace eng;

namespace {

// Shared start for the helicopter tests, which mostly call the controller's methods directly and
// tick the scene where time matters.
class PlayerControllerTest : public PlayerFixture {
 protected:
  // Stops right before the first touch: the helicopter is placed and dressed from the saved
  // levels, but its body is still frozen and the mission has not begun. Levels a test wants at the
  // first run must be saved before this call.
  Heli FlyReady() {
    Heli h = BuildHeli();
    scene.Tick();  // first run: start position and set-up
    return h;
  }
};

// ---- hit points and dressing

TEST_F(PlayerControllerTest, HitPointsComeFromArmorLevelAndFillTheBar) {
  struct Case {
    int armor;
    int hp;
  };
  // The expected values follow 50 + 15 * level: 65 at level 1, 110 at level 4 and 200 at level 10.
  for (Case c : {Case{1, 65}, Case{4, 110}, Case{10, 200}}) {
    SCOPED_TRACE("armor " + std::to_string(c.armor));
    prefs.SetInt(GameConstants::ARMOR_LEVEL, c.armor);
    // Shrunk beforehand, so a full bar afterwards can only come from the set-up.
    ui->hpBar->transform.localScale = {0.25f, 1, 1};
    Heli h = FlyReady();
    EXPECT_EQ(h.pc->HP, c.hp);
    EXPECT_EQ(h.pc->originalHP, c.hp);
    EXPECT_FLOAT_EQ(ui->hpBar->transform.localScale.x, 1.0f) << "the bar starts full";
    EXPECT_FLOAT_EQ(h.obj->transform.position().x, scene.LeftEdge() + EXTRA_DISTANCE);
    EXPECT_FLOAT_EQ(h.obj->transform.position().y, 0);
    // The helicopter must be gone before the next case, since a second one removes itself while
    // the first exists. The tick completes the destruction.
    scene.Destroy(h.obj);
    scene.Destroy(h.drone1->gameObject);
    scene.Destroy(h.drone2->gameObject);
    scene.Tick();
  }
}

TEST_F(PlayerControllerTest, NoSavedProgressMeansArmorOneAndTheBaseGun) {
  Heli h = FlyReady();
  EXPECT_EQ(h.pc->HP, 65);
  for (GameObject* part : {h.pc->helicopter1, h.pc->helicopter2, h.pc->helicopter3, h.pc->upgradedMainGun,
                           h.pc->normalSideGun, h.pc->upgradedSideGun})
    EXPECT_FALSE(part->activeSelf()) << part->name;
  EXPECT_FALSE(h.drone1->gameObject->activeSelf());
  EXPECT_FALSE(h.drone2->gameObject->activeSelf());
}

TEST_F(PlayerControllerTest, AirframeFollowsArmorLevelAcrossMissions) {
  // Each set-up only switches what its range names, so the frames are flown one after the
  // other as a player upgrading through the levels would.
  struct Step {
    int armor;
    bool h1, h2, h3;
  };
  Heli h = FlyReady();
  // The steps sample both sides of each change: no frame at 2, the first at 4 and 6, the second at
  // 8, the third from 10. Level 12 lies above the highest hit-point case and must still show the
  // third frame.
  const Step steps[] = {{2, false, false, false}, {4, true, false, false},  {6, true, false, false},
                        {8, false, true, false},  {10, false, false, true}, {12, false, false, true}};
  for (const Step& s : steps) {
    SCOPED_TRACE("armor " + std::to_string(s.armor));
    prefs.SetInt(GameConstants::ARMOR_LEVEL, s.armor);
    // Calling SetUp on the same helicopter keeps the parts as the step before left them, so a
    // frame that fails to switch off the previous one is caught.
    h.pc->SetUp();
    EXPECT_EQ(h.pc->helicopter1->activeSelf(), s.h1);
    EXPECT_EQ(h.pc->helicopter2->activeSelf(), s.h2);
    EXPECT_EQ(h.pc->helicopter3->activeSelf(), s.h3);
  }
}

TEST_F(PlayerControllerTest, GunPartsAndDronesFollowTheirLevels) {
  struct Case {
    int gun;
    bool mainGun, normalSide, upgradedSide;
  };
  // The levels sit at the edges of the ranges: the normal side gun shows from 2 to 6, the upgraded
  // one replaces it at 7, and the upgraded main gun joins at 8.
  const Case cases[] = {{1, false, false, false}, {2, false, true, false}, {6, false, true, false},
                        {7, false, false, true},  {8, true, false, true},  {10, true, false, true}};
  Heli h = FlyReady();
  for (const Case& c : cases) {
    SCOPED_TRACE("gun " + std::to_string(c.gun));
    prefs.SetInt(GameConstants::PLAYER_GUN_LEVEL, c.gun);
    h.pc->SetUpHelicopter();
    EXPECT_EQ(h.pc->upgradedMainGun->activeSelf(), c.mainGun);
    EXPECT_EQ(h.pc->normalSideGun->activeSelf(), c.normalSide);
    EXPECT_EQ(h.pc->upgradedSideGun->activeSelf(), c.upgradedSide);
  }

  struct DroneCase {
    int level;
    bool first, second;
  };
  for (DroneCase c : {DroneCase{0, false, false}, DroneCase{3, true, false}, DroneCase{10, true, true}}) {
    SCOPED_TRACE("drones " + std::to_string(c.level));
    // Both drones start each case switched off, so one left on by the case before cannot pass for
    // one switched on now.
    h.pc->SetDronesActive(false);
    prefs.SetInt(GameConstants::DRONES_LEVEL, c.level);
    h.pc->SetUpHelicopter();
    EXPECT_EQ(h.drone1->gameObject->activeSelf(), c.first);
    EXPECT_EQ(h.drone2->gameObject->activeSelf(), c.second);
  }
  EXPECT_TRUE(h.pc->hull->activeSelf());
}

TEST_F(PlayerControllerTest, SetUpClearsTheRunAndEmptiesTheHelicoptersOwnPool) {
  prefs.SetInt(GameConstants::DRONES_LEVEL, 10);
  Heli h = FlyReady();
  h.pc->PointerDown();
  scene.RunTicks(30);
  ASSERT_FALSE(h.pc->bulletList.empty());
  ASSERT_TRUE(h.drone1->activateGun);
  // Copies, because SetUp empties the helicopter's list and its bullets could not be looked up
  // afterwards.
  std::vector<GameObject*> fired = h.pc->bulletList;
  std::vector<GameObject*> droneBullets = h.drone1->bulletList;
  // Spoils the state by hand, so the checks below prove a reset and not values that were right all
  // along.
  h.pc->HP = 3;
  h.pc->dead = true;

  h.pc->SetUp();
  EXPECT_TRUE(h.pc->bulletList.empty());
  EXPECT_FALSE(h.pc->activateGun);
  EXPECT_FALSE(h.pc->isTouching);
  EXPECT_FALSE(h.pc->dead);
  EXPECT_EQ(h.pc->HP, 65);
  EXPECT_FALSE(h.drone1->activateGun);
  EXPECT_FALSE(h.drone2->activateGun);
  // No tick has run since SetUp, so the bullets are marked for destruction but can still be asked
  // about it.
  for (GameObject* b : fired) EXPECT_TRUE(b->pendingDestroy());
  EXPECT_EQ(h.drone1->bulletList, droneBullets) << "a drone keeps its bullets";
  for (GameObject* b : droneBullets) EXPECT_FALSE(b->pendingDestroy());
  EXPECT_FALSE(gc->firing) << "the controller's reset runs last";
}

// The first helicopter keeps its place as the scene's controller. Tests that build several in a
// row therefore destroy the old one and tick before building the next.
TEST_F(PlayerControllerTest, ASecondHelicopterRemovesItself) {
  Heli first = BuildHeli();
  Heli second = BuildHeli();
  EXPECT_EQ(PlayerController::Of(scene), first.pc);
  EXPECT_TRUE(second.obj->pendingDestroy());
}

// ---- flight

TEST_F(PlayerControllerTest, HoldClimbsAtOnceAndReleaseFallsUnderGravity) {
  Heli h = FlyReady();
  EXPECT_EQ(h.body->constraints, RigidbodyConstraints2D::FreezePosition);
  h.pc->PointerDown();
  EXPECT_EQ(h.body->constraints, RigidbodyConstraints2D::None) << "the first touch frees the body";
  h.pc->PointerUp();
  scene.RunTicks(60);
  // Gravity takes off 9.81 units per second in these 60 ticks, far more than the climb speed of 2
  // could make up for.
  ASSERT_LT(h.body->velocity.y, -5) << "falling fast";

  h.pc->PointerDown();
  scene.Tick();
  // Exactly 2 with no gravity taken off, so within a tick the controller writes the climb speed
  // after the physics step.
  EXPECT_EQ(h.body->velocity, (Vector2{0, 2})) << "pressing replaces the fall with the climb";
  const float y = h.obj->transform.position().y;
  scene.Tick();
  // The next physics step takes gravity off before it moves the body: the speed used is 2 - 9.81 /
  // 60, about 1.84, and the rise is about 0.031 units.
  EXPECT_NEAR(h.obj->transform.position().y, y + (2 - 9.81f * DT) * DT, 1e-5);

  h.pc->PointerUp();
  scene.Tick();
  // With the press gone nothing writes the speed back to 2, so the loss of one step now stays in
  // the velocity.
  EXPECT_NEAR(h.body->velocity.y, 2 - 9.81f * DT, 1e-5) << "released, it coasts and gravity takes over";
}

// With damping, the flight answers at once both ways: a release stops the climb within
// an eighth of a second, a press stops the sink as quickly, each settles on its steady speed (the
// sink: gravity over damping), and an even tap rhythm holds a height.
TEST_F(PlayerControllerTest, DampedFlightAnswersWithinAFractionOfASecondAndTapsHoldAHeight) {
  Heli h = FlyReady();
  h.pc->flyForce = 4;
  h.pc->damping = 8;
  // The pull becomes 4 * 8 = 32 units per second squared, and divided by the damping of 8 that is
  // a steady sink of 4, equal to the climb speed. Equal speeds are what make the even taps below
  // balance.
  h.body->gravityScale = 4 * 8 / 9.81f;  // sinks at 4
  auto y = [&] { return h.obj->transform.position().y; };
  // Measured from the distance moved, not from the body's velocity. Each call ticks the scene
  // once, so it also counts towards the elapsed time.
  auto speed = [&] {  // over the next tick
    const float from = y();
    scene.Tick();
    return (y() - from) / DT;
  };
  h.pc->PointerDown();
  scene.RunTicks(60);
  EXPECT_NEAR(speed(), 4, 0.05f) << "the climb settles";
  h.pc->PointerUp();
  const float released = y();
  // Six ticks and the one that speed() runs make seven, about 0.117 s.
  scene.RunTicks(6);
  EXPECT_LT(speed(), 0) << "sinking within 0.12 s of the release";
  EXPECT_LT(y() - released, 0.3f);
  scene.RunTicks(60);
  EXPECT_NEAR(speed(), -4, 0.05f) << "the sink settles";
  h.pc->PointerDown();
  scene.RunTicks(6);
  EXPECT_GT(speed(), 0) << "climbing within 0.12 s of the press";

  // Taps of 0.15 s with pauses of 0.15 s.
  auto taps = [&](int periods) {
    // Nine ticks down and nine up make one period of 0.3 s.
    for (int i = 0; i < periods; ++i) {
      h.pc->PointerDown();
      scene.RunTicks(9);
      h.pc->PointerUp();
      scene.RunTicks(9);
    }
  };
  // A few periods to let the earlier climb fade into the rhythm. Both heights are then taken at
  // the end of a whole period, so the bobbing within a period does not count as drift.
  taps(5);
  const float before = y();
  taps(20);  // 6 s
  EXPECT_NEAR(y(), before, 0.3f);
}

TEST_F(PlayerControllerTest, OnlyTheFirstTouchStartsTheMissionAndTheTheme) {
  Heli h = FlyReady();
  audio.Clear();
  h.pc->PointerDown();
  EXPECT_TRUE(gc->firing);
  EXPECT_TRUE(h.pc->isTouching);
  EXPECT_EQ(Plays("gameplayTheme"), 1);
  h.pc->PointerUp();
  EXPECT_FALSE(h.pc->isTouching);

  // Frozen again by hand as a probe: a second touch that ran the first-touch steps would free the
  // body and show up below.
  h.body->constraints = RigidbodyConstraints2D::FreezePosition;
  h.pc->PointerDown();
  EXPECT_TRUE(h.pc->isTouching);
  EXPECT_EQ(Plays("gameplayTheme"), 1) << "a later touch does not replay the theme";
  EXPECT_EQ(h.body->constraints, RigidbodyConstraints2D::FreezePosition) << "nor touch the body";
}

// The music setting silences the theme and nothing else: the mission still starts.
TEST_F(PlayerControllerTest, MusicOffKeepsTheThemeSilent) {
  prefs.SetInt(GameConstants::MUSIC, 0);
  Heli h = FlyReady();
  h.pc->PointerDown();
  EXPECT_TRUE(gc->firing);
  EXPECT_EQ(Plays("gameplayTheme"), 0);
}

// ---- contacts

TEST_F(PlayerControllerTest, ContactsByTagWithWinAndGameOverEachWay) {
  struct Case {
    std::string tag;
    bool win, over;
    bool otherOff;
    int hpLoss;
    int kills;
    std::string sound;  // empty: none
  };
  // Rams cost a hit point and count as a kill in a running mission, count without cost after a
  // win, and do nothing once the game is over, even if it was also won. Bullets and rockets
  // disappear with their sound in each state but hurt only while neither flag is set. The last
  // three tags are ignored.
  const Case cases[] = {
      {"Coin", false, false, true, 0, 0, "getCoin"},
      {"Coin", false, true, true, 0, 0, "getCoin"},
      {"Enemy", false, false, true, 1, 1, "enemySmallExplode"},
      {"ECar", false, false, true, 1, 1, "enemySmallExplode"},
      {"Belvedere", false, false, true, 1, 1, "explodeTower"},
      {"Enemy", true, false, true, 0, 1, "enemySmallExplode"},  // after a victory a ram costs nothing
      {"Enemy", false, true, false, 0, 0, ""},
      {"Belvedere", true, true, false, 0, 0, ""},
      {"EBullet", false, false, true, 1, 0, "takeDamage"},
      {"EBullet", true, false, true, 0, 0, "takeDamage"},
      {"EBullet", false, true, true, 0, 0, "takeDamage"},
      {"Parachutist", false, false, true, 0, 0, "rescue"},
      {"Parachutist", true, true, true, 0, 0, "rescue"},
      {"ERocket", false, false, true, 1, 0, "takeDamage"},
      {"ERocket", true, false, true, 0, 0, "takeDamage"},
      {"ERocket", false, true, true, 0, 0, "takeDamage"},
      {"PBullet", false, false, false, 0, 0, ""},
      {"Obstacle", false, false, false, 0, 0, ""},
      {"Bonus", false, false, false, 0, 0, ""},
  };
  Heli h = FlyReady();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag + (c.win ? " win" : "") + (c.over ? " over" : ""));
    // SetUp brings the hit points back to 65 and resets the game controller too, so the case's
    // flags and counters are written after it. The rescue notice is switched off by hand so that
    // it cannot carry over from an earlier case.
    h.pc->SetUp();
    h.pc->notifyRescued->SetActive(false);
    gc->won = c.win;
    gc->gameOver = c.over;
    gc->enemiesKilled = 0;
    gc->enemyScore = 0;
    audio.Clear();

    scene.BeginBuild();
    Collider2D& other = Touching(c.tag, {4, 2, 0});
    // Each object gets a unit with a bonus of 7, even a coin or a bullet, so a score of 0 shows
    // that the tag decides and not the component.
    auto* unit = other.gameObject->AddComponent<EnemySoldier>();
    unit->bonus = 7;
    scene.EndBuild();

    // Called directly instead of through a physics step, so each case is exactly one contact.
    h.pc->OnTriggerEnter2D(other);
    EXPECT_EQ(!other.gameObject->activeSelf(), c.otherOff);
    EXPECT_EQ(h.pc->HP, 65 - c.hpLoss);
    EXPECT_EQ(gc->enemiesKilled, c.kills);
    EXPECT_EQ(gc->enemyScore, 7 * c.kills) << "the rammed unit's bonus";
    EXPECT_EQ(h.pc->notifyRescued->activeSelf(), c.tag == "Parachutist");
    int heard = 0;
    // Counts plays of any name and skips stops, so an extra sound beside the expected one is
    // noticed as well.
    for (const auto& e : audio.events) heard += e.play ? 1 : 0;
    if (c.sound.empty()) {
      EXPECT_EQ(heard, 0);
    } else {
      EXPECT_EQ(Plays(c.sound), 1);
      EXPECT_EQ(heard, 1) << "one sound per contact";
    }
    if (c.hpLoss) {
      EXPECT_FLOAT_EQ(ui->hpBar->transform.localScale.x, 64.0f / 65.0f);
    }
    scene.Destroy(other.gameObject);
    scene.Tick();
  }
}

TEST_F(PlayerControllerTest, ContactsFeedTheRunCounters) {
  Heli h = FlyReady();
  scene.BeginBuild();
  Collider2D& coin = Touching("Coin", {2, 1, 0});
  Collider2D& man = Touching("Parachutist");
  // Given no EnemySoldier, unlike the units in the table above. The kill must still leave its
  // explosion, with no bonus to add.
  Collider2D& soldier = Touching("Enemy", {5, -1, 0});
  scene.EndBuild();
  h.pc->OnTriggerEnter2D(coin);
  h.pc->OnTriggerEnter2D(man);
  h.pc->OnTriggerEnter2D(soldier);
  // One coin is worth 5 and one rescue scores 10.
  EXPECT_FLOAT_EQ(gc->coins, 5);
  EXPECT_EQ(gc->parachutistAmount, 1);
  EXPECT_EQ(gc->rescueScore, 10);
  ASSERT_EQ(gc->effectCoinList.size(), 1u);
  EXPECT_EQ(gc->effectCoinList[0]->transform.position(), (Vector3{2, 1, 0}));
  ASSERT_EQ(gc->explosionList.size(), 1u);
  EXPECT_EQ(gc->explosionList[0]->transform.position(), (Vector3{5, -1, 0}));
  EXPECT_EQ(gc->enemyScore, 0) << "a unit without its behaviour adds no bonus";
}

// Once the run's coins are banked, a coin the helicopter meets is left where it is: the
// display, the results and the saved total keep agreeing. The next mission collects again.
TEST_F(PlayerControllerTest, CoinsMetAfterTheHandOffAreLeftWhereTheyAre) {
  Heli h = FlyReady();
  prefs.SetFloat(GameConstants::COIN, 300);
  scene.BeginBuild();
  Collider2D& before = Touching("Coin", {1, 0, 0});
  Collider2D& after = Touching("Coin", {2, 0, 0});
  Collider2D& nextRun = Touching("Coin", {3, 0, 0});
  scene.EndBuild();
  h.pc->OnTriggerEnter2D(before);
  gc->gameOver = true;
  // This banks the coins: 300 saved and 5 from the run make 305. The gameOver flag alone would not
  // stop collecting, as the coin case with game over in the contact table shows, so the hand-off
  // is what matters here.
  ui->GameOver();
  audio.Clear();
  h.pc->OnTriggerEnter2D(after);
  EXPECT_TRUE(after.gameObject->activeSelf());
  EXPECT_FLOAT_EQ(gc->coins, 5);
  EXPECT_EQ(ui->coinText->text, "5");
  EXPECT_FLOAT_EQ(prefs.GetFloat(GameConstants::COIN, 0), 305);
  EXPECT_EQ(Plays("getCoin"), 0);
  EXPECT_EQ(gc->effectCoinList.size(), 1u) << "no sparkle for a coin not taken";

  // A new run collects again and counts from zero, hence 5 and not 10.
  h.pc->SetUp();
  h.pc->OnTriggerEnter2D(nextRun);
  EXPECT_FALSE(nextRun.gameObject->activeSelf());
  EXPECT_FLOAT_EQ(gc->coins, 5);
}

// ---- death

TEST_F(PlayerControllerTest, TheLastHitPlaysTheDeathSequenceAndEndsTheMissionAfterOneAndAHalfSeconds) {
  prefs.SetInt(GameConstants::DRONES_LEVEL, 10);
  Heli h = FlyReady();
  h.pc->PointerDown();
  scene.RunTicks(10);
  ASSERT_TRUE(h.drone1->gameObject->activeSelf());
  // Two hits are left, so the first bullet shows that damage alone does not start the sequence and
  // the second one does.
  h.pc->HP = 2;
  audio.Clear();

  scene.BeginBuild();
  Collider2D& first = Touching("EBullet");
  Collider2D& second = Touching("EBullet");
  scene.EndBuild();
  h.pc->OnTriggerEnter2D(first);
  EXPECT_EQ(h.pc->HP, 1);
  EXPECT_FALSE(h.pc->dead);

  h.pc->OnTriggerEnter2D(second);
  EXPECT_EQ(h.pc->HP, 0);
  EXPECT_FLOAT_EQ(ui->hpBar->transform.localScale.x, 0);
  EXPECT_TRUE(h.pc->dead);
  EXPECT_FALSE(h.pc->hull->activeSelf());
  EXPECT_FALSE(h.drone1->gameObject->activeSelf());
  EXPECT_FALSE(h.drone2->gameObject->activeSelf());
  EXPECT_EQ(h.body->constraints, RigidbodyConstraints2D::FreezePosition);
  EXPECT_EQ(Plays("playerExplode"), 1);
  EXPECT_EQ(Plays("missionFailed"), 1);
  EXPECT_EQ(audio.Stops("gameplayTheme"), 1);
  ASSERT_EQ(gc->explosionList.size(), 1u);
  EXPECT_EQ(gc->explosionList[0]->transform.position(), h.obj->transform.position());

  const size_t shots = h.pc->bulletList.size();
  // Frees the whole pool, so a gun still running would switch a bullet back on even though its
  // list did not grow.
  for (GameObject* b : h.pc->bulletList) b->SetActive(false);
  // The end is due 90 ticks after the death, which is 1.5 s. After 89 nothing may have happened
  // yet, and the single tick further down must bring it.
  scene.RunTicks(89);
  EXPECT_FALSE(gc->gameOver);
  EXPECT_FALSE(ui->ToOver);
  EXPECT_EQ(h.pc->bulletList.size(), shots) << "the gun stopped with the death";
  for (GameObject* b : h.pc->bulletList) EXPECT_FALSE(b->activeSelf());
  scene.Tick();
  EXPECT_TRUE(gc->gameOver);
  EXPECT_TRUE(ui->ToOver) << "the display hands over to the results";
  EXPECT_TRUE(ui->fadeScreen->activeSelf());
}

// Death by ramming takes another way in than a bullet: the kill is counted and the helicopter dies
// in the same contact, with the same 90 ticks until the mission ends.
TEST_F(PlayerControllerTest, RammingAtTheLastHitPointAlsoKills) {
  Heli h = FlyReady();
  h.pc->HP = 1;
  scene.BeginBuild();
  Collider2D& car = Touching("ECar");
  scene.EndBuild();
  h.pc->OnTriggerEnter2D(car);
  EXPECT_TRUE(h.pc->dead);
  EXPECT_EQ(gc->enemiesKilled, 1);
  scene.RunTicks(90);
  EXPECT_TRUE(gc->gameOver);
}

}  // namespace
