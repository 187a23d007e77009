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

}  // namespace

BENCHMARK(BM_BusiestTick)
    ->DenseRange(1, 6)
    ->Iterations(WINDOW_TICKS)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
