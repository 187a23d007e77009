#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/Engine.h"

using namespace eng;

namespace {

std::vector<std::string> g_hits;

class Toucher : public Behaviour {
 public:
  void OnTriggerEnter2D(Collider2D& other) override {
    g_hits.push_back(gameObject->name + "<" + other.gameObject->name);
  }
};

GameObject* Box(Scene& s, const std::string& name, Vector3 at, GameObject* parent = nullptr) {
  GameObject* o = s.CreateObject(name, parent);
  o->transform.SetPosition(at);
  o->AddComponent<BoxCollider2D>()->size = {1, 1};
  o->AddComponent<Toucher>();
  return o;
}

TEST(Physics, FreeBodyFallsAndFrozenBodyStays) {
  Scene s;
  s.gravity = {0, -10};
  GameObject* o = s.CreateObject("o");
  auto* rb = o->AddComponent<Rigidbody2D>();
  rb->velocity = {0, 2};
  s.RunTicks(60);
  EXPECT_NEAR(rb->velocity.y, -8.0f, 1e-3);
  EXPECT_NEAR(o->transform.position().y, 2.0 - 5.0, 0.1);
  rb->constraints = RigidbodyConstraints2D::FreezePosition;
  const float y = o->transform.position().y;
  s.RunTicks(10);
  EXPECT_EQ(o->transform.position().y, y);
  EXPECT_EQ(rb->velocity, (Vector2{0, 0}));
}

// A collider's shape is where its object is once every body has stepped, however the object is
// moved: by one body, by two, or by a body of its parent; and whether it has children or not.
TEST(Physics, ContactsSeeEveryBodysStepOfTheTick) {
  struct Case {
    const char* name;
    int bodies;      // on the moving object
    bool onParent;   // its one body is on a parent instead
    bool withChild;  // it has a child (without a collider)
  };
  const Case cases[] = {
      {"one body", 1, false, false},
      {"two bodies", 2, false, false},
      {"one body, a child", 1, false, true},
      {"the parent's body", 1, true, false},
  };
  for (const Case& c : cases) {
    Scene s;
    s.gravity = {0, 0};
    GameObject* top = s.CreateObject("top");
    GameObject* mover = c.onParent ? s.CreateObject("mover", top) : top;
    for (int i = 0; i < c.bodies; ++i) (c.onParent ? top : mover)->AddComponent<Rigidbody2D>()->velocity = {60, 0};
    mover->AddComponent<BoxCollider2D>();  // 1 x 1 at x = 0
    if (c.withChild) s.CreateObject("child", mover);
    // Touched only once the mover has gone the whole way the tick takes it: 1 per body.
    Box(s, "target", {0.6f + static_cast<float>(c.bodies), 0, 0});
    s.Tick();
    EXPECT_EQ(s.ContactPairs().size(), 1u) << c.name;
    EXPECT_NEAR(mover->transform.position().x, static_cast<float>(c.bodies), 1e-4) << c.name;
  }
}

TEST(Physics, TriggerFiresOncePerNewOverlapOnBothSidesAndAgainAfterReactivation) {
  g_hits.clear();
  Scene s;
  GameObject* a = Box(s, "a", {0, 0, 0});
  GameObject* b = Box(s, "b", {5, 0, 0});
  s.Tick();
  EXPECT_TRUE(g_hits.empty());
  b->transform.SetPosition({0.5f, 0, 0});
  s.RunTicks(3);
  EXPECT_EQ(g_hits, (std::vector<std::string>{"a<b", "b<a"}));
  g_hits.clear();
  b->SetActive(false);
  b->SetActive(true);  // back inside the overlap
  s.Tick();
  EXPECT_EQ(g_hits.size(), 2u);
  (void)a;
}

TEST(Physics, ContactReachesTheBodysObjectAndBodiesNeverTouchThemselves) {
  g_hits.clear();
  Scene s;
  GameObject* heli = s.CreateObject("heli");
  heli->AddComponent<Rigidbody2D>()->gravityScale = 0;
  heli->AddComponent<Toucher>();
  Box(s, "body", {0, 0, 0}, heli);
  Box(s, "tail", {0.5f, 0, 0}, heli);
  Box(s, "coin", {0.2f, 0, 0});
  s.Tick();
  std::sort(g_hits.begin(), g_hits.end());
  EXPECT_EQ(g_hits,
            (std::vector<std::string>{"body<coin", "coin<body", "coin<tail", "heli<coin", "heli<coin", "tail<coin"}));
}

TEST(Physics, AHandlerThatSwitchesAnObjectOffEndsItsOtherContacts) {
  struct Eater : Behaviour {
    void OnTriggerEnter2D(Collider2D& other) override {
      other.gameObject->SetActive(false);
      ++eaten;
    }
    int eaten = 0;
  };
  Scene s;
  s.SetLayersCollide(1, 1, false);  // enemies don't meet each other
  GameObject* bullet = s.CreateObject("bullet");
  bullet->AddComponent<BoxCollider2D>();
  GameObject* a = Box(s, "e1", {0, 0, 0});
  GameObject* b = Box(s, "e2", {0.1f, 0, 0});
  a->GetComponent<Collider2D>()->layer = b->GetComponent<Collider2D>()->layer = 1;
  auto* e1 = a->AddComponent<Eater>();
  auto* e2 = b->AddComponent<Eater>();
  s.Tick();
  EXPECT_EQ(e1->eaten + e2->eaten, 1) << "a bullet hits one enemy, not two";
}

TEST(Camera, EdgesAndScreenToWorld) {
  Scene s;
  s.screen = {1920, 1080};
  s.camera.orthographicSize = 6;
  EXPECT_NEAR(s.VisibleWidth(), 21.3333f, 1e-3);
  EXPECT_NEAR(s.LeftEdge(), -10.6667f, 1e-3);
  EXPECT_NEAR(s.BottomEdge(), -6.0f, 1e-6);
  const Vector3 p = s.ScreenToWorldPoint({1920, 1080, 0});
  EXPECT_NEAR(p.x, 10.6667f, 1e-3);
  EXPECT_NEAR(p.y, 6.0f, 1e-5);
}

}  // namespace

