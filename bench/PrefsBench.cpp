// Cost of the saved-progress store: the text format alone, and a full durable save (temp file,
// fsync, rename, folder fsync) on the real disk, which is what a tick that changed something pays.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/Preferences.h"

namespace {

// Even indices become whole numbers and odd ones fractions, so both kinds of value pass through
// the format: i = 4 gives 4000, i = 5 gives 5/3.
std::vector<eng::Preferences::Entry> MakeEntries(int count) {
  std::vector<eng::Preferences::Entry> entries;
  for (int i = 0; i < count; ++i) {
    std::string key = "level " + std::to_string(i) + " best score";
    if (i % 2 == 0) {
      entries.push_back({key, false, i * 1000, 0.0f});
    } else {
      entries.push_back({key, true, 0, static_cast<float>(i) / 3.0f});
    }
  }
  return entries;
}

void BM_Serialize(benchmark::State& state) {
  auto entries = MakeEntries(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(eng::Preferences::Serialize(entries));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Serialize)->Arg(16)->Arg(256);

void BM_Parse(benchmark::State& state) {
  // The text is made once, ahead of the loop, so that only parsing is timed.
  std::string text = eng::Preferences::Serialize(MakeEntries(static_cast<int>(state.range(0))));
  std::vector<eng::Preferences::Entry> out;
  for (auto _ : state) benchmark::DoNotOptimize(eng::Preferences::Parse(text, out));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Parse)->Arg(16)->Arg(256);

void BM_DurableSave(benchmark::State& state) {
  // mkdtemp replaces the six X's in place, so from here on pattern holds the real folder's name.
  std::string pattern = (std::filesystem::temp_directory_path() / "rs-prefs-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    state.SkipWithError("no temp folder");
    return;
  }
  {
    // The inner block destroys the store before its folder is removed below.
    eng::Preferences prefs(pattern);
    prefs.Load();
    // Only the keys are taken from the entries; each is stored as 1.
    for (const auto& e : MakeEntries(static_cast<int>(state.range(0)))) prefs.SetInt(e.key, 1);
    int counter = 0;
    for (auto _ : state) {
      // A new number each round means that every save has a change to write.
      prefs.SetInt("counter", ++counter);
      if (!prefs.Save()) state.SkipWithError("save failed");
    }
  }
  // With an error code passed in, a failed clean-up does not throw.
  std::error_code ec;
  std::filesystem::remove_all(pattern, ec);
}
BENCHMARK(BM_DurableSave)->Arg(16)->Arg(256)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
