// From launch to the first frame on screen: the platform's offscreen renderer, the game's
// scene (Game::Start), one tick and the first draw, every piece of art rasterised on the way.
// Sound synthesis runs on a worker thread in the app, so it is not part of this.
#include <benchmark/benchmark.h>

#include "OffscreenGame.h"
#include "platform/headless/HeadlessAudio.h"

namespace {

void BM_StartToFirstFrame(benchmark::State& state) {
  for (auto _ : state) {
    OffscreenGame run;
    if (!run.Start(state)) return;
    Game& game = *run.game;
    game.scene.Tick();
    run.platform.Draw(game.scene);
    benchmark::DoNotOptimize(game.scene.time.tick);
  }
}
BENCHMARK(BM_StartToFirstFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The scene alone, with no platform: what a headless run pays before its first tick.
void BM_GameStart(benchmark::State& state) {
  for (auto _ : state) {
    Game::Options o;
    o.assetsDir = RS_ASSETS_DIR;
    Game game(o);
    eng::HeadlessAudio audio;
    game.scene.audio = &audio;
    game.Start();
    benchmark::DoNotOptimize(game.scene.objects().size());
  }
}
BENCHMARK(BM_GameStart)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
