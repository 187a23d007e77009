// How long the sound takes to synthesise. The game renders the effects once after its first
// frame ("Effects": time before every effect can be heard) and each theme while it plays
// ("ThemeMinute": one minute of a theme streamed through the game's 3-s ring, so its time per
// minute is the share of a core that music costs).

#include <benchmark/benchmark.h>

#include <string>

#include "synth/Synth.h"

namespace {

const char* THEMES[] = {"menuTheme", "mapTheme", "gameplayTheme"};

bool IsTheme(const std::string& name) {
  for (const char* t : THEMES)
    if (name == t) return true;
  return false;
}

void Effects(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string& name : synth::ClipNames()) {
      if (IsTheme(name)) continue;
      synth::Pcm pcm;
      std::string error;
      if (!synth::Render(name, RS_ASSETS_DIR, pcm, error)) state.SkipWithError(error.c_str());
      benchmark::DoNotOptimize(pcm.samples.data());
    }
  }
}
BENCHMARK(Effects)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void ThemeMinute(benchmark::State& state) {
  const char* name = THEMES[state.range(0)];
  state.SetLabel(name);
  for (auto _ : state) {
    synth::ClipRender job;
    std::string error;
    if (!job.Begin(name, RS_ASSETS_DIR, error)) state.SkipWithError(error.c_str());
    job.RenderAhead(3 * 44100);
    synth::PcmStream& s = *job.Stream();
    while (s.written < 60u * 44100) {
      if (job.Render(2048) == 0) s.played = s.written.load();  // the player keeps up
    }
  }
}
BENCHMARK(ThemeMinute)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
