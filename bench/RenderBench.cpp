// One display frame of a busy mission, drawn by SDL's software renderer offscreen: the worst
// case the game must hold at 60 frames a second when no GPU renderer is available.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "platform/sdl/SdlPlatform.h"

using namespace eng;

namespace {

// Art is drawn so that 90 of its pixels make one world unit: native size at 1080 lines.
constexpr float PPU = 90;

// The constructor lays out the whole battle once and Step moves it on by one frame, so the number
// of objects stays the same however long the benchmark runs. The scene's renderers hold plain
// pointers to art that the sprites list owns, so entries must not be dropped from it while the
// scene is drawn.
struct BusyMission {
  Scene scene;
  std::vector<std::unique_ptr<Sprite>> sprites;
  // strips and stripSpeed run in parallel: entry i of one belongs to entry i of the other, and
  // Strip appends to both.
  std::vector<MeshRenderer*> strips;
  std::vector<float> stripSpeed;
  std::vector<GameObject*> bullets, coins;
  std::vector<ParticleSystem*> effects;
  std::vector<Text*> texts;
  int frame = 0;

  // Sizes are in art pixels, so 180 x 100 comes out as 2 x 1.11 world units. Each Sprite is its
  // own heap object, which keeps the returned pointer good when the list grows.
  const Sprite* Art(const char* name, float w, float h) {
    sprites.push_back(std::make_unique<Sprite>(Sprite{name, w, h, PPU, {0.5f, 0.5f}}));
    return sprites.back().get();
  }
  SpriteRenderer* Put(const Sprite* s, float x, float y, int layer, float rot = 0) {
    GameObject* o = scene.CreateObject(s->name);
    o->transform.localPosition = {x, y, 0};
    o->transform.localRotation = rot;
    auto* r = o->AddComponent<SpriteRenderer>();
    r->sprite = s;
    r->sortingLayer = layer;
    return r;
  }
  // A strip spans the visible width and its object stays put; Step scrolls it by shifting the
  // texture offset.
  void Strip(const Sprite* s, float y, float h, int layer, float speed) {
    GameObject* o = scene.CreateObject(s->name);
    o->transform.localPosition = {0, y, 0};
    auto* m = o->AddComponent<MeshRenderer>();
    m->size = {scene.VisibleWidth(), h};
    m->material.mainTexture = s;
    m->sortingLayer = layer;
    strips.push_back(m);
    stripSpeed.push_back(speed);
  }
  UIDrawItem* dummy = nullptr;
  GameObject* Ui(GameObject* canvas, Vector2 anchor, Vector2 pos, Vector2 size) {
    GameObject* o = scene.CreateObject("ui", canvas);
    auto* rt = o->AddComponent<RectTransform>();
    // One value serves as both anchor and pivot, so an element tied to its parent's top right is
    // also placed by its own top right corner.
    rt->anchor = rt->pivot = anchor;
    rt->size = size;
    o->transform.localPosition = {pos.x, pos.y, 0};
    return o;
  }

