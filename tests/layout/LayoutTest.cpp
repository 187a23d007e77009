// Every screen, popup and in-game moment at every screen shape from 4:3 to 21:9, measured the
// way a player sees it: what is drawn (texts by their ink, with the faces of the desktop and of
// the phone's browser) and what takes a finger.
//
// Two things drawn may overlap only when one contains the other (a panel and what is on it, a
// button and its label), and what sits on a framed panel keeps off its frame. Nothing leaves
// the screen; buttons and texts keep to the safe area (backdrops and edge-to-edge bars may
// reach past it). Every button takes a press over at least 122 x 122 canvas units of the safe
// area, and no two buttons' hit areas overlap unless one contains the other. Nothing is drawn
// over an open popup but the popup itself. In flight, the display keeps to its band at the
// top and everything that flies stays below it.
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ScreenTour.h"
#include "content/Autopilot.h"
#include "content/Game.h"
#include "content/SceneBehaviours.h"
#include "content/Tuning.h"
#include "enemies/EnemySoldier.h"
#include "game/GameConstants.h"
#include "game/GameController.h"
#include "platform/headless/HeadlessAudio.h"
#include "platform/headless/HeadlessServices.h"
#include "platform/sdl/SdlText.h"
#include "player/DronesManager.h"
#include "player/PlayerController.h"
#include "ui/UIManager.h"

using namespace eng;

namespace {

constexpr float FINGER = 122;  // canvas units: 44 CSS px on a phone whose landscape viewport is 390 px tall
constexpr float TOL = 0.5f;

struct Aspect {
  const char* name;
  int width;  // at a height of 1080 pixels one canvas unit is one pixel
};
const Aspect ASPECTS[] = {{"4:3", 1440}, {"16:10", 1728}, {"16:9", 1920}, {"20:9", 2400}, {"21:9", 2520}};

bool Inside(Rect in, Rect out, float tol = TOL) {
  return in.x >= out.x - tol && in.y >= out.y - tol && in.x + in.w <= out.x + out.w + tol &&
         in.y + in.h <= out.y + out.h + tol;
}
bool Overlap(Rect a, Rect b) {
  const float w = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
  const float h = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
  return w > 1 && h > 1;
}
Rect Clip(Rect r, Rect to) {
  const float x0 = std::max(r.x, to.x), y0 = std::max(r.y, to.y);
  const float x1 = std::min(r.x + r.w, to.x + to.w), y1 = std::min(r.y + r.h, to.y + to.h);
  return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}
std::string Str(Rect r) {
  std::ostringstream o;
  o << "[" << static_cast<int>(r.x) << "," << static_cast<int>(r.y) << " " << static_cast<int>(r.w) << "x"
    << static_cast<int>(r.h) << "]";
  return o.str();
}
std::string PathOf(const GameObject* o) {
  std::string p;
  for (; o && !o->GetComponent<Canvas>(); o = o->parent()) p = p.empty() ? o->name : o->name + "/" + p;
  return p;
}
bool Within(const GameObject* o, const GameObject* root) {
  for (; o; o = o->parent())
    if (o == root) return true;
  return false;
}

// Texts by their ink, measured with every face the game may draw them with: the desktop's
// (what fontconfig finds here) and the phone's (the browser build packs DejaVu Sans and DejaVu
// Sans Condensed Bold).
class Ink {
 public:
  bool Open(std::string& error) {
    if (!fonts_.Open(error)) return false;
    for (int i = 0; i < 2; ++i)
      if (TTF_Font* f = fonts_.Face(i)) faces_[i].push_back(f);
    auto extra = [&](int slot, const std::string& path) {
      if (path.empty()) return;
      if (TTF_Font* f = TTF_OpenFont(path.c_str(), 32)) {
        faces_[slot].push_back(f);
        owned_.push_back(f);
      }
    };
    extra(0, FindFontFile("DejaVu Sans", "DejaVu Sans", false, false));
    extra(1, FindFontFile("DejaVu Sans Condensed:bold", "DejaVu Sans Condensed", true, false));
    return true;
  }
  ~Ink() {
    for (TTF_Font* f : owned_) TTF_CloseFont(f);
  }

