// The engine rules that every game behaviour relies on.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/Engine.h"

using namespace eng;

namespace {

// One shared sequence for all probes, so a test can check the order of calls between objects as
// well as within one. It outlives a test, so SetUp empties it, and tests clear it again before the
// step they measure.
std::vector<std::string> g_log;

// The counter and the log are written together; the id is read at the moment of the call, so a
// call made before the id is set is logged under the default "p".
class Probe : public Behaviour {
 public:
  std::string id = "p";
  int updates = 0;
  void Awake() override { g_log.push_back(id + ".Awake"); }
  void OnEnable() override { g_log.push_back(id + ".OnEnable"); }
  void Start() override { g_log.push_back(id + ".Start"); }
  void Update() override {
    ++updates;
    g_log.push_back(id + ".Update");
  }
  void OnDisable() override { g_log.push_back(id + ".OnDisable"); }
};

// The active flag is set before the probe is added: outside a build a probe on an active object
// wakes inside AddComponent. The id comes after that, so such a probe logs its first two calls as
// "p.Awake" and "p.OnEnable", and callers either check the count only or clear the log first.
GameObject* Make(Scene& s, const std::string& id, GameObject* parent = nullptr, bool active = true) {
  GameObject* o = s.CreateObject(id, parent);
  o->SetActive(active);
  o->AddComponent<Probe>()->id = id;
  return o;
}

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override { g_log.clear(); }
  Scene scene;
};

// An object that is inactive when the build ends gets nothing at all, not even Awake; both calls
// come inside its first SetActive(true). Start waits for the next tick, where b.Start runs before
// a.Update although a was created first.
TEST_F(EngineTest, CreationIsDeferredForInactiveObjectsAndPrecedesFirstActivation) {
  scene.BeginBuild();
  Make(scene, "a");
  GameObject* b = Make(scene, "b", nullptr, false);
  EXPECT_TRUE(g_log.empty()) << "no lifecycle call while building";
  scene.EndBuild();
  EXPECT_EQ(g_log, (std::vector<std::string>{"a.Awake", "a.OnEnable"}));
  g_log.clear();
  scene.Tick();
  EXPECT_EQ(g_log, (std::vector<std::string>{"a.Start", "a.Update"}));
  g_log.clear();
  b->SetActive(true);
  EXPECT_EQ(g_log, (std::vector<std::string>{"b.Awake", "b.OnEnable"}));
  g_log.clear();
  scene.Tick();
  EXPECT_EQ(g_log, (std::vector<std::string>{"b.Start", "a.Update", "b.Update"}));
}

// The expected lists follow the tree depth first, so g comes right after its parent c1 and before
// c2. "off" gets no OnDisable because it was never enabled; its Awake is still owed and comes only
// when both it and root are active.
TEST_F(EngineTest, ActivationNotifiesTheSubtreeInPreOrderAndUnchangedValueDoesNothing) {
  scene.BeginBuild();
  GameObject* root = Make(scene, "root");
  GameObject* c1 = Make(scene, "c1", root);
  Make(scene, "g", c1);
  Make(scene, "c2", root);
  GameObject* off = Make(scene, "off", root, false);
  scene.EndBuild();
  g_log.clear();
  root->SetActive(true);
  EXPECT_TRUE(g_log.empty());
  root->SetActive(false);
  EXPECT_EQ(g_log, (std::vector<std::string>{"root.OnDisable", "c1.OnDisable", "g.OnDisable", "c2.OnDisable"}));
  EXPECT_FALSE(c1->activeInHierarchy());
  EXPECT_TRUE(c1->activeSelf());
  g_log.clear();
  off->SetActive(true);  // parent still off: nothing happens yet
  EXPECT_TRUE(g_log.empty());
  root->SetActive(true);
  EXPECT_EQ(g_log, (std::vector<std::string>{"root.OnEnable", "c1.OnEnable", "g.OnEnable", "c2.OnEnable", "off.Awake",
                                             "off.OnEnable"}));
}