  explicit BusyMission(Screen screen) {
    scene.screen = screen;
    scene.camera.orthographicSize = 6;
    // The layer numbers passed to Put and Strip are indices into this list, from 0 for Sky to 5
    // for Front.
    scene.sortingLayers = {"Sky", "Back", "Ground", "Units", "Bullets", "Front"};
    const float w = scene.VisibleWidth();
    // The width follows the view: 1920 pixels at 90 a unit are 21.33 units, and the factor w /
    // 21.34 stretches that to almost exactly w.
    Put(Art("sky_city", 1920 * w / 21.34f, 1080), 0, 0, 0);
    // Speeds rise from the far strips to the near ones, 0.01 here up to 0.1 for the foreground,
    // which gives the parallax.
    Strip(Art("far_city", 1600, 700), -1.0f, 7.8f, 1, 0.01f);
    Strip(Art("far_jungle", 1600, 700), -2.0f, 6.5f, 1, 0.02f);
    Strip(Art("near_city", 1600, 600), -2.6f, 6.0f, 1, 0.035f);
    Strip(Art("ground_city", 1024, 256), -5.0f, 2.0f, 2, 0.06f);

    const Sprite* units[] = {Art("enemy_heli", 180, 100), Art("enemy_jet", 160, 80), Art("enemy_car", 220, 110),
                             Art("tower", 160, 320)};
    // Forty units in ten columns and four rows, the four kinds taking turns: i = 23 is a tower at
    // x = -3.2, y = 1.5.
    for (int i = 0; i < 40; ++i) {
      const float x = -9.5f + static_cast<float>(i % 10) * 2.1f, y = -3.5f + static_cast<float>(i / 10) * 2.5f;
      SpriteRenderer* r = Put(units[i % 4], x, y, 3, i % 4 == 0 ? 6.0f : 0.0f);  // helicopters tilt
      r->flipX = i % 2 == 0;
    }
    Put(Art("heli_body", 260, 120), -7.5f, 1, 3, -4);
    const Sprite* pb = Art("pbullet_1", 36, 10);
    const Sprite* eb = Art("ebullet", 30, 14);
    // Five rows of thirty shots. Every third one is an enemy's and gets its own angle between -20
    // and 19, so i = 6 gives 42 % 40 - 20 = -18; the player's shots stay level.
    for (int i = 0; i < 150; ++i) {
      const bool enemy = i % 3 == 0;
      SpriteRenderer* r =
          Put(enemy ? eb : pb, -10 + static_cast<float>(i % 30) * 0.7f, -4 + static_cast<float>(i / 30) * 2.0f, 4,
              enemy ? static_cast<float>(i * 7 % 40) - 20 : 0);
      bullets.push_back(r->gameObject);
    }
    const Sprite* coin = Art("coin", 56, 56);
    for (int i = 0; i < 60; ++i)
      coins.push_back(
          Put(coin, -8 + static_cast<float>(i % 20) * 0.8f, 2 + static_cast<float>(i / 20) * 0.8f, 4)->gameObject);
    const Sprite* fx[] = {Art("particle_fire", 64, 64), Art("particle_smoke", 64, 64), Art("particle_spark", 24, 24)};
    // Four bursts of 25 make a hundred particles; the fourth effect uses the fire sprite again.
    for (int i = 0; i < 4; ++i) {
      GameObject* o = scene.CreateObject("fx");
      o->transform.localPosition = {-6 + static_cast<float>(i) * 4, static_cast<float>(i % 2), 0};
      auto* ps = o->AddComponent<ParticleSystem>();
      ps->sprite = fx[i % 3];
      ps->burstCount = 25;
      ps->sortingLayer = 4;
      // With equal limits a burst's particles all live for one second, so they die together and
      // Step can start the whole burst again.
      ps->lifetimeMin = ps->lifetimeMax = 1.0f;
      ps->Play();
      effects.push_back(ps);
    }
    Strip(Art("fore_city", 1024, 220), -5.6f, 1.0f, 5, 0.1f);

    GameObject* canvas = scene.CreateObject("hud");
    canvas->AddComponent<Canvas>();
    const char* icons[] = {"hud_hp_frame", "hud_hp_fill", "icon_coin", "icon_pause",   "btn_round",
                           "icon_star",    "icon_star",   "icon_star", "icon_diamond", "touch_hint"};
    const Vector2 anchors[] = {{0, 1}, {0, 1}, {1, 1}, {1, 1}, {1, 0}, {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {1, 1}, {0, 0}};
    for (int i = 0; i < 10; ++i) {
      GameObject* o =
          Ui(canvas, anchors[i], {static_cast<float>(i % 3) * 60, 0}, {i < 2 ? 520.0f : 90.0f, i < 2 ? 56.0f : 90.0f});
      o->AddComponent<Image>()->sprite = Art(icons[i], 90, 90);
    }
    const char* labels[] = {"12 480", "351", "MISSION 3", "87%", "01:42", "x4 COMBO"};
    for (int i = 0; i < 6; ++i) {
      // Labels start at the third anchor, so the list of anchors must stay at least two longer
      // than the list of labels.
      GameObject* o = Ui(canvas, anchors[i + 2], {0, -100}, {420, 80});
      auto* t = o->AddComponent<Text>();
      t->text = labels[i];
      t->fontSize = i == 2 ? 64 : 44;
      t->font = i % 2;
      // The order matters: Step rewrites texts[4], the clock label.
      texts.push_back(t);
    }
  }

  // What changes between two frames of play: scrolling, flying, particles ageing.
  void Step() {
    ++frame;
    for (size_t i = 0; i < strips.size(); ++i) strips[i]->material.mainTextureOffset.x += stripSpeed[i];
    for (GameObject* b : bullets) {
      Vector3& p = b->transform.localPosition;
      p.x += 0.25f;
      // A shot past the right edge goes back by 22 units, for example from 11.25 to -10.75, so the
      // crowd never thins out.
      if (p.x > 11) p.x -= 22;
    }
    // Sixty steps right and sixty left cancel out, so the coins do not wander off in a long run.
    for (GameObject* c : coins) c->transform.localPosition.x += (frame % 120 < 60) ? 0.01f : -0.01f;
    for (ParticleSystem* ps : effects) {
      // A fixed step instead of measured time gives a slow machine the same sequence of frames as
      // a fast one.
      ps->Simulate(1.0f / 60.0f);
      if (ps->isStopped()) ps->Play();
    }
    // The division and remainder come before the addition, so the seconds run from 10 to 59 and
    // the label keeps its length: frame 1470 gives 59 and frame 1500 gives 10 again.
    if (frame % 30 == 0) texts[4]->text = "01:" + std::to_string(10 + frame / 30 % 50);  // the clock ticks
  }
};

// The floor under any frame: one opaque picture the size of the output copied onto it, the
// least a software renderer can do to change every pixel. Median of a few dozen copies, ms.
double FullFrameCopyMs(SDL_Renderer* renderer, int w, int h) {
  Uint32 format = SDL_PIXELFORMAT_RGB888;
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) == 0 && info.num_texture_formats > 0) format = info.texture_formats[0];
  SDL_Texture* t = SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_STATIC, w, h);
  // Zero means that the copy could not be measured; the caller then reports a ratio of 0 instead
  // of dividing by it.
  if (!t) return 0;
  std::vector<Uint32> pixels(static_cast<size_t>(w) * static_cast<size_t>(h), 0xFF336699u);
  SDL_UpdateTexture(t, nullptr, pixels.data(), w * 4);
  // Without blending the copy simply overwrites each pixel, which is what the floor is meant to
  // measure.
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
  std::vector<double> ms;
  for (int i = 0; i < 41; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    SDL_RenderCopy(renderer, t, nullptr, nullptr);
    SDL_RenderPresent(renderer);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  SDL_DestroyTexture(t);
  // Of 41 samples, index 20 has twenty on either side. nth_element puts just that one in its
  // place, so no full sort is needed.
  std::nth_element(ms.begin(), ms.begin() + 20, ms.end());
  return ms[20];
}