namespace {
// A busy field: small shapes that move, turning parents with child colliders, a body with two
// colliders, shapes as wide as the field, one far off and one whose position is broken.
struct Field {
  Scene s{3};
  std::vector<std::string> hits;
  struct Logger : Behaviour {
    std::vector<std::string>* log = nullptr;
    void OnTriggerEnter2D(Collider2D& other) override {
      log->push_back(gameObject->name + "<" + other.gameObject->name);
    }
  };
  struct Drift : Behaviour {
    Vector2 v;
    void Update() override {
      transform().localPosition.x += v.x;
      transform().localPosition.y += v.y;
      transform().localRotation += 3;
      if (transform().localPosition.x > 40) transform().localPosition.x -= 80;
      if (transform().localPosition.x < -40) transform().localPosition.x += 80;
    }
  };
  // `layers` sets the contact matrix over layers 0..3 (layer 1 not meeting itself by default).
  explicit Field(
      int gridFrom, void (*layers)(Scene&) = [](Scene& sc) { sc.SetLayersCollide(1, 1, false); }) {
    s.gridFrom = gridFrom;
    s.gravity = {0, 0};
    layers(s);
    Random r(5);
    auto add = [&](const std::string& name, GameObject* parent, bool circle, float size) {
      GameObject* o = s.CreateObject(name, parent);
      o->transform.localPosition = {r.Range(-40.0f, 40.0f), r.Range(-12.0f, 12.0f), 0};
      if (circle)
        o->AddComponent<CircleCollider2D>()->radius = size * 0.5f;
      else
        o->AddComponent<BoxCollider2D>()->size = {size, size * r.Range(0.3f, 1.5f)};
      o->GetComponent<Collider2D>()->layer = r.Range(0, 4);
      o->AddComponent<Logger>()->log = &hits;
      auto* d = o->AddComponent<Drift>();
      d->v = {r.Range(-0.3f, 0.3f), r.Range(-0.05f, 0.05f)};
      return o;
    };
    for (int i = 0; i < 700; ++i) add("t" + std::to_string(i), nullptr, i % 3 == 0, r.Range(0.1f, 1.2f));
    for (int i = 0; i < 30; ++i) {  // turning, scaled parents with their hulls as children
      GameObject* p = add("p" + std::to_string(i), nullptr, false, 0.5f);
      p->transform.localScale = {1.5f, -0.8f, 1};
      add("h" + std::to_string(i), p, i % 2 == 0, 0.9f)->transform.localPosition = {0.6f, 0.2f, 0};
    }
    GameObject* heli = s.CreateObject("heli");
    heli->AddComponent<Rigidbody2D>()->gravityScale = 0;
    add("hull", heli, false, 1.5f)->transform.localPosition = {0, 0, 0};
    add("tail", heli, true, 0.8f)->transform.localPosition = {0.7f, 0, 0};
    add("ground", nullptr, false, 1)->GetComponent<BoxCollider2D>()->size = {90, 1.5f};
    add("far", nullptr, false, 1)->transform.localPosition = {3e12f, 0, 0};
    add("broken", nullptr, false, 1)->transform.localScale = {std::nanf(""), 1, 1};
    add("still", nullptr, true, 0)->GetComponent<Drift>()->v = {0, 0};
  }
};
}  // namespace