// The tick while inactive must not use up the pending Start, and being enabled twice before the
// next tick must not queue a second one.
TEST_F(EngineTest, StartRunsOnceOnlyWhileActive) {
  GameObject* a = Make(scene, "a");
  a->SetActive(false);
  scene.Tick();
  a->SetActive(true);
  a->SetActive(false);
  a->SetActive(true);
  g_log.clear();
  scene.RunTicks(2);
  EXPECT_EQ(g_log, (std::vector<std::string>{"a.Start", "a.Update", "a.Update"}));
}

// Only the number of calls is checked, since these two are logged before Make has set the id.
TEST_F(EngineTest, ABehaviourAddedToAnObjectInPlayStartsAndUpdates) {
  Make(scene, "a");  // outside any build, on an active object: awake and enabled at once
  EXPECT_EQ(g_log.size(), 2u);
  g_log.clear();
  scene.RunTicks(2);
  EXPECT_EQ(g_log, (std::vector<std::string>{"a.Start", "a.Update", "a.Update"}));
}

// The builder sets the id after AddComponent and the log still says "clone", so Awake has to wait
// until the whole clone is built. A given position replaces the template's own: the child at local
// x 1 lands at 2 + 1 = 3. Without one, the template's {5, 5, 0} is used.
TEST_F(EngineTest, TemplatesCloneAwakenedAtTheirPosition) {
  Template t{"unit",
             [](Scene& s) {
               GameObject* root = s.CreateObject("unit");
               s.CreateObject("child", root)->transform.localPosition = {1, 0, 0};
               root->AddComponent<Probe>()->id = "clone";
               return root;
             },
             {5, 5, 0}};
  GameObject* c = scene.Clone(t, {2, 3, 0});
  EXPECT_EQ(g_log, (std::vector<std::string>{"clone.Awake", "clone.OnEnable"}));
  EXPECT_EQ(c->transform.position(), (Vector3{2, 3, 0}));
  EXPECT_EQ(c->children()[0]->transform.position(), (Vector3{3, 3, 0}));
  EXPECT_EQ(scene.Clone(t)->transform.position(), (Vector3{5, 5, 0}));
}

TEST_F(EngineTest, LookupsFollowCreationAndHierarchyOrder) {
  GameObject* a = scene.CreateObject("a");
  a->tag = "T";
  GameObject* b = scene.CreateObject("b");
  b->tag = "T";
  a->SetActive(false);
  EXPECT_EQ(scene.FindWithTag("T"), b) << "FindWithTag skips inactive objects";
  a->SetActive(true);
  EXPECT_EQ(scene.FindWithTag("T"), a);

  // With x inactive, y below it is inactive in the hierarchy too, though its own flag is on; that
  // is why the active-only search gives "rz". The upward search starts at the object itself, so y
  // finds its own probe.
  GameObject* root = Make(scene, "r");
  GameObject* x = Make(scene, "x", root, false);
  Make(scene, "y", x);
  Make(scene, "z", root);
  auto ids = [](const std::vector<Probe*>& v) {
    std::string s;
    for (auto* p : v) s += p->id;
    return s;
  };
  EXPECT_EQ(ids(root->GetComponentsInChildren<Probe>(true)), "rxyz");
  EXPECT_EQ(ids(root->GetComponentsInChildren<Probe>(false)), "rz");
  EXPECT_EQ(x->children()[0]->GetComponentInParent<Probe>()->id, "y");
}