  // Where the drawer puts the text's glyphs in its box, widest and tallest of all faces.
  Rect Of(const Text& t, Rect box, float scaleY) const {
    const int px = static_cast<int>(std::lround(t.fontSize * scaleY));
    Rect ink{};
    bool any = false;
    for (TTF_Font* f : faces_[t.font == 1 ? 1 : 0]) {
      TTF_SetFontSize(f, px);
      int w = 0, h = 0;
      if (TTF_SizeUTF8(f, t.text.c_str(), &w, &h) != 0) continue;
      int top = INT_MIN, bottom = INT_MAX;
      for (size_t i = 0; i < t.text.size();) {
        const Uint32 cp = Decode(t.text, i);
        int minx, maxx, miny, maxy, adv;
        if (cp == ' ' || TTF_GlyphMetrics32(f, cp, &minx, &maxx, &miny, &maxy, &adv) != 0) continue;
        top = std::max(top, maxy);
        bottom = std::min(bottom, miny);
      }
      if (top == INT_MIN) continue;
      const float gw = static_cast<float>(w), gh = static_cast<float>(h);
      const float x = t.alignment == TextAlign::Left    ? box.x
                      : t.alignment == TextAlign::Right ? box.x + box.w - gw
                                                        : box.x + (box.w - gw) * 0.5f;
      const float baseline = box.y + (box.h + gh) * 0.5f - static_cast<float>(TTF_FontAscent(f));
      const Rect r{x, baseline + static_cast<float>(bottom), gw, static_cast<float>(top - bottom)};
      if (!any) {
        ink = r;
        any = true;
      } else {
        const float x0 = std::min(ink.x, r.x), y0 = std::min(ink.y, r.y);
        const float x1 = std::max(ink.x + ink.w, r.x + r.w), y1 = std::max(ink.y + ink.h, r.y + r.h);
        ink = {x0, y0, x1 - x0, y1 - y0};
      }
    }
    return ink;
  }

 private:
  static Uint32 Decode(const std::string& s, size_t& i) {
    const auto c = static_cast<unsigned char>(s[i]);
    const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    Uint32 cp = n == 1 ? c : c & (0x3F >> (n - 1));
    for (int k = 1; k < n && i + static_cast<size_t>(k) < s.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + static_cast<size_t>(k)]) & 0x3F);
    i += static_cast<size_t>(n);
    return cp;
  }
  FontSet fonts_;
  std::vector<TTF_Font*> faces_[2];
  std::vector<TTF_Font*> owned_;
};

// Panels whose outer band is a frame: what sits on them keeps inside it. Frame widths in the
// art's own pixels (panel.svg and panel_small.svg: a 30 px rim and its outline).
float FrameOf(const Sprite* s) {
  if (!s) return 0;
  if (s->name == "panel" || s->name == "panel_small") return 36;
  return 0;
}

struct Drawn {
  const GameObject* o;
  Rect box;    // what is drawn: a picture's rectangle, a text's ink
  Rect inner;  // inside a framed panel's frame (the box itself otherwise)
  bool text;
  Rect textBox;  // a text's own box
};
struct Tappable {
  const GameObject* o;
  Rect hit;
};

// One look at the screen: what is drawn and what takes presses on the topmost layer (from the
// last thing that covers the whole screen: a screen's backdrop, a popup's dim).
class Look {
 public:
  Look(Scene& scene, const Ink& ink, Rect safe) : safe_(safe) {
    std::vector<UIDrawItem> items;
    scene.BuildUIDrawList(items);
    const float cw = 1080.0f * static_cast<float>(scene.screen.width) / static_cast<float>(scene.screen.height);
    screen_ = {0, 0, cw, 1080};
    std::vector<std::pair<size_t, Drawn>> drawn;
    size_t start = 0;
    for (size_t i = 0; i < items.size(); ++i) {
      const UIDrawItem& it = items[i];
      const GameObject* o = it.object;
      if (o->GetComponent<Canvas>()) continue;
      if (const auto* layer = o->GetComponent<UILayer>(); layer && layer->modal) modal_ = o, modalFrom_ = i;
      if (IsTappable(o)) tappables_.push_back({i, {o, HitArea(o, it.rect)}});
      if (it.alpha <= 0.01f) continue;
      const Rect grown = Grown(items, it);
      if (const auto* img = o->GetComponent<Image>(); img && img->color.a > 0.01f) {
        const float f = FrameOf(img->sprite);
        Rect inner = grown;
        if (f > 0) {
          const float fx = f / img->sprite->width * grown.w, fy = f / img->sprite->height * grown.h;
          inner = {grown.x + fx, grown.y + fy, grown.w - 2 * fx, grown.h - 2 * fy};
        }
        drawn.push_back({i, {o, grown, inner, false, {}}});
        if (Inside(screen_, grown, 1)) start = drawn.size() - 1;
      }
      if (const auto* t = o->GetComponent<Text>(); t && !t->text.empty() && t->color.a > 0.01f) {
        const Rect r = ink.Of(*t, grown, it.scale.y);
        drawn.push_back({i, {o, r, r, true, grown}});
      }
    }
    const size_t fromItem = drawn.empty() ? 0 : drawn[start].first;
    for (size_t k = start; k < drawn.size(); ++k) drawn_.push_back(drawn[k].second);
    for (auto& [i, t] : tappables_)
      if (i >= fromItem) top_.push_back(t);
    for (auto& [i, d] : drawn)
      if (modal_ && i >= modalFrom_ && !Within(d.o, modal_)) overModal_.push_back(d.o);
  }