TEST(Physics, TheGridAndTheSweepFindTheSamePairsAndSendTheSameEvents) {
  Field grid(0), sweep(1 << 30);
  size_t pairs = 0;
  for (int t = 0; t < 90; ++t) {
    grid.s.Tick();
    sweep.s.Tick();
    ASSERT_EQ(grid.s.ContactPairs(), sweep.s.ContactPairs()) << "tick " << t;
    pairs += grid.s.ContactPairs().size();
    if (t % 30 == 10) {  // pool members leaving and coming back inside an overlap
      for (Field* f : {&grid, &sweep})
        for (int i = 0; i < 700; i += 7) f->s.Find("t" + std::to_string(i))->SetActive(t % 60 != 10);
    }
  }
  EXPECT_EQ(grid.hits, sweep.hits);
  EXPECT_GT(pairs, 90u * 20u) << "the field should be crowded enough to mean something";
  EXPECT_TRUE(std::any_of(grid.hits.begin(), grid.hits.end(), [](const std::string& h) {
    return h.rfind("ground<t", 0) == 0;
  })) << "a collider wider than the grid's reach still meets the small ones";
  EXPECT_TRUE(std::none_of(grid.hits.begin(), grid.hits.end(), [](const std::string& h) {
    return h.find("broken") != std::string::npos;
  })) << "a shape of a broken size touches nothing";
}

// The grid leaves out of its cells the colliders of layers whose every partner is in them and
// has those look into the cells instead; whatever the matrix, the pairs must be the sweep's,
// while objects cross cells, leave the scene inside an overlap and come back.
TEST(Physics, TheGridFindsTheSweepsPairsWhateverLayersMeet) {
  using Layers = void (*)(Scene&);
  const std::pair<const char*, Layers> cases[] = {
      {"every layer meets every layer", [](Scene&) {}},
      {"as in play: shots meet targets, not each other",
       [](Scene& sc) {
         for (int a = 0; a < 4; ++a)
           for (int b = 0; b < 4; ++b) sc.SetLayersCollide(a, b, false);
         sc.SetLayersCollide(0, 1, true);  // the helicopter and the enemies
         sc.SetLayersCollide(0, 2, true);  // the helicopter and the enemies' shots
         sc.SetLayersCollide(3, 1, true);  // the player's shots and the enemies
       }},
      {"a chain: 0-1, 1-2, 2-3, nobody meets itself",
       [](Scene& sc) {
         for (int a = 0; a < 4; ++a)
           for (int b = 0; b < 4; ++b) sc.SetLayersCollide(a, b, b == a + 1 || a == b + 1);
       }},
      {"no layer meets any",
       [](Scene& sc) {
         for (int a = 0; a < 4; ++a)
           for (int b = 0; b < 4; ++b) sc.SetLayersCollide(a, b, false);
       }},
  };
  for (const auto& [name, layers] : cases) {
    Field grid(0, layers), sweep(1 << 30, layers);
    for (int t = 0; t < 40; ++t) {
      grid.s.Tick();
      sweep.s.Tick();
      ASSERT_EQ(grid.s.ContactPairs(), sweep.s.ContactPairs()) << name << ", tick " << t;
      if (t % 20 == 5)
        for (Field* f : {&grid, &sweep})
          for (int i = 3; i < 700; i += 11) f->s.Find("t" + std::to_string(i))->SetActive(t % 40 != 5);
    }
    EXPECT_EQ(grid.hits, sweep.hits) << name;
  }
}

// The set of last tick's pairs, asked of for every pair of this tick: keys of the game's shape
// (two serials), keys that differ only in the high half or only by steps of a power of two (what
// a weak hash would pile into one slot), a table kept large after a busy tick and refilled small.
TEST(PairSet, HoldsWhatWasPutInSinceTheResetAndNothingElse) {
  auto key = [](uint64_t lo, uint64_t hi) { return (lo << 32) | hi; };
  struct Case {
    const char* name;
    std::vector<uint64_t> in, out;
  };
  std::vector<Case> cases;
  Case serials{"serials counting up", {}, {}};
  for (uint64_t a = 1; a <= 40; ++a)
    for (uint64_t b = a + 1; b <= 40; b += 3) (a % 2 ? serials.in : serials.out).push_back(key(a, b));
  cases.push_back(serials);
  Case high{"only the high half differs", {}, {}};
  for (uint64_t a = 1; a <= 300; ++a) (a % 3 ? high.in : high.out).push_back(key(a, 7));
  cases.push_back(high);
  Case steps{"steps of a power of two", {}, {}};
  for (uint64_t a = 0; a < 256; ++a) (a % 2 ? steps.in : steps.out).push_back((a + 1) << 20);
  cases.push_back(steps);
  cases.push_back({"one pair put in again and again", {key(3, 9), key(3, 9), key(3, 9)}, {key(9, 3), key(3, 8)}});
  cases.push_back({"nothing", {}, {key(1, 2)}});

  PairSet set;
  EXPECT_FALSE(set.Contains(key(1, 2))) << "a set never filled holds nothing";
  for (const Case& c : cases) {
    set.Reset(c.in.size());
    for (uint64_t k : c.in) set.Insert(k);
    for (uint64_t k : c.in) EXPECT_TRUE(set.Contains(k)) << c.name << ": " << k;
    for (uint64_t k : c.out) EXPECT_FALSE(set.Contains(k)) << c.name << ": " << k;
  }
  // A reset forgets the last tick's pairs, whatever the size of the table it keeps.
  set.Reset(1);
  for (const Case& c : cases)
    for (uint64_t k : c.in) EXPECT_FALSE(set.Contains(k)) << c.name << ", after the reset: " << k;
}
