// How long the sound bank takes to synthesise. The game renders it at start-up, so this is time
// before the music can start: keep "AllClips" well under a second on one core.

#include <benchmark/benchmark.h>

#include <string>

#include "synth/Synth.h"

namespace {

void RenderOrFail(benchmark::State& state, const std::string& name) {
  synth::Pcm pcm;
  std::string error;
  if (!synth::Render(name, RS_ASSETS_DIR, pcm, error)) state.SkipWithError(error.c_str());
  benchmark::DoNotOptimize(pcm.samples.data());
}

void AllClips(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string& name : synth::ClipNames()) RenderOrFail(state, name);
  }
}
BENCHMARK(AllClips)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void OneClip(benchmark::State& state) {
  const std::string& name = synth::ClipNames()[static_cast<size_t>(state.range(0))];
  state.SetLabel(name);
  for (auto _ : state) RenderOrFail(state, name);
}
BENCHMARK(OneClip)->DenseRange(0, 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