  const std::vector<Drawn>& drawn() const { return drawn_; }
  const std::vector<Tappable>& tappables() const { return top_; }

  std::vector<std::string> Problems() const {
    std::vector<std::string> out;
    auto say = [&](const std::string& s) { out.push_back(s); };
    for (const Drawn& d : drawn_) {
      const bool backdrop = Inside(screen_, d.box, 1);
      const bool edgeToEdge = (d.box.x <= 1 && d.box.x + d.box.w >= screen_.w - 1) || (d.box.y <= 1 && d.box.h >= 1079);
      if (!backdrop && !Inside(d.box, screen_))
        say(PathOf(d.o) + " leaves the screen: " + Str(d.box));
      else if (!backdrop && !edgeToEdge && !Inside(d.box, safe_))
        say(PathOf(d.o) + " leaves the safe area " + Str(safe_) + ": " + Str(d.box));
      if (d.text && d.box.w > d.textBox.w + 1)
        say(PathOf(d.o) + " is wider than its box: " + Str(d.box) + " in " + Str(d.textBox));
    }
    for (size_t a = 0; a < drawn_.size(); ++a)
      for (size_t b = a + 1; b < drawn_.size(); ++b) {
        const Drawn& p = drawn_[a];
        const Drawn& q = drawn_[b];
        if (!Overlap(p.box, q.box)) continue;
        const bool pq = Inside(q.box, p.box, 1), qp = Inside(p.box, q.box, 1);
        if (!pq && !qp) {
          say(PathOf(p.o) + " " + Str(p.box) + " overlaps " + PathOf(q.o) + " " + Str(q.box));
          continue;
        }
        const Drawn& outer = pq ? p : q;
        const Drawn& in = pq ? q : p;
        if (!Inside(in.box, outer.inner, 1) && !Inside(outer.box, in.box, 1))
          say(PathOf(in.o) + " " + Str(in.box) + " sits on the frame of " + PathOf(outer.o) + " " + Str(outer.inner));
      }
    for (size_t a = 0; a < top_.size(); ++a) {
      const Rect reach = Clip(top_[a].hit, safe_);
      if (reach.w < FINGER - TOL || reach.h < FINGER - TOL)
        say(PathOf(top_[a].o) + " takes presses over only " + Str(reach));
      for (size_t b = a + 1; b < top_.size(); ++b) {
        const Rect p = top_[a].hit, q = top_[b].hit;
        if (Overlap(p, q) && !Inside(p, q, 1) && !Inside(q, p, 1))
          say("hit areas of " + PathOf(top_[a].o) + " " + Str(p) + " and " + PathOf(top_[b].o) + " " + Str(q) +
              " overlap");
      }
    }
    for (const GameObject* o : overModal_) say(PathOf(o) + " is drawn over the open popup " + PathOf(modal_));
    return out;
  }

