// rotorstrike-sounds OUTDIR [ASSETS_DIR]: renders every clip of the sound bank into OUTDIR/<name>.wav,
// so the recipes can be checked with a player or with `sox file.wav -n stat`. Each clip is rendered
// in slices, as the game does, and the line tells its length, its render time (all of it, and the
// slowest slice), its peak and the working memory it needed besides its samples.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "synth/Synth.h"

namespace {
const size_t SLICE = 4096;  // frames, about 93 ms of sound
}

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s OUTDIR [ASSETS_DIR]\n", argv[0]);
    return 2;
  }
  const std::string outDir = argv[1];
  const std::string assetsDir = argc == 3 ? argv[2] : RS_ASSETS_DIR;
  std::error_code ec;
  std::filesystem::create_directories(outDir, ec);
  if (ec) {
    std::fprintf(stderr, "%s: cannot create: %s\n", outDir.c_str(), ec.message().c_str());
    return 1;
  }
  using Clock = std::chrono::steady_clock;
  auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  int failures = 0;
  double totalMs = 0.0;
  std::printf("%-20s %8s      %9s %9s %8s %9s\n", "clip", "length", "render", "slice max", "peak", "scratch");
  for (const std::string& name : synth::ClipNames()) {
    synth::ClipRender job;
    synth::Pcm pcm;
    std::string error;
    const auto t0 = Clock::now();
    bool ok = job.Begin(name, assetsDir, error);
    double worst = 0.0;
    while (ok && !job.Done()) {
      const auto s0 = Clock::now();
      job.Render(SLICE);
      worst = std::max(worst, ms(Clock::now() - s0));
    }
    const size_t scratch = job.PeakScratchBytes();
    const float mix = job.MixPeakDb();
    const bool music = job.Music();
    ok = ok && job.Take(pcm, error);
    const double took = ms(Clock::now() - t0);
    totalMs += took;
    if (!ok || !synth::WriteWav(pcm, outDir + "/" + name + ".wav", error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      ++failures;
      continue;
    }
    int peak = 0;
    for (int16_t s : pcm.samples) peak = std::max(peak, s < 0 ? -s : static_cast<int>(s));
    std::printf("%-20s %7.2f s %s %6.1f ms %6.2f ms %5.1f dB %6.2f MB", name.c_str(), pcm.Seconds(),
                pcm.loop ? "loop" : "    ", took, worst, 20.0 * std::log10(std::max(peak, 1) / 32768.0), scratch / 1e6);
    if (music) std::printf("   mix peaks at %+.1f dB of its level", mix);
    std::printf("\n");
  }
  std::printf("total render %.1f ms\n", totalMs);
  return failures == 0 ? 0 : 1;
}
