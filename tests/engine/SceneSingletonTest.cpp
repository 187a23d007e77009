// Behaviours a scene holds one of, and what else a scene keeps to itself: every scene finds its
// own, so two scenes in one process never reach into each other.
#include <gtest/gtest.h>

#include <memory>

#include "engine/Engine.h"

using namespace eng;

namespace {

int g_starts = 0;  // of hubs that went on as the one of their scene

class Hub : public SceneSingleton<Hub> {
 public:
  void Start() override {
    if (IsTheOne()) ++g_starts;
  }
};
// Another kind: its own key, even though it derives from the first.
class Relay : public SceneSingleton<Relay> {};
class LoudHub : public Hub {};

Hub* AddHub(Scene& s) {
  s.BeginBuild();
  Hub* h = s.CreateObject("Hub")->AddComponent<Hub>();
  s.EndBuild();
  return h;
}

TEST(SceneSingleton, EachSceneFindsItsOwnAndASecondInTheSameSceneRemovesItself) {
  Scene a, b;
  EXPECT_EQ(Hub::Of(a), nullptr) << "none until one wakes";
  Hub* first = AddHub(a);
  Hub* other = AddHub(b);
  Relay* relay = a.CreateObject("Relay")->AddComponent<Relay>();
  EXPECT_EQ(Hub::Of(a), first);
  EXPECT_EQ(Hub::Of(b), other) << "the second scene's is its own, not a copy of the first's";
  EXPECT_EQ(Relay::Of(a), relay);
  EXPECT_EQ(Relay::Of(b), nullptr);

  // A copy in the same scene, even of a derived class, keeps quiet and goes at the end of the
  // tick; the first stays.
  g_starts = 0;
  a.BeginBuild();
  GameObject* copy = a.CreateObject("Hub2");
  copy->AddComponent<LoudHub>();
  a.EndBuild();
  EXPECT_TRUE(copy->pendingDestroy());
  a.Tick();
  EXPECT_EQ(Hub::Of(a), first);
  EXPECT_EQ(g_starts, 1) << "the first started, the copy kept quiet";
  EXPECT_EQ(a.Find("Hub2"), nullptr);
}

TEST(SceneSingleton, TheOneGoneLeavesTheSceneWithoutOneAndTheOtherSceneUntouched) {
  auto a = std::make_unique<Scene>();
  Scene b;
  Hub* ha = AddHub(*a);
  Hub* hb = AddHub(b);
  a->Destroy(ha->gameObject);
  a->Tick();
  EXPECT_EQ(Hub::Of(*a), nullptr);
  Hub* next = AddHub(*a);
  EXPECT_EQ(Hub::Of(*a), next) << "a new one may take the place";
  a.reset();
  EXPECT_EQ(Hub::Of(b), hb);
  g_starts = 0;
  b.Tick();
  EXPECT_EQ(g_starts, 1) << "the other scene's goes on";

  // One kept on a switched-off object never wakes: it is assigned by hand.
  b.BeginBuild();
  GameObject* idle = b.CreateObject("Idle");
  idle->SetActive(false);
  Relay* relay = idle->AddComponent<Relay>();
  b.EndBuild();
  EXPECT_EQ(Relay::Of(b), nullptr);
  Relay::Assign(b, relay);
  EXPECT_EQ(Relay::Of(b), relay);
  Relay::Assign(b, nullptr);
  EXPECT_EQ(Relay::Of(b), nullptr);
  Relay::Assign(b, relay);
  b.Destroy(idle);
  b.Tick();
  EXPECT_EQ(Relay::Of(b), nullptr) << "one that never woke is forgotten as well when it goes";
}

TEST(SceneStore, AScenesMemoryOnlyStoreIsItsOwn) {
  Scene a, b;
  a.PrefsOrMemory().SetInt("coins", 5);
  EXPECT_EQ(a.PrefsOrMemory().GetInt("coins", 0), 5);
  EXPECT_EQ(b.PrefsOrMemory().GetInt("coins", 0), 0) << "another scene remembers nothing of it";
  Preferences given;
  b.prefs = &given;
  b.PrefsOrMemory().SetInt("coins", 7);
  EXPECT_EQ(given.GetInt("coins", 0), 7) << "a store given to the scene is the one used";
}

}  // namespace