// Keeping the world position means solving for the local one: (4 - 10) / 2 = -3 and 4 / 2 = 2.
// With false the local position is kept and the world one moves: 10 + 1 * 2 = 12.
TEST_F(EngineTest, SetParentKeepsWorldPositionByDefault) {
  GameObject* p = scene.CreateObject("p");
  p->transform.localPosition = {10, 0, 0};
  p->transform.localScale = {2, 2, 1};
  GameObject* c = scene.CreateObject("c");
  c->transform.localPosition = {4, 4, 0};
  c->SetParent(p);
  EXPECT_EQ(c->transform.position(), (Vector3{4, 4, 0}));
  EXPECT_EQ(c->transform.localPosition, (Vector3{-3, 2, 0}));
  GameObject* d = scene.CreateObject("d");
  d->transform.localPosition = {1, 0, 0};
  d->SetParent(p, false);
  EXPECT_EQ(d->transform.position(), (Vector3{12, 0, 0}));
}

// Between the request and the end of the next tick the object is still listed, so pointers taken
// from objects() stay usable; it just gets no further Update, only OnDisable.
TEST_F(EngineTest, DestroyIsDeferredToTheEndOfTheTick) {
  GameObject* a = Make(scene, "a");
  scene.Tick();
  scene.Destroy(a);
  EXPECT_TRUE(a->pendingDestroy());
  EXPECT_NE(std::find(scene.objects().begin(), scene.objects().end(), a), scene.objects().end());
  g_log.clear();
  scene.Tick();
  EXPECT_EQ(scene.Find("a"), nullptr);
  EXPECT_EQ(g_log, (std::vector<std::string>{"a.OnDisable"})) << "no Update once destroy was asked";
}

}  // namespace

namespace {
// Root's behaviours wake first: Looker must already find the coin's renderer as active, then
// Toggler switches the coin off before its own probe is reached. The probe must then hear nothing
// until the coin is really switched on.
TEST(Activation, ASubtreeIsActiveBeforeAnyOfItsBehavioursWakes) {
  struct Looker : eng::Behaviour {
    bool sawChild = false;
    void Awake() override { sawChild = gameObject->GetComponentInChildren<eng::SpriteRenderer>(false) != nullptr; }
  };
  struct Toggler : eng::Behaviour {
    eng::GameObject* target = nullptr;
    void OnEnable() override { target->SetActive(false); }
  };
  eng::Scene s;
  s.BeginBuild();
  eng::GameObject* root = s.CreateObject("strip");
  root->SetActive(false);
  auto* look = root->AddComponent<Looker>();
  eng::GameObject* coin = s.CreateObject("coin", root);
  coin->AddComponent<eng::SpriteRenderer>();
  auto* probe = coin->AddComponent<Probe>();
  probe->id = "coin";
  root->AddComponent<Toggler>()->target = coin;
  s.EndBuild();
  g_log.clear();
  root->SetActive(true);
  EXPECT_TRUE(look->sawChild);
  EXPECT_TRUE(g_log.empty()) << "a child switched off by its parent's wake-up is never told it was on";
  coin->SetActive(true);
  EXPECT_EQ(g_log, (std::vector<std::string>{"coin.Awake", "coin.OnEnable"}));
}
}  // namespace

