/*
 * Checks the engine's parts one by one: animation, particles, pointer input, audio, maths and the
 * opening of addresses. Most tests build a small Scene of their own and step it with Tick or
 * RunTicks at 60 ticks a second, so times become tick counts. Pointer events are queued first and
 * take effect in the next Tick. No state passes from one test to another; the later input tests
 * share only the Board helper, which each creates anew.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "platform/headless/HeadlessAudio.h"

using namespace eng;

namespace {

// Stands in for a game script: it logs the name of each operation an event invokes, and on
// "Disappear" switches its own object off while the animation is still handling that event.
class Receiver : public Behaviour {
 public:
  std::vector<std::string> calls;
  bool Invoke(std::string_view op) override {
    calls.emplace_back(op);
    if (op == "Disappear") gameObject->SetActive(false);
    return true;
  }
};

TEST(Animation, EventsCallOperationsByNameAndClipsRunInGameTime) {
  Scene s;
  GameObject* o = s.CreateObject("o");
  auto* r = o->AddComponent<Receiver>();
  auto clip = std::make_shared<AnimationClip>();
  clip->name = "pop";
  clip->length = 0.5f;
  // Keys are time and value, so the scale is twice the clip time: after 14 ticks, 14 / 60 s gives
  // 14 / 30. The events fall on ticks 15 and 30.
  clip->scaleX = {{0, 0}, {0.5f, 1}};
  clip->events = {{0.25f, "Half"}, {0.5f, "Disappear"}};
  auto* anim = o->AddComponent<Animation>();
  anim->clips.push_back(clip);
  anim->Play();
  s.RunTicks(14);
  EXPECT_TRUE(r->calls.empty());
  EXPECT_NEAR(o->transform.localScale.x, 14 / 30.0f, 1e-4);
  s.Tick();
  EXPECT_EQ(r->calls, (std::vector<std::string>{"Half"}));
  // With game time stopped, 100 ticks must not move the clip on; the 15 ticks after it resumes
  // then bring it to exactly 0.5 s.
  s.time.timeScale = 0;
  s.RunTicks(100);
  EXPECT_EQ(r->calls.size(), 1u);
  s.time.timeScale = 1;
  s.RunTicks(15);
  EXPECT_EQ(r->calls, (std::vector<std::string>{"Half", "Disappear"}));
  EXPECT_FALSE(o->activeSelf());
  EXPECT_EQ(o->transform.localScale.x, 1.0f) << "deactivation restores the rest pose";
}

TEST(Particles, BurstStopsWhenEveryParticleHasDied) {
  Scene s;
  GameObject* o = s.CreateObject("fx");
  auto* ps = o->AddComponent<ParticleSystem>();
  ps->lifetimeMin = ps->lifetimeMax = 0.5f;
  // Switching the object off and on again starts a fresh burst, with all its particles alive at
  // once.
  o->SetActive(false);
  o->SetActive(true);
  EXPECT_FALSE(ps->isStopped());
  EXPECT_EQ(ps->aliveCount(), ps->burstCount);
  // 31 ticks are just over the 0.5 s that each particle lives; 30 would land right on the limit,
  // where rounding could decide.
  s.RunTicks(31);
  EXPECT_TRUE(ps->isStopped());
}

TEST(UIInput, PressGoesToTheTopmostElementAndNeverThroughAButton) {
  Scene s;
  GameObject* canvas = s.CreateObject("canvas");
  canvas->AddComponent<Canvas>();
  GameObject* area = s.CreateObject("touch", canvas);
  // Stretched over the whole canvas, the area lies under the button too, so a press that leaked
  // through would show in downs.
  area->AddComponent<RectTransform>()->stretch = true;
  auto* pa = area->AddComponent<PointerArea>();
  int downs = 0, ups = 0, clicks = 0;
  pa->onPointerDown = [&] { ++downs; };
  pa->onPointerUp = [&] { ++ups; };
  GameObject* btn = s.CreateObject("pause", canvas);
  auto* rt = btn->AddComponent<RectTransform>();
  rt->anchor = {1, 1};
  rt->pivot = {1, 1};
  rt->size = {200, 200};
  btn->AddComponent<Image>();
  btn->AddComponent<Button>()->onClick = [&] { ++clicks; };

  // Pointer positions are pixels with y counted from the top. The button covers the top 200 pixels
  // from x = 1720 to 1920, so this point is inside it.
  s.PushPointer({PointerPhase::Down, 0, {1850, 50}});  // top-right corner: the button
  s.PushPointer({PointerPhase::Up, 0, {1850, 50}});
  s.Tick();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(downs, 0);
  s.PushPointer({PointerPhase::Down, 1, {900, 600}});
  s.Tick();
  EXPECT_EQ(downs, 1);
  // A release belongs to the element that took the press, whatever lies under the pointer by then,
  // so the button gets no click.
  s.PushPointer({PointerPhase::Up, 1, {1850, 50}});  // released over the button: still the area's release
  s.Tick();
  EXPECT_EQ(ups, 1);
  EXPECT_EQ(clicks, 1);
  btn->SetActive(false);
  s.PushPointer({PointerPhase::Down, 2, {1850, 50}});
  s.Tick();
  EXPECT_EQ(downs, 2) << "a hidden button lets the press through";
}

// A small screen for the press tests: a full-screen area under everything, and pictures with
// buttons placed by their lower-left corner (canvas units of a 1920x1080 screen).
struct Board {
  Scene s;
  GameObject* canvas;
  Board() {
    canvas = s.CreateObject("canvas");
    canvas->AddComponent<Canvas>();
  }
  // A null parent means the canvas. With anchor and pivot at zero, the local position is the
  // lower-left corner measured from the parent's own.
  GameObject* Node(const std::string& name, GameObject* parent, Vector2 at, Vector2 size) {
    GameObject* o = s.CreateObject(name, parent ? parent : canvas);
    auto* rt = o->AddComponent<RectTransform>();
    rt->anchor = {0, 0};
    rt->pivot = {0, 0};
    rt->size = size;
    o->transform.localPosition = {at.x, at.y, 0};
    o->AddComponent<Image>();
    return o;
  }
  // The button keeps a reference to the counter, so the counter must still exist whenever the
  // button is pressed.
  Button* Btn(const std::string& name, GameObject* parent, Vector2 at, Vector2 size, int& clicks) {
    auto* b = Node(name, parent, at, size)->AddComponent<Button>();
    b->onClick = [&clicks] { ++clicks; };
    return b;
  }
  // A tap at a canvas point (y up), through the engine's input.
  void Tap(Vector2 at, int id = 0) {
    // Turns y round for the input, which counts from the top: canvas (930, 520) becomes pixel
    // (930, 560).
    const Vector2 px{at.x, 1080 - at.y};
    s.PushPointer({PointerPhase::Down, id, px});
    s.PushPointer({PointerPhase::Up, id, px});
    s.Tick();
  }
};

TEST(UIInput, AButtonTakesPressesOverItsMinimumHitAreaAroundItsPicture) {
  Board b;
  int clicks = 0;
  Button* btn = b.Btn("small", nullptr, {900, 500}, {60, 40}, clicks);
  // Centred on (930, 520), 132 units each way reach from 864 to 996 across and from 454 to 586 up.
  // The tap at (870, 580) is inside, the one at (1000, 520) is not.
  btn->minHitSize = {132, 132};
  const Rect hit = HitArea(btn->gameObject, {900, 500, 60, 40});
  EXPECT_FLOAT_EQ(hit.w, 132);
  EXPECT_FLOAT_EQ(hit.h, 132);
  EXPECT_FLOAT_EQ(hit.x + hit.w / 2, 930) << "centred on the picture";
  EXPECT_FLOAT_EQ(hit.y + hit.h / 2, 520);
  const Rect big = HitArea(btn->gameObject, {0, 0, 300, 200});
  EXPECT_FLOAT_EQ(big.w, 300) << "a picture larger than the minimum keeps its own size";
  b.Tap({930 - 60, 520 + 60});  // outside the picture, inside the hit area
  EXPECT_EQ(clicks, 1);
  b.Tap({930 + 70, 520});  // past the hit area
  EXPECT_EQ(clicks, 1);
}

// While a modal layer is shown, only what lies inside it takes presses, even where something
// outside it is drawn over it; Enter and Back go by the topmost shown layer.
TEST(UIInput, AnOpenModalLayerKeepsEveryPressToItself) {
  Board b;
  int behind = 0, inside = 0, over = 0;
  GameObject* screen = b.Node("screen", nullptr, {0, 0}, {1920, 1080});
  b.Btn("behind", screen, {100, 100}, {200, 200}, behind);
  auto* screenLayer = screen->AddComponent<UILayer>();
  GameObject* popup = b.Node("popup", nullptr, {0, 0}, {1920, 1080});
  Button* ok = b.Btn("ok", popup, {800, 400}, {300, 150}, inside);
  auto* popupLayer = popup->AddComponent<UILayer>();
  popupLayer->modal = true;
  popupLayer->primary = {ok->gameObject};
  popupLayer->back = {nullptr, ok->gameObject};                // the first shown one counts
  b.Btn("drawnOver", nullptr, {1500, 800}, {200, 200}, over);  // outside the popup, drawn after it

  EXPECT_EQ(b.s.TopUILayer(), popupLayer);
  EXPECT_EQ(popupLayer->Primary(), ok->gameObject);
  EXPECT_EQ(popupLayer->Back(), ok->gameObject);
  // This point lies on the button behind the popup and the next on the one drawn over it; both
  // would click if the modal layer did not hold them back.
  b.Tap({150, 150});
  b.Tap({1600, 900});
  EXPECT_EQ(behind, 0);
  EXPECT_EQ(over, 0) << "drawn over the popup, but outside it";
  b.Tap({900, 450});
  EXPECT_EQ(inside, 1);
  EXPECT_TRUE(PressButton(popupLayer->Primary()));
  EXPECT_EQ(inside, 2);

  popup->SetActive(false);
  EXPECT_EQ(b.s.TopUILayer(), screenLayer);
  // A layer with no primary buttons gives null, and PressButton answers null with false, so a
  // caller needs no check of its own.
  EXPECT_EQ(screenLayer->Primary(), nullptr);
  EXPECT_FALSE(PressButton(screenLayer->Primary()));
  b.Tap({150, 150});
  b.Tap({1600, 900});
  EXPECT_EQ(behind, 1);
  EXPECT_EQ(over, 1);
  // Once the popup is shown again the button is active in the scene, so only this flag can make
  // PressButton refuse.
  ok->interactable = false;
  popup->SetActive(true);
  EXPECT_FALSE(PressButton(ok->gameObject)) << "an inactive button is not pressed";
}

TEST(Audio, HeadlessBackendRecordsPlaysAndKeepsStateByLength) {
  Scene s;
  // The backend takes its time from the scene's unscaled clock, so a clip ends as ticks pass, with
  // no real sound or waiting.
  HeadlessAudio audio([&] { return s.time.unscaledTime; });
  s.audio = &audio;
  AudioClip shot{"shot", 0.5f};
  auto* src = s.CreateObject("snd")->AddComponent<AudioSource>();
  src->clip = &shot;
  src->Play();
  EXPECT_TRUE(src->isPlaying());
  s.RunTicks(31);
  EXPECT_FALSE(src->isPlaying());
  // The first play ran out by itself and the second is cut short, hence two plays but only one
  // stop in the log.
  src->Play();
  src->Stop();
  EXPECT_EQ(audio.Plays("shot"), 2);
  EXPECT_EQ(audio.Stops("shot"), 1);
}

TEST(Maths, SmoothDampApproachesWithoutOvershootAndRandomRangesHoldTheirEnds) {
  float v = 0, x = 0;
  // 240 steps are 4 s, ten times the smoothing time. The velocity v carries over from step to
  // step, and the bound is checked at every one, so even a brief overshoot fails.
  for (int i = 0; i < 240; ++i) {
    x = SmoothDamp(x, 10.0f, v, 0.4f, 1 / 60.0f);
    ASSERT_LE(x, 10.0f);
  }
  EXPECT_NEAR(x, 10.0f, 1e-3);
  Vector3 vel;
  const Vector3 half = SmoothDamp(Vector3{0, 0, 0}, Vector3{0, 4, 0}, vel, 0.4f, 0.4f);
  EXPECT_GT(half.y, 1.0f);
  EXPECT_LT(half.y, 4.0f);

  Random r(7), r2(7);
  bool sawTop = false;
  for (int i = 0; i < 100000; ++i) {
    // The whole-number range leaves out its upper end: 10 to 16 can come, 17 can't. The float
    // range below may reach both of its ends.
    const int k = r.Range(10, 17);
    ASSERT_GE(k, 10);
    ASSERT_LT(k, 17);
    sawTop |= k == 16;
    const float f = r2.Range(-1.4f, 1.4f);
    ASSERT_GE(f, -1.4f);
    ASSERT_LE(f, 1.4f);
  }
  EXPECT_TRUE(sawTop);
  EXPECT_EQ(Random(3).Next(), Random(3).Next());
}

TEST(Services, OnlySecureAddressesAreOpened) {
  Scene s;
  EXPECT_TRUE(s.OpenURL("https://example.org/store/apps/developer?id=x"));
  EXPECT_FALSE(s.OpenURL("http://example.org"));
  EXPECT_FALSE(s.OpenURL("file:///etc/passwd"));
  // The scheme is right here but the address holds a space, so the scheme alone is not enough.
  EXPECT_FALSE(s.OpenURL("https://a b"));
}

}  // namespace

namespace {
TEST(Audio, TheHeadlessLogKeepsItsNewestHalfWhenFull) {
  eng::HeadlessAudio audio;
  audio.maxEvents = 10;
  eng::AudioClip clip{"shot", 0.1f};
  const int v = audio.NewVoice();
  // A full log of 10 drops to its newest 5 and fills up again, so after 25 plays the size may be
  // anywhere from 5 to 10.
  for (int i = 0; i < 25; ++i) audio.Play(v, clip, false, 1);
  EXPECT_LE(audio.events.size(), 10u);
  EXPECT_GE(audio.events.size(), 5u);
}
}  // namespace
