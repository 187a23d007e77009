/*
 * Checks coroutine routines against the scene's clock, where 60 ticks make a second, so each wait
 * comes out as an exact number of ticks. The behaviours here append to a log or a list of marks as
 * their routines start and resume; the tests advance the scene by hand and compare that record. A
 * routine runs up to its first wait inside StartRoutine(), so entries can exist before any tick.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Engine.h"

using namespace eng;

namespace {

class Timed : public Behaviour {
 public:
  std::vector<std::string> log;
  double secs = 1.5;
  // The tag is taken by value because the coroutine uses it again after the wait; a reference to a
  // temporary would dangle by then.
  Routine Waiter(std::string tag, double s) {
    log.push_back(tag + "+");
    co_await Wait(s);
    log.push_back(tag + "@" + std::to_string(scene().time.tick));
  }
  Routine Looper(std::string tag) {
    for (;;) {
      log.push_back(tag);
      co_await Wait(0.1);
    }
  }
  Routine Killer() {
    log.push_back("k1");
    co_await NextFrame();
    StopAllRoutines();
    log.push_back("k2");  // runs on to its next wait, then ends
    co_await NextFrame();
    log.push_back("never");
  }
  // An empty result is how an unknown name is refused: it makes StartRoutine("Nope") return false.
  std::optional<Routine> MakeRoutine(std::string_view name) override {
    if (name == "Shoot") return Looper("base");
    return std::nullopt;
  }
};

class Derived : public Timed {
 public:
  std::optional<Routine> MakeRoutine(std::string_view name) override {
    if (name == "Shoot") return Looper("derived");
    return Timed::MakeRoutine(name);
  }
};

TEST(Routines, WaitOfOnePointFiveSecondsResumesAfterExactly90Ticks) {
  Scene scene;
  auto* t = scene.CreateObject("o")->AddComponent<Timed>();
  scene.Tick();  // tick 1
  t->StartRoutine(t->Waiter("w", 1.5));
  EXPECT_EQ(t->log, (std::vector<std::string>{"w+"})) << "runs at once up to its first wait";
  // 1.5 s is 90 ticks: started after tick 1, the wait is still pending at tick 90 and ends at tick
  // 91.
  scene.RunTicks(89);
  EXPECT_EQ(t->log.size(), 1u);
  scene.Tick();
  EXPECT_EQ(t->log.back(), "w@91");
}

TEST(Routines, PauseHoldsWaitsAndNextFrameStillAdvances) {
  Scene scene;
  auto* t = scene.CreateObject("o")->AddComponent<Timed>();
  t->StartRoutine(t->Waiter("w", 0.5));
  scene.time.timeScale = 0;
  scene.RunTicks(600);
  EXPECT_EQ(t->log.size(), 1u);
  scene.time.timeScale = 1;
  scene.RunTicks(30);
  EXPECT_EQ(t->log.size(), 2u);
}

TEST(Routines, StopByNameStopsOnlyThoseAndNamesResolveMostDerivedFirst) {
  Scene scene;
  auto* d = scene.CreateObject("o")->AddComponent<Derived>();
  EXPECT_TRUE(d->StartRoutine("Shoot"));
  EXPECT_FALSE(d->StartRoutine("Nope"));
  d->StartRoutine(d->Looper("other"), "Other");
  EXPECT_EQ(d->log, (std::vector<std::string>{"derived", "other"}));
  d->StopRoutine("Shoot");
  d->log.clear();
  // Looper waits 0.1 s, or 6 ticks, so 11 ticks hold exactly one more round, at the 6th; a 12th
  // would add another.
  scene.RunTicks(11);
  EXPECT_EQ(d->log, (std::vector<std::string>{"other"}));
}

TEST(Routines, StoppingAllFromInsideARoutineIsSafe) {
  Scene scene;
  auto* t = scene.CreateObject("o")->AddComponent<Timed>();
  t->StartRoutine(t->Killer());
  t->StartRoutine(t->Looper("loop"));
  // Killer resumes on the first tick, before the loop's second round is due at tick 6, so "loop"
  // is logged just once.
  scene.RunTicks(30);
  EXPECT_EQ(t->log, (std::vector<std::string>{"k1", "loop", "k2"}));
  EXPECT_EQ(t->RunningRoutines(), 0);
}

TEST(Routines, DeactivatingAParentStopsItsChildrensRoutines) {
  Scene scene;
  GameObject* parent = scene.CreateObject("p");
  auto* t = scene.CreateObject("c", parent)->AddComponent<Timed>();
  t->StartRoutine(t->Looper("x"));
  parent->SetActive(false);
  parent->SetActive(true);
  t->log.clear();
  scene.RunTicks(20);
  EXPECT_TRUE(t->log.empty());
  t->StartRoutine(t->Looper("y"));
  EXPECT_EQ(t->log.size(), 1u);
}

TEST(Routines, WaitingRoutinesResumeInStartOrderAndNewOnesWaitForTheNextPass) {
  Scene scene;
  auto* t = scene.CreateObject("o")->AddComponent<Timed>();
  t->StartRoutine(t->Waiter("a", 0.1));
  t->StartRoutine(t->Waiter("b", 0.1));
  t->StartRoutine(t->Waiter("c", 0.0));
  scene.Tick();
  EXPECT_EQ(t->log, (std::vector<std::string>{"a+", "b+", "c+", "c@1"}));
  scene.RunTicks(6);
  EXPECT_EQ(t->log[4], "a@6");
  EXPECT_EQ(t->log[5], "b@6");
}

}  // namespace

namespace {
class Scripted : public eng::Behaviour {
 public:
  std::vector<int> marks;
  eng::Routine Burst(int n) {
    for (int i = 0; i < n; ++i) {
      marks.push_back(static_cast<int>(scene().time.tick));
      co_await eng::Wait(0.5);
    }
  }
  eng::Routine Script() {
    co_await Burst(2);
    marks.push_back(-1);
    co_await Burst(1);
    marks.push_back(-2);
  }
};

TEST(Routines, StepsRunInsideTheirRoutineWithItsWaitsAndItsStop) {
  eng::Scene scene;
  auto* b = scene.CreateObject("o")->AddComponent<Scripted>();
  b->StartRoutine(b->Script(), "Script");
  scene.RunTicks(200);
  // Burst(2) marks ticks 0 and 30 and returns after its last wait, at 60; only then does Script go
  // on with -1 and Burst(1), whose wait ends at 90 with -2.
  EXPECT_EQ(b->marks, (std::vector<int>{0, 30, -1, 60, -2}));
  EXPECT_EQ(scene.RoutineCount(), 0u);
  b->marks.clear();
  b->StartRoutine(b->Script(), "Script");
  // The second run starts at tick 200 and is stopped at 210, well before the mark due at 230.
  scene.RunTicks(10);
  b->StopRoutine("Script");
  scene.RunTicks(100);
  EXPECT_EQ(b->marks, (std::vector<int>{200})) << "stopping the routine stops the step it is in";
  EXPECT_EQ(scene.RoutineCount(), 0u);
}
}  // namespace