// Per-frame calls skip idle pool members without visiting them; what a behaviour switches on or
// off during the pass must still be seen as it would be by a visit to every behaviour in turn.
TEST(Updates, ThePassSeesSwitchesMadeDuringItInCreationOrder) {
  // Logs before switching and empties both lists afterwards, so the switches take place in one
  // pass and the next tick shows only their result.
  struct Switcher : Behaviour {
    std::vector<GameObject*> on, off;
    std::vector<std::string>* log = nullptr;
    void Update() override {
      log->push_back(gameObject->name);
      for (GameObject* o : on) o->SetActive(true);
      for (GameObject* o : off) o->SetActive(false);
      on.clear(), off.clear();
    }
  };
  Scene s;
  std::vector<std::string> log;
  std::vector<Switcher*> b;
  for (int i = 0; i < 150; ++i) {  // more than one word of the live set
    GameObject* o = s.CreateObject("o" + std::to_string(i));
    b.push_back(o->AddComponent<Switcher>());
    b.back()->log = &log;
  }
  s.BeginBuild();  // queued for Start like a built object
  s.EndBuild();
  for (Switcher* x : b) x->gameObject->SetActive(false);
  for (Switcher* x : b) x->gameObject->SetActive(true);
  s.Tick();  // every one started
  for (int i = 0; i < 150; ++i)
    if (i != 0 && i != 70) b[i]->gameObject->SetActive(false);
  log.clear();
  // The pass runs 0, 3, 69, 70, 71. Object 140 is switched on by 0 but off again by 70 before its
  // turn, and 2 lies behind 70 when it is switched on, so it first appears in the second tick.
  b[0]->on = {b[3]->gameObject, b[69]->gameObject, b[140]->gameObject};  // later: met this pass
  b[70]->on = {b[2]->gameObject, b[71]->gameObject};                     // earlier: next pass
  b[70]->off = {b[140]->gameObject};                                     // later, switched off: not met
  s.Tick();
  EXPECT_EQ(log, (std::vector<std::string>{"o0", "o3", "o69", "o70", "o71"}));
  log.clear();
  s.Tick();
  EXPECT_EQ(log, (std::vector<std::string>{"o0", "o2", "o3", "o69", "o70", "o71"}));
}

// The per-frame pass visits only behaviours with an Update of their own somewhere between their
// class and Behaviour; every other part of the lifecycle, the routines and the contacts reach
// them all alike, whether they came with a built object or were added in play.
TEST(Updates, OnlyBehavioursWithAnUpdateAreCalledAndAllTheRestOfTheLifecycleReachesEveryOne) {
  struct Record : Behaviour {
    std::vector<std::string>* log = nullptr;
    void Start() override {
      log->push_back(gameObject->name + ".Start");
      StartRoutine([](Record* self) -> Routine {
        co_await NextFrame();
        self->log->push_back(self->gameObject->name + ".routine");
      }(this));
    }
    void OnTriggerEnter2D(Collider2D&) override { log->push_back(gameObject->name + ".contact"); }
  };
  struct Ticking : Record {
    void Update() override { log->push_back(gameObject->name + ".Update"); }
  };
  struct TickingByItsBase : Ticking {};  // the Update it runs is its base's
  struct Quiet : Record {};
  struct QuietByItsBase : Quiet {};
  struct Case {
    const char* name;
    Behaviour* (*add)(GameObject*);
    bool updated;
  };
  const Case cases[] = {
      {"quiet", [](GameObject* o) -> Behaviour* { return o->AddComponent<Quiet>(); }, false},
      {"quietBelow", [](GameObject* o) -> Behaviour* { return o->AddComponent<QuietByItsBase>(); }, false},
      {"ticking", [](GameObject* o) -> Behaviour* { return o->AddComponent<Ticking>(); }, true},
      {"tickingBelow", [](GameObject* o) -> Behaviour* { return o->AddComponent<TickingByItsBase>(); }, true},
  };
  for (const bool inPlay : {false, true}) {
    for (const Case& c : cases) {
      Scene s;
      std::vector<std::string> log;
      GameObject* other = s.CreateObject("other");
      other->AddComponent<BoxCollider2D>();
      if (!inPlay) s.BeginBuild();
      GameObject* o = s.CreateObject(c.name);
      o->AddComponent<BoxCollider2D>();
      static_cast<Record*>(c.add(o))->log = &log;
      if (!inPlay) s.EndBuild();
      s.RunTicks(3);
      const std::string n = c.name;
      // Contacts come before Start in a tick, routines after Update, and a routine's next frame
      // is the next tick.
      std::vector<std::string> want{n + ".contact", n + ".Start"};
      if (c.updated) want.insert(want.end(), {n + ".Update", n + ".Update"});
      want.push_back(n + ".routine");
      if (c.updated) want.push_back(n + ".Update");
      EXPECT_EQ(log, want) << c.name << (inPlay ? ", added in play" : ", built");
    }
  }
}
