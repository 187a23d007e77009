// The cost of one tick at the busiest moment of each mission, and the heap allocations a tick
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
// makes once the pools have filled. The autopilot flies each mission headless with a fixed
// seed, twice over, and the busiest second of the second flight (most enemies, shots and
// bosses in play) is found; every repetition replays that recorded flight into a fresh game up
// to just before the moment and times the ticks through it.
#include <benchmark/benchmark.h>
#include <execinfo.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "content/Autopilot.h"
#include "content/Game.h"
#include "content/Replay.h"
#include "content/Report.h"
#include "game/GameConstants.h"
#include "game/GameController.h"
#include "game/Prefs.h"
#include "platform/headless/HeadlessAudio.h"
#include "platform/headless/HeadlessServices.h"

// ---- counting every allocation of this binary
static size_t gAllocations = 0;
static bool gTrace = false;  // RS_TRACE_ALLOCS=1: print where each allocation in the window comes from
void* operator new(std::size_t n) {
  ++gAllocations;
  if (gTrace) {
    gTrace = false;
    void* frames[12];
    const int k = backtrace(frames, 12);
    backtrace_symbols_fd(frames, k, 2);
    write(2, "--\n", 3);
    gTrace = true;
  }
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
  return operator new(n);
}
void* operator new(std::size_t n, std::align_val_t a) {
  ++gAllocations;
  if (void* p = std::aligned_alloc(static_cast<size_t>(a),
                                   (n + static_cast<size_t>(a) - 1) / static_cast<size_t>(a) * static_cast<size_t>(a)))
    return p;
  throw std::bad_alloc();
}
// The replaced operators allocate with malloc, so every delete frees with free.
void operator delete(void* p) noexcept {
  std::free(p);
}  // NOLINT
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}