void BM_BusyMissionFrame(benchmark::State& state) {
  // The final 0 keeps a driver already chosen in the environment.
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  PlatformOptions o;
  o.offscreen = true;
  o.audio = false;
  o.width = static_cast<int>(state.range(0));
  o.height = static_cast<int>(state.range(1));
  o.assetsDir = RS_ASSETS_DIR;
  SdlPlatform platform;
  std::string error;
  if (!platform.Init(o, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  // Built after Init because it needs the platform's logical screen, and declared after the
  // platform so that it is destroyed first.
  BusyMission m(platform.LogicalScreen());
  // Ninety steps are 1.5 s of play, enough for the one-second bursts to restart and the clock to
  // change.
  for (int i = 0; i < 90; ++i) {  // every raster made before timing starts
    m.Step();
    platform.Draw(m.scene);
  }
  const double copyMs = FullFrameCopyMs(platform.renderer(), o.width, o.height);
  // The plain copies have just painted over the output, so the next Draw must not rely on what was
  // there before.
  platform.ForceRedraw();
  // Timed by hand as well, because the ratio below needs the mean frame time inside this function.
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    m.Step();
    platform.Draw(m.scene);
  }
  const double frameMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() /
                         static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  // Printed beside the frame so that one run shows how far each size is from that floor.
  state.counters["copyMs"] = copyMs;
  // A 6 ms frame against a 2 ms copy gives 3.
  state.counters["xCopy"] = copyMs > 0 ? frameMs / copyMs : 0;
  state.SetLabel(platform.rendererName());
}

// Each pair is the output's width and height. Wall time is used, so work done on other threads or
// spent waiting counts too.
BENCHMARK(BM_BusyMissionFrame)
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->Args({2560, 1440})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

// One particle drawn onto a 1080p target, tinted and faded: turned from its upright raster as it
// is drawn (a turn of 0 is the upright copy), or blended from the samples kept of that turn (as
// the frame after the one that first drew it does), against the floor of blending an upright
// raster where it shows. ns per particle; `pixels` is the box drawn.
void BM_Particle(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0)), degrees = static_cast<int>(state.range(1));
  const bool floor = state.range(2) != 0, kept = state.range(3) != 0;
  SvgCache cache(nullptr, RS_ASSETS_DIR, SDL_PIXELFORMAT_RGB888, true);
  float reach = 0;
  const SDL_Surface* turnable = cache.GetTurnable("particle_fire", size, size, false, false, &reach);
  const PixelRuns* runs = nullptr;  // kept until the cache is asked for more
  const SDL_Surface* upright = cache.GetUpright("particle_fire", size, size, false, false, &runs);
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 1920, 1080, 32, SDL_PIXELFORMAT_RGB888);
  const SDL_Rect all{0, 0, target->w, target->h};
  const SDL_Point box = floor ? SDL_Point{size, size} : TurnedSize(size, size, degrees);
  TurnedSamples samples;
  if (kept && !TurnSamples(turnable, box, degrees, reach, target->format->format, samples)) {
    state.SkipWithError("no samples");
    SDL_FreeSurface(target);
    return;
  }
  int i = 0;
  for (auto _ : state) {
    const SDL_Rect at{100 + (i * 37) % 1600, 100 + (i * 53) % 800, box.x, box.y};
    ++i;
    if (floor)
      BlendTinted(upright, target, at, all, 255, 200, 120, 180, runs);
    else if (kept)
      BlendSamples(samples, target, at, all, 255, 200, 120, 180);
    else
      BlendTurned(turnable, target, at, degrees, all, 255, 200, 120, 180, reach);
    benchmark::DoNotOptimize(target->pixels);
  }
  state.counters["pixels"] = box.x * box.y;
  SDL_FreeSurface(target);
}
BENCHMARK(BM_Particle)
    ->ArgNames({"size", "degrees", "floor", "kept"})
    ->Args({48, 0, 1, 0})
    ->Args({48, 0, 0, 0})
    ->Args({48, 22, 0, 0})
    ->Args({48, 22, 0, 1})
    ->Args({48, 45, 0, 0})
    ->Args({48, 90, 0, 0})
    ->Args({160, 0, 1, 0})
    ->Args({160, 22, 0, 0})
    ->Args({160, 22, 0, 1});

