// rotorstrike-sounds OUTDIR [ASSETS_DIR]: renders every clip of the sound bank into OUTDIR/<name>.wav,
// so the recipes can be checked with a player or with `sox file.wav -n stat`.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "synth/Synth.h"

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
  int failures = 0;
  double totalMs = 0.0;
  for (const std::string& name : synth::ClipNames()) {
    synth::Pcm pcm;
    std::string error;
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = synth::Render(name, assetsDir, pcm, error);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    totalMs += ms;
    if (!ok || !synth::WriteWav(pcm, outDir + "/" + name + ".wav", error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      ++failures;
      continue;
    }
    std::printf("%-20s %7.2f s %s %7.1f ms\n", name.c_str(), pcm.Seconds(), pcm.loop ? "loop" : "    ", ms);
  }
  std::printf("total render %.1f ms\n", totalMs);
  return failures == 0 ? 0 : 1;
}