namespace {

constexpr uint64_t SEED = 1;
constexpr int WINDOW_TICKS = 600;  // ten seconds around the busiest moment
constexpr int LEAD_TICKS = 300;

struct Flight {
  std::unique_ptr<Game> game;
  SilentAudio audio{[this] { return game->scene.time.unscaledTime; }};
  eng::HeadlessServices services;
  explicit Flight(int mission) {
    Game::Options o;
    o.assetsDir = RS_ASSETS_DIR;
    o.seed = SEED;
    game = std::make_unique<Game>(o);
    game->scene.audio = &audio;
    game->scene.services = &services;
    // Open on the map, so that the pilot can choose it again for the second flight: a mission
    // started straight away opens nothing by itself.
    game->prefs.SetInt(LevelKey(GameConstants::UNLOCKED_LEVEL, mission), 1);
  }
};

int Load(Game& g) {
  GameController* gc = g.gc;
  int n = 0;
  for (auto* list : {&gc->enemyListHeli, &gc->enemyListJet, &gc->enemyListVehicle})
    for (auto* o : *list) n += o->activeInHierarchy();
  for (const char* tag : {"EAmmo", "EAmmo2"})
    if (auto* h = g.scene.FindWithTag(tag))
      for (auto* o : h->children()) n += o->activeInHierarchy();
  for (auto* b : {gc->normalBoss, gc->normalBoss2, gc->bigBoss}) n += b && b->activeInHierarchy() ? 10 : 0;
  return n;
}

// A mission's busiest moment, kept as the recording of the flight that found it: the autopilot
// flies the mission once in full, so that every pool has filled, then flies it again, and the
// busiest second of that second flight is the moment. Replaying the recording into a fresh game
// with the same seed reaches the very same moment, tick for tick, however the pilot's choices
// would have gone on another flight.
struct Busiest {
  Recording rec;
  uint64_t from = 0;  // the timed window is the WINDOW_TICKS ticks after this one
  int peakLoad = 0;   // the most enemies, shots and bosses in play in the window, as found
};

const Busiest& FindBusiest(int mission) {
  static std::map<int, Busiest> found;
  if (auto it = found.find(mission); it != found.end()) return it->second;
  Busiest& b = found[mission];
  Flight f(mission);
  RunOptions o;
  o.mission = mission;
  o.autoplay = true;
  o.record = &b.rec;
  int ended = 0;
  o.report = [&](const std::string&) { ++ended; };
  long window = 0, best = -1;
  uint64_t at = 0, start = 0;
  std::vector<int> recent(60, 0);
  std::vector<int> loads;  // by tick of the second flight, from its start
  o.afterTick = [&](Game& g, Autopilot* pilot) {
    if (pilot) pilot->repeatMission = mission;
    if (ended >= 2) return false;
    if (ended != 1 || !g.InMission()) return true;
    if (start == 0) start = g.scene.time.tick;
    const int load = Load(g);
    loads.push_back(load);
    const size_t i = g.scene.time.tick % recent.size();
    window += load - recent[i];
    recent[i] = load;
    if (window > best) {
      best = window;
      at = g.scene.time.tick;
    }
    return true;
  };
  RunHeadless(*f.game, o);
  b.from = at > start + LEAD_TICKS ? at - LEAD_TICKS : start;
  for (uint64_t t = b.from + 1; t <= b.from + WINDOW_TICKS && t - start < loads.size(); ++t)
    b.peakLoad = std::max(b.peakLoad, loads[t - start]);
  return b;
}

void BM_BusiestTick(benchmark::State& state) {
  const int mission = static_cast<int>(state.range(0));
  const Busiest& busy = FindBusiest(mission);
  // The recorded flight played back, as the headless run loop plays a replay, up to the window.
  Flight f(mission);
  Game& g = *f.game;
  Player player(g, busy.rec);
  player.Prepare();
  g.Start();
  g.scene.Tick();
  g.StartMission(busy.rec.mission);
  while (g.scene.time.tick < busy.from) {
    player.BeforeTick();
    g.scene.Tick();
  }
  size_t tickAllocs = 0, inputAllocs = 0;
  int load = 0;
  for (auto _ : state) {
    size_t before = gAllocations;
    player.BeforeTick();
    inputAllocs += gAllocations - before;
    before = gAllocations;
    gTrace = std::getenv("RS_TRACE_ALLOCS") != nullptr;
    const auto t0 = std::chrono::steady_clock::now();
    g.scene.Tick();
    const auto t1 = std::chrono::steady_clock::now();
    gTrace = false;
    tickAllocs += gAllocations - before;
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    load = std::max(load, Load(g));
  }
  if (!player.error.empty()) state.SkipWithError(player.error.c_str());
  // The replay is exact or it is worthless: the window must be as busy as it was when found.
  if (load != busy.peakLoad) state.SkipWithError("the replay drifted from the recorded flight");
  const double n = static_cast<double>(state.iterations());
  state.counters["allocsPerTick"] = static_cast<double>(tickAllocs) / n;
  state.counters["inputAllocsPerTick"] = static_cast<double>(inputAllocs) / n;
  state.counters["peakLoad"] = load;
  state.counters["ticksPerSecond"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
  state.SetLabel(g.InMission() ? "in flight" : "mission over");
}

// ---- the game and the autopilot that plays it, apart
// A whole mission flown by the autopilot, as a headless run flies it; each tick's pilot step and
// game tick timed on their own. The run report's ticks per second counts both.
void BM_PilotAndGame(benchmark::State& state) {
  const int mission = static_cast<int>(state.range(0));
  double pilot = 0, game = 0;
  int64_t ticks = 0;
  for (auto _ : state) {
    Flight f(mission);
    RunOptions o;
    o.mission = mission;
    o.autoplay = true;
    o.stopAfterMission = true;
    o.report = [](const std::string&) {};
    auto last = std::chrono::steady_clock::now(), mark = last;
    o.beforeTick = [&](Game&) {  // the pilot has just stepped
      mark = std::chrono::steady_clock::now();
      pilot += std::chrono::duration<double>(mark - last).count();
    };
    o.afterTick = [&](Game&, Autopilot*) {
      last = std::chrono::steady_clock::now();
      game += std::chrono::duration<double>(last - mark).count();
      ++ticks;
      return true;
    };
    RunHeadless(*f.game, o);
    state.SetIterationTime(pilot + game);
  }
  const double n = static_cast<double>(std::max<int64_t>(ticks, 1));
  state.counters["gameUsPerTick"] = game / n * 1e6;
  state.counters["pilotUsPerTick"] = pilot / n * 1e6;
  state.counters["gameTicksPerSecond"] = n / game;
  state.counters["pilotPerGame"] = pilot / game;
}

// ---- how a tick grows with the number of live objects
// A made-up battle at the game's own density (about a hundred things on a 21 x 12 screen),
// on a field that grows with the count in both directions: player shots flying right, enemy
// shots (circles) flying left, enemies (a turning body with its hull as a child collider)
// drifting, coins falling, one helicopter, all on the game's contact layers. Every live object
// has an idle twin in a pool, as the game's pools do. Each object's behaviour wraps it around
// the field, so the crowd stays as dense as it started.
enum ScaleLayer { S_PLAYER = 1, S_PLAYER_SHOTS, S_ENEMY, S_ENEMY_SHOTS, S_PICKUP };

struct Wrap : eng::Behaviour {
  float left = 0, width = 1, bottom = 0, height = 1;
  int contacts = 0;
  void Update() override {
    eng::Vector3 p = transform().localPosition;
    bool moved = false;
    if (p.x > left + width) p.x -= width, moved = true;
    if (p.x < left) p.x += width, moved = true;
    if (p.y < bottom) p.y += height, moved = true;
    if (p.y > bottom + height) p.y -= height, moved = true;
    if (moved) transform().localPosition = p;
  }
  void OnTriggerEnter2D(eng::Collider2D&) override { ++contacts; }
};

struct Spin : eng::Behaviour {
  void Update() override { transform().localRotation += 0.5f; }
};

struct Crowd {
  eng::Scene scene{7};
  explicit Crowd(int live) {
    using namespace eng;
    for (int a = 1; a <= S_PICKUP; ++a)
      for (int b = 1; b <= S_PICKUP; ++b) scene.SetLayersCollide(a, b, false);
    scene.SetLayersCollide(S_PLAYER, S_ENEMY, true);
    scene.SetLayersCollide(S_PLAYER, S_ENEMY_SHOTS, true);
    scene.SetLayersCollide(S_PLAYER, S_PICKUP, true);
    scene.SetLayersCollide(S_PLAYER_SHOTS, S_ENEMY, true);
    const float side = std::sqrt(static_cast<float>(live) / 100.0f);
    const float width = 21.3f * side, height = 12.0f * side;
    Random r(11);
    // Built as the game builds its pools, so that every behaviour is started and runs.
    scene.BeginBuild();
    auto thing = [&](int kind, bool active) {
      GameObject* o = scene.CreateObject("thing");
      o->transform.localPosition = {r.Range(0.0f, width), r.Range(0.0f, height), 0};
      auto* rb = o->AddComponent<Rigidbody2D>();
      rb->gravityScale = 0;
      auto* w = o->AddComponent<Wrap>();
      w->width = width, w->height = height;
      Collider2D* c = nullptr;
      switch (kind) {
        case 0:
        case 1:
        case 2:
        case 3: {  // a player shot
          auto* b = o->AddComponent<BoxCollider2D>();
          b->size = {0.4f, 0.12f};
          c = b, c->layer = S_PLAYER_SHOTS;
          rb->velocity = {18, 0};
          break;
        }
        case 4:
        case 5:
        case 6: {  // an enemy shot
          auto* k = o->AddComponent<CircleCollider2D>();
          k->radius = 0.12f;
          c = k, c->layer = S_ENEMY_SHOTS;
          rb->velocity = {r.Range(-8.0f, -4.0f), r.Range(-2.0f, 2.0f)};
          break;
        }
        case 7:
        case 8: {  // an enemy: the body turns, its hull is a child
          o->AddComponent<Spin>();
          o->transform.localScale = {1.2f, 1.2f, 1};
          GameObject* hull = scene.CreateObject("hull", o);
          hull->transform.localPosition = {0.3f, 0, 0};
          auto* b = hull->AddComponent<BoxCollider2D>();
          b->size = {1.6f, 0.8f};
          c = b, c->layer = S_ENEMY;
          rb->velocity = {r.Range(-3.0f, -1.0f), r.Range(-1.0f, 1.0f)};
          break;
        }
        default: {  // a coin
          auto* k = o->AddComponent<CircleCollider2D>();
          k->radius = 0.3f;
          c = k, c->layer = S_PICKUP;
          rb->velocity = {-2, -1};
          break;
        }
      }
      (void)c;
      o->SetActive(active);
    };
    for (int i = 0; i < live; ++i) {
      thing(i % 10, true);
      thing(i % 10, false);  // its idle twin in the pool
    }
    GameObject* heli = scene.CreateObject("heli");
    heli->transform.localPosition = {3, height * 0.5f, 0};
    heli->AddComponent<Rigidbody2D>()->gravityScale = 0;
    auto* hb = heli->AddComponent<BoxCollider2D>();
    hb->size = {1.7f, 0.7f};
    hb->layer = S_PLAYER;
    scene.EndBuild();
    scene.RunTicks(2);  // every Start run
  }
};

void BM_TickScaling(benchmark::State& state) {
  Crowd crowd(static_cast<int>(state.range(0)));
  crowd.scene.RunTicks(30);
  for (auto _ : state) crowd.scene.Tick();
  state.counters["objects"] = static_cast<double>(state.range(0));
}

}  // namespace

BENCHMARK(BM_PilotAndGame)
    ->DenseRange(1, 6)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ReportAggregatesOnly(true);

BENCHMARK(BM_TickScaling)
    ->Arg(100)
    ->Arg(300)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

BENCHMARK(BM_BusiestTick)
    ->DenseRange(1, 6)
    ->Iterations(WINDOW_TICKS)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