// A tile of a parallax layer (the jungle's near trees, 1000 x 420) drawn onto a 1080p target,
// the whole of it or a band of 64 rows near its foot (as a frame drawn again only where it
// changed clips it): as the pieces are blitted straight onto the window's surface (opaque bands
// filled or copied row by row from their runs, the rest through SDL's run-length blit), against a hand blend over the
// spans where the upright raster shows (opaque stretches copied, edges blended). What a hand
// blend of the layers' edges would gain; the two round the edges differently.
void BM_LayerTile(benchmark::State& state) {
  const bool hand = state.range(0) != 0, band = state.range(1) != 0;
  constexpr int W = 1000, H = 420;
  SvgCache cache(nullptr, RS_ASSETS_DIR, SDL_PIXELFORMAT_RGB888, true);
  const SpriteSurface& pieces = cache.GetSurface("near_jungle", W, H);
  const PixelRuns* runs = nullptr;
  const SDL_Surface* upright = cache.GetUpright("near_jungle", W, H, false, false, &runs);
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 1920, 1080, 32, SDL_PIXELFORMAT_RGB888);
  const SDL_Rect at{300, 500, W, H};
  const SDL_Rect clip = band ? SDL_Rect{0, at.y + H - 120, 1920, 64} : SDL_Rect{0, 0, 1920, 1080};
  for (auto _ : state) {
    if (hand) {
      BlendTinted(upright, target, at, clip, 255, 255, 255, 255, runs);
    } else {
      SDL_SetClipRect(target, &clip);
      for (const SpritePiece& p : pieces.pieces) {
        SDL_Rect d{at.x + p.x, at.y + p.y, p.w, p.h}, area;
        if (p.rows) {
          if (SDL_IntersectRect(&d, &clip, &area)) p.rows->Draw(target, d.x, d.y, area);
          continue;
        }
        SDL_BlitSurface(p.surface, nullptr, target, &d);
      }
      SDL_SetClipRect(target, nullptr);
    }
    benchmark::DoNotOptimize(target->pixels);
  }
  SDL_FreeSurface(target);
}
BENCHMARK(BM_LayerTile)->ArgNames({"hand", "band"})->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1});

}  // namespace

BENCHMARK_MAIN();
