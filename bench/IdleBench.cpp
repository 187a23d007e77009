// What the home screen costs while nobody touches it: a second of its frames (two ticks and a
// draw, thirty times, as the window's loop does in the menus) drawn by SDL's software renderer
// offscreen at 1920x1080, where the only thing that moves is the fading TAP TO START label. Its
// time per iteration, in ms, is tenths of a per cent of a core; the menu theme's synthesis is
// SynthBench's ThemeMinute, and the window's own share (presenting, sleeping) is scripts/perf's.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "OffscreenGame.h"

namespace {

void BM_HomeScreenSecond(benchmark::State& state) {
  OffscreenGame run;
  if (!run.Start(state)) return;
  eng::SdlPlatform& platform = run.platform;
  Game& game = *run.game;
  platform.drawer()->aheadSliceSeconds = 0;         // as in a window, where it is done while the loop sleeps
  for (int i = 0; i < 120; ++i) game.scene.Tick();  // the home screen, faded in and settled
  platform.Draw(game.scene);
  int partial = 0, frames = 0;
  for (auto _ : state) {
    for (int f = 0; f < 30; ++f) {
      game.scene.Tick();
      game.scene.Tick();
      platform.Draw(game.scene);
      partial += platform.drawer()->partial() ? 1 : 0;
      ++frames;
    }
  }
  state.counters["partialFrames"] = benchmark::Counter(100.0 * partial / std::max(frames, 1));
}
BENCHMARK(BM_HomeScreenSecond)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
