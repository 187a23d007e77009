// The cost of one tick at the busiest moment of each mission, and the heap allocations a tick
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
// makes once the pools have filled. The autopilot flies each mission headless with a fixed
// seed; a first flight finds the busiest second (most enemies, shots and bosses in play), and
// every repetition flies again to just before it and times the ticks through it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>

#include <execinfo.h>
#include <unistd.h>

#include "content/Autopilot.h"
#include "content/Game.h"
#include "content/Report.h"
#include "game/GameController.h"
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
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, std::align_val_t a) {
  ++gAllocations;
  if (void* p = std::aligned_alloc(static_cast<size_t>(a), (n + static_cast<size_t>(a) - 1) / static_cast<size_t>(a) * static_cast<size_t>(a))) return p;
  throw std::bad_alloc();
}
// The replaced operators allocate with malloc, so every delete frees with free.
void operator delete(void* p) noexcept { std::free(p); }  // NOLINT
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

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
    (void)mission;
  }
};

int Load(Game& g) {
  GameController* gc = g.gc;
  int n = 0;
  for (auto* list : {&gc->enemyListT1, &gc->enemyListT2, &gc->enemyListT3})
    for (auto* o : *list) n += o->activeInHierarchy();
  for (const char* tag : {"EAmmo", "EAmmo2"})
    if (auto* h = g.scene.FindWithTag(tag))
      for (auto* o : h->children()) n += o->activeInHierarchy();
  for (auto* b : {gc->normalBoss, gc->normalBoss2, gc->bigBoss}) n += b && b->activeInHierarchy() ? 10 : 0;
  return n;
}

// The tick, counted from the start of the run, where a second's worth of load peaks.
uint64_t firstStart_ = 0;  // the tick the first flight's mission began

uint64_t BusiestTick(int mission) {
  static std::map<int, std::pair<uint64_t, uint64_t>> found;
  if (auto it = found.find(mission); it != found.end()) {
    firstStart_ = it->second.second;
    return it->second.first;
  }
  firstStart_ = 0;
  Flight f(mission);
  RunOptions o;
  o.mission = mission;
  o.autoplay = true;
  o.stopAfterMission = true;
  long window = 0, best = -1;
  uint64_t at = 0;
  std::vector<int> recent(60, 0);
  o.afterTick = [&](Game& g, Autopilot*) {
    if (!g.InMission()) return true;
    if (firstStart_ == 0) firstStart_ = g.scene.time.tick;
    const size_t i = g.scene.time.tick % recent.size();
    window += Load(g) - recent[i];
    recent[i] = Load(g);
    if (window > best) {
      best = window;
      at = g.scene.time.tick;
    }
    return true;
  };
  RunHeadless(*f.game, o);
  const uint64_t t = at > LEAD_TICKS + firstStart_ ? at - LEAD_TICKS : firstStart_ + 1;
  found[mission] = {t, firstStart_};
  return t;
}

void BM_BusiestTick(benchmark::State& state) {
  const int mission = static_cast<int>(state.range(0));
  const uint64_t start = BusiestTick(mission);
  // The mission is flown once in full first, so that every pool has filled; the second flight
  // then goes as far into the mission as the busiest moment was into the first.
  Flight f(mission);
  RunOptions o;
  o.mission = mission;
  o.autoplay = true;
  uint64_t secondStart = 0;
  int ended = 0;
  o.report = [&](const std::string&) { ++ended; };
  o.afterTick = [&](Game& g, Autopilot* pilot) {
    if (pilot) pilot->repeatMission = mission;
    if (ended == 1 && secondStart == 0 && g.InMission()) secondStart = g.scene.time.tick;
    return secondStart == 0 || g.scene.time.tick < secondStart + start - firstStart_;
  };
  RunHeadless(*f.game, o);
  Game& g = *f.game;
  Autopilot pilot(g);
  for (int i = 0; i < 120; ++i) {  // the pilot's first look, outside the window
    pilot.Step();
    g.scene.Tick();
  }
  size_t tickAllocs = 0, pilotAllocs = 0;
  int load = 0;
  for (auto _ : state) {
    size_t before = gAllocations;
    pilot.Step();
    pilotAllocs += gAllocations - before;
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
  const double n = static_cast<double>(state.iterations());
  state.counters["allocsPerTick"] = static_cast<double>(tickAllocs) / n;
  state.counters["pilotAllocsPerTick"] = static_cast<double>(pilotAllocs) / n;
  state.counters["peakLoad"] = load;
  state.counters["ticksPerSecond"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
  state.SetLabel(g.InMission() ? "in flight" : "mission over");
}

}  // namespace

BENCHMARK(BM_BusiestTick)
    ->DenseRange(1, 6)
    ->Iterations(WINDOW_TICKS)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
