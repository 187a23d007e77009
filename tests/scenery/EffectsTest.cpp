// Bounty coins, self-ending effects and the activation log.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "scenery/CoinManager.h"
#include "scenery/EventScript.h"
#include "scenery/SceneryFixture.h"

using namespace eng;

namespace {

class CoinTest : public SceneryFixture {};

TEST_F(CoinTest, ThrownCoinRisesFallsAndRetiresHalfASpriteBelowTheBottomEdge) {
  scene.camera.position = {0, 1};  // bottom edge at -5
  scene.BeginBuild();
  GameObject* coin = MakeSpriteObject("coin", nullptr, {0, 0, 0}, 1, 1);
  coin->tag = "Coin";
  coin->SetActive(false);
  auto* body = coin->AddComponent<Rigidbody2D>();
  auto* manager = coin->AddComponent<CoinManager>();
  scene.EndBuild();

  for (int throwNo = 0; throwNo < 2; ++throwNo) {
    SCOPED_TRACE(throwNo);
    Random probe = scene.random;
    const float up = probe.Range(5.5f, 10.0f);
    const float left = probe.Range(6.5f, 9.5f);
    coin->transform.SetPosition({3, 2, 0});
    coin->SetActive(true);
    EXPECT_EQ(body->velocity, (Vector2{-left, up}));

    float top = 2, lastY = 2, lastX = 3;
    int ticks = 0;
    while (coin->activeSelf() && ticks < 600) {
      lastY = coin->transform.position().y;
      lastX = coin->transform.position().x;
      top = std::max(top, lastY);
      scene.Tick();
      ++ticks;
    }
    ASSERT_FALSE(coin->activeSelf());
    EXPECT_FLOAT_EQ(manager->endPos, -5.5f);
    EXPECT_GT(top, 3.0f) << "it rises first";
    EXPECT_LT(lastX, 3.0f) << "and flies to the left";
    EXPECT_GT(lastY, -5.5f) << "still in play the frame before";
    // The body keeps its last velocity, so the frame that retired it can be replayed.
    EXPECT_LE(lastY + body->velocity.y * DT, -5.5f + 1e-4f) << "retired the frame it crossed the line";
    EXPECT_EQ(coin->transform.position(), (Vector3{0, 0, 0})) << "waits at the origin";
  }

  coin->SetActive(true);  // picked up by the helicopter instead
  coin->transform.SetPosition({1, 1, 0});
  coin->SetActive(false);
  EXPECT_EQ(coin->transform.position(), (Vector3{0, 0, 0}));
}

class EventScriptTest : public SceneryFixture {
 protected:
  GameObject* MakeEffect(const std::string& tag, ParticleSystem** psOut) {
    scene.BeginBuild();
    GameObject* fx = scene.CreateObject("fx");
    fx->tag = tag;
    fx->SetActive(false);
    ParticleSystem* ps = fx->AddComponent<ParticleSystem>();
    ps->burstCount = 12;
    ps->lifetimeMin = 0.2f;
    ps->lifetimeMax = 0.4f;
    fx->AddComponent<EventScript>();
    scene.EndBuild();
    *psOut = ps;
    return fx;
  }
};

// Switched off by the first update that finds the particles gone, never while they live, and
// ready to burst again when the pool hands it out once more.
TEST_F(EventScriptTest, ExplosionEndsWhenItsParticlesStopAndIsReusable) {
  ParticleSystem* ps = nullptr;
  GameObject* fx = MakeEffect("Explosion", &ps);
  for (int use = 0; use < 2; ++use) {
    SCOPED_TRACE(use);
    fx->SetActive(true);
    EXPECT_EQ(fx->GetComponent<EventScript>()->ps, ps);
    EXPECT_FALSE(ps->isStopped());
    int ticks = 0;
    while (fx->activeSelf() && ticks < 120) {
      const bool stoppedBefore = ps->isStopped();
      scene.Tick();
      ++ticks;
      EXPECT_EQ(fx->activeSelf(), !stoppedBefore) << "tick " << ticks;
    }
    EXPECT_FALSE(fx->activeSelf());
    EXPECT_GT(ticks, 10) << "it lived as long as its particles";
  }

  fx->SetActive(true);
  scene.Tick();
  ps->Stop();
  ps->Clear();
  scene.Tick();
  EXPECT_FALSE(fx->activeSelf()) << "stopped particles end it in the same frame's update";
}

// The pool makes a new explosion when every one it has is busy: that one must burst where it is
// shown, not where it was made (its particles start the moment it is switched on).
TEST_F(EventScriptTest, ANewExplosionBurstsWhereItIsShown) {
  Template explosion;
  explosion.name = "Explosion";
  explosion.build = [](Scene& s) {
    GameObject* o = s.CreateObject("Explosion");
    o->tag = "Explosion";
    o->AddComponent<ParticleSystem>()->burstCount = 5;
    o->AddComponent<EventScript>();
    return o;
  };
  GameObject* holder = scene.CreateObject("Explosions");
  const Vector3 places[] = {{5, 2, 0}, {-3, 1, 0}};  // the second while the first still burns
  for (const Vector3& at : places) gc->CreateEffect("explosionEffect", &explosion, holder, at);
  ASSERT_EQ(gc->explosionList.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const ParticleSystem* ps = gc->explosionList[i]->GetComponent<ParticleSystem>();
    ASSERT_EQ(ps->aliveCount(), 5);
    for (int k = 0; k < ps->aliveCount(); ++k) {
      EXPECT_FLOAT_EQ(ps->particles()[k].position.x, places[i].x) << "explosion " << i;
      EXPECT_FLOAT_EQ(ps->particles()[k].position.y, places[i].y) << "explosion " << i;
    }
  }
}

TEST_F(EventScriptTest, OtherEffectsEndOnlyOnTheirAnimationEvent) {
  ParticleSystem* ps = nullptr;
  GameObject* fx = MakeEffect("Untagged", &ps);
  auto clip = std::make_shared<AnimationClip>();
  clip->name = "pop";
  clip->length = 0.5f;
  clip->events.push_back({0.25f, "Disappear"});
  scene.BeginBuild();
  fx->AddComponent<Animation>()->clips.push_back(clip);
  scene.EndBuild();

  fx->SetActive(true);
  EXPECT_EQ(fx->GetComponent<EventScript>()->ps, nullptr) << "only explosions watch their particles";
  ps->Stop();
  ps->Clear();
  scene.RunTicks(10);
  EXPECT_TRUE(fx->activeSelf()) << "stopped particles do not end a non-explosion";
  EXPECT_EQ(TicksUntilInactive(fx, 60), 5) << "the event at 0.25 s (15 ticks after activation) ends it";

  auto* script = fx->GetComponent<EventScript>();
  fx->SetActive(true);
  EXPECT_FALSE(script->Invoke("disappear")) << "names are exact";
  EXPECT_TRUE(fx->activeSelf());
  EXPECT_TRUE(script->Invoke("Disappear"));
  EXPECT_FALSE(fx->activeSelf());
}

}  // namespace
