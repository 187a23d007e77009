#include <gtest/gtest.h>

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
