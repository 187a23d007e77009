// Cost of one mission's run report against the size of the save it carries: linear in the
// keys (a save may hold over a million of them; each key once, never searched for).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "content/Game.h"
#include "content/Report.h"
#include "platform/headless/HeadlessServices.h"

namespace {

void BM_MissionReport(benchmark::State& state) {
  Game::Options o;
  o.assetsDir = RS_ASSETS_DIR;
  o.seed = 1;
  auto game = std::make_unique<Game>(o);
  SilentAudio audio([&] { return game->scene.time.unscaledTime; });
  eng::HeadlessServices services;
  game->scene.audio = &audio;
  game->scene.services = &services;
  game->Start();
  game->scene.Tick();
  game->StartMission(1);
  for (int i = 0; i < 600 && !game->InMission(); ++i) game->scene.Tick();
  for (int64_t i = 0; i < state.range(0); ++i) game->prefs.SetInt("many" + std::to_string(i), static_cast<int>(i));
  size_t bytes = 0;
  MissionReporter reporter(*game, [&](const std::string& line) { bytes = line.size(); });
  for (auto _ : state) {
    reporter.AfterTick();  // in flight again
    reporter.Finish();     // reported as a timeout
  }
  if (bytes == 0) state.SkipWithError("no report written");
  state.SetComplexityN(state.range(0));
  state.counters["lineBytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_MissionReport)
    ->RangeMultiplier(8)
    ->Range(1 << 9, 1 << 21)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