 private:
  static bool IsTappable(const GameObject* o) {
    if (o->GetComponent<PointerArea>()) return true;
    const auto* b = o->GetComponent<Button>();
    return b && b->interactable && b->onClick;
  }
  // The box at the largest scale its looping animation gives it (a pulse), about the centre of
  // the animated object.
  static Rect Grown(const std::vector<UIDrawItem>& items, const UIDrawItem& it) {
    for (const GameObject* o = it.object; o && !o->GetComponent<Canvas>(); o = o->parent()) {
      const auto* a = o->GetComponent<Animation>();
      if (!a || !a->isPlaying() || !a->current() || !a->current()->loop) continue;
      float m = 1;
      for (const auto& k : a->current()->scaleX) m = std::max(m, k.value);
      for (const auto& k : a->current()->scaleY) m = std::max(m, k.value);
      const float now = std::max(1e-3f, std::fabs(o->transform.localScale.x));
      if (m <= now) return it.rect;
      for (const UIDrawItem& at : items) {
        if (at.object != o) continue;
        const float cx = at.rect.x + at.rect.w * 0.5f, cy = at.rect.y + at.rect.h * 0.5f, f = m / now;
        const Rect r = it.rect;
        return {cx + (r.x - cx) * f, cy + (r.y - cy) * f, r.w * f, r.h * f};
      }
    }
    return it.rect;
  }
  Rect safe_, screen_;
  std::vector<Drawn> drawn_;
  std::vector<std::pair<size_t, Tappable>> tappables_;
  std::vector<Tappable> top_;
  const GameObject* modal_ = nullptr;
  size_t modalFrom_ = 0;
  std::vector<const GameObject*> overModal_;
};

struct Session {
  explicit Session(int width) {
    Game::Options o;
    o.assetsDir = RS_ASSETS_DIR;
    o.seed = 7;
    o.screen = {width, 1080};
    game = std::make_unique<Game>(o);
    audio = std::make_unique<HeadlessAudio>([this] { return game->scene.time.unscaledTime; });
    game->scene.audio = audio.get();
    game->scene.services = &services;
    game->Start();
    pilot = std::make_unique<Autopilot>(*game);
  }
  std::unique_ptr<Game> game;
  std::unique_ptr<HeadlessAudio> audio;
  HeadlessServices services;
  std::unique_ptr<Autopilot> pilot;
};

class LayoutTest : public ::testing::TestWithParam<Aspect> {
 protected:
  static void SetUpTestSuite() {
    ink_ = new Ink;
    std::string error;
    if (!ink_->Open(error)) FAIL() << error;
  }
  static void TearDownTestSuite() {
    delete ink_;
    ink_ = nullptr;
  }
  static Ink* ink_;
};
Ink* LayoutTest::ink_ = nullptr;

TEST_P(LayoutTest, EveryScreenFitsTheScreenAndEveryButtonAFinger) {
  ASSERT_NE(ink_, nullptr);
  std::vector<std::string> problems;
  for (const tour::Stop& stop : tour::Stops(true)) {
    Session s(GetParam().width);
    stop.play(*s.game, *s.pilot);
    const Look look(s.game->scene, *ink_, s.game->SafeArea());
    EXPECT_FALSE(look.drawn().empty()) << stop.name;
    EXPECT_FALSE(look.tappables().empty()) << stop.name << ": nothing to press";
    for (const std::string& p : look.Problems()) problems.push_back(stop.name + ": " + p);
  }
  std::string all;
  for (const std::string& p : problems) all += "\n  " + p;
  EXPECT_TRUE(problems.empty()) << problems.size() << " problems at " << GetParam().name << ":" << all;
}

// What a phone hides stays free: the cut-out and the rounded corners at the short sides of
// wide phones, the home bar at the bottom.
TEST_P(LayoutTest, TheSafeAreaKeepsClearOfAPhonesCutOutAndHomeBar) {
  Session s(GetParam().width);
  const Rect safe = s.game->SafeArea();
  const float cw = static_cast<float>(GetParam().width);
  EXPECT_TRUE(Inside(safe, {0, 0, cw, 1080}, 0));
  EXPECT_FLOAT_EQ(safe.x + safe.w * 0.5f, cw * 0.5f) << "a phone may be held either way round";
  if (cw / 1080 >= 2) {
    EXPECT_GE(safe.x, 120) << "47 pt of a 390 pt tall viewport";
    EXPECT_GE(safe.y, 50);
  }
  EXPECT_GE(safe.w, 1400) << "the narrowest screen still holds the widest row of buttons";
}

// The display keeps to a thin band at the top; the helicopter at its ceiling (with both drones),
// the enemies at the top of their spawn heights, the bosses and a parachutist all the way
// across stay below it.
TEST_P(LayoutTest, EverythingThatFliesStaysBelowTheDisplay) {
  ASSERT_NE(ink_, nullptr);
  Session s(GetParam().width);
  Game& g = *s.game;
  g.prefs.SetInt(GameConstants::DRONES_LEVEL, tuning::MAX_DRONES);
  tour::Run(g, *s.pilot, 0.5);
  g.StartMission(1);
  tour::Run(g, *s.pilot, 1.0);
  tour::LongDisplay(g, true);
  const float bandBottom = 1080 - tuning::HUD_BAND;
  EXPECT_LE(tuning::HUD_BAND, 1080 / 8) << "a thin band";
  {
    const Look look(g.scene, *ink_, g.SafeArea());
    int shown = 0;
    for (const Drawn& d : look.drawn()) {
      const std::string path = PathOf(d.o);
      if (path.rfind("InGame/", 0) != 0 || path.rfind("InGame/TouchHint", 0) == 0) continue;
      ++shown;
      EXPECT_GE(d.box.y, bandBottom - TOL) << path << " " << Str(d.box) << " hangs below the display's band";
    }
    EXPECT_GE(shown, 8) << "health bar, rescues, score, coins and the pause button";
  }
  Scene& sc = g.scene;
  auto toCanvas = [&](Bounds b) {
    const float k = 1080.0f / (2 * sc.camera.orthographicSize);
    const Vector3 lo = b.Min();
    return Rect{(lo.x - sc.LeftEdge()) * k, (lo.y - sc.BottomEdge()) * k, b.size.x * k, b.size.y * k};
  };
  auto topOf = [&](const GameObject* root) {
    float top = -1e9f;
    for (const SpriteRenderer* r : root->GetComponentsInChildren<SpriteRenderer>(true)) {
      if (!r->sprite || !r->gameObject->activeSelf()) continue;
      const Rect c = toCanvas(r->bounds());
      top = std::max(top, c.y + c.h);
    }
    return top;
  };
  auto below = [&](const std::string& what, float top) {
    EXPECT_LE(top, bandBottom + TOL) << what << " reaches " << top << ", under the display's band from " << bandBottom;
  };

  // Held all the way up: the helicopter rests at its ceiling and the drones catch up.
  g.PressTouch();
  tour::Run(g, *s.pilot, 4.0);
  const auto* limits = g.player->gameObject->GetComponent<HeightLimits>();
  ASSERT_NE(limits, nullptr);
  EXPECT_NEAR(g.player->transform().position().y, limits->ceiling, 1e-3f);
  below("the helicopter at its ceiling", topOf(g.player->gameObject));
  for (DronesManager* d : {g.player->drones1, g.player->drones2}) {
    ASSERT_TRUE(d && d->gameObject->activeInHierarchy());
    below(d->gameObject->name + " at the ceiling", topOf(d->gameObject));
  }
  // Every pooled flying enemy at the top of its spawn heights.
  for (const std::vector<GameObject*>* pool : {&g.gc->enemyListHeli, &g.gc->enemyListJet}) {
    ASSERT_FALSE(pool->empty());
    GameObject* e = pool->front();
    auto* es = e->GetComponent<EnemySoldier>();
    ASSERT_NE(es, nullptr);
    const Vector3 was = e->transform.position();
    e->transform.SetPosition({sc.LeftEdge() + sc.VisibleWidth() * 0.6f, es->maxPosSpawn, 0});
    below(e->name + " at its highest spawn", topOf(e));
    e->transform.SetPosition(was);
  }
  // The bosses where they fight, at the top of their hover.
  for (GameObject* carrier : {g.gc->normalBoss, g.gc->normalBoss2}) {
    GameObject* boss = carrier->Child("Boss");
    ASSERT_NE(boss, nullptr);
    float hover = 0;
    if (const auto* a = boss->GetComponent<Animation>(); a && !a->clips.empty())
      for (const auto& k : a->clips[0]->posY) hover = std::max(hover, k.value);
    below(carrier->name, topOf(boss) + hover * 1080.0f / (2 * sc.camera.orthographicSize));
  }
  below("Big Boss", topOf(g.gc->bigBoss));
  // A parachutist drifting across: watched every frame while it is on the screen.
  GameObject* para = g.gc->parachutist;
  para->SetActive(true);
  float highest = -1e9f;
  int framesSeen = 0;
  for (int i = 0; i < static_cast<int>(tuning::PARACHUTIST_DRIFT_SECONDS * 60) && para->activeSelf(); ++i) {
    sc.Tick();
    const Rect c = toCanvas(para->GetComponent<SpriteRenderer>()->bounds());
    if (c.x + c.w < 0 || c.x > 1080.0f * GetParam().width / 1080) continue;
    ++framesSeen;
    highest = std::max(highest, c.y + c.h);
  }
  EXPECT_GT(framesSeen, 60);
  below("the parachutist", highest);
}

INSTANTIATE_TEST_SUITE_P(EveryShape, LayoutTest, ::testing::ValuesIn(ASPECTS),
                         [](const ::testing::TestParamInfo<Aspect>& info) {
                           std::string n = info.param.name;
                           std::replace(n.begin(), n.end(), ':', 'x');
                           return "Aspect" + n;
                         });

// The checks themselves, on a small screen built to break each rule once.
TEST(LayoutChecks, CatchEachKindOfFault) {
  Ink ink;
  std::string error;
  ASSERT_TRUE(ink.Open(error)) << error;
  Scene scene;
  scene.screen = {1920, 1080};
  scene.BeginBuild();
  GameObject* root = scene.CreateObject("UI");
  root->AddComponent<Canvas>();
  auto node = [&](const std::string& name, GameObject* parent, Vector2 pos, Vector2 size) {
    GameObject* o = scene.CreateObject(name, parent);
    auto* rt = o->AddComponent<RectTransform>();
    rt->anchor = {0, 0};
    rt->pivot = {0, 0};
    rt->size = size;
    o->transform.localPosition = {pos.x, pos.y, 0};
    return o;
  };
  auto picture = [&](const std::string& name, GameObject* parent, Vector2 pos, Vector2 size) {
    GameObject* o = node(name, parent, pos, size);
    o->AddComponent<Image>()->color = {1, 1, 1, 1};
    return o;
  };
  auto button = [&](const std::string& name, Vector2 pos, Vector2 size) {
    GameObject* o = picture(name, root, pos, size);
    o->AddComponent<Button>()->onClick = [] {};
    return o;
  };
  Sprite panelArt;
  panelArt.name = "panel";
  panelArt.width = 1200;
  panelArt.height = 800;
  GameObject* panel = picture("Panel", root, {100, 100}, {1200, 800});
  panel->GetComponent<Image>()->sprite = &panelArt;
  picture("OnTheFrame", panel, {500, 5}, {100, 50});  // inside the panel, on its bottom frame
  picture("Fine", panel, {500, 300}, {100, 100});
  picture("A", root, {1400, 100}, {200, 200});
  picture("B", root, {1500, 150}, {200, 200});    // overlaps A
  picture("Off", root, {1850, 900}, {200, 100});  // leaves the screen
  button("Small", {1400, 500}, {100, 100});       // too small for a finger
  button("Wide", {1400, 700}, {300, 130});        // fine
  auto* hit = button("Grown", {1712, 700}, {100, 100})->GetComponent<Button>();
  hit->minHitSize = {132, 132};  // reaches into Wide's hit area
  GameObject* label = node("Label", root, {1400, 950}, {100, 60});
  auto* t = label->AddComponent<Text>();
  t->text = "MUCH TOO LONG";
  t->fontSize = 40;
  scene.EndBuild();

  const Look look(scene, ink, {0, 0, 1920, 1080});
  std::vector<std::string> problems = look.Problems();
  auto said = [&](const std::string& what) {
    return std::count_if(problems.begin(), problems.end(),
                         [&](const std::string& p) { return p.find(what) != std::string::npos; });
  };
  EXPECT_EQ(said("OnTheFrame [600,105 100x50] sits on the frame of Panel"), 1);
  EXPECT_EQ(said("Fine"), 0);
  EXPECT_EQ(said("A [1400,100 200x200] overlaps B"), 1);
  EXPECT_EQ(said("Off leaves the screen"), 1);
  EXPECT_EQ(said("Small takes presses over only"), 1);
  EXPECT_EQ(said("Grown takes presses"), 0) << "its hit area grew past its picture";
  EXPECT_EQ(said("hit areas of Wide"), 1);
  EXPECT_EQ(said("Label is wider than its box"), 1);
  std::string all;
  for (const std::string& p : problems) all += "\n  " + p;
  EXPECT_EQ(problems.size(), 6u) << all;
}

}  // namespace
