// The screens' backdrops and the missions' skies rastered whole and a band of rows at a time,
// by the game's own rasteriser and by SDL_image (which the game used before), at a phone's
// canvas (944 x 440) and a desktop's (1920 x 1080). A band is what the browser does of a big
// picture in one frame when it works ahead: 16k pixels, 18 rows of the phone's width.
//   build/bench/SvgBench --benchmark_filter=Band
#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sdl/SdlAssets.h"
#include "platform/svg/SvgRaster.h"

namespace {

const char* const PICTURES[] = {"home_bg", "map_bg", "hangar_bg", "sky_jungle2", "sky_fortress", "sky_snow"};
const int SIZES[][2] = {{944, 440}, {1920, 1080}};
constexpr int BAND_PIXELS = 16 * 1024;

std::string Text(int picture) {
  std::ifstream in(std::string(RS_ASSETS_DIR) + "/art/" + PICTURES[picture] + ".svg", std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void Label(benchmark::State& state, int w, int h) {
  state.SetLabel(std::string(PICTURES[state.range(0)]) + " " + std::to_string(w) + "x" + std::to_string(h));
}

// Rows [from, to) as SDL_image gives them: the whole file read again for every band.
SDL_Surface* SdlRows(const std::string& text, int w, int h, int from, int to) {
  const std::string sized = eng::SizedSvg(text, w, h, from, to);
  SDL_RWops* rw = SDL_RWFromConstMem(sized.data(), static_cast<int>(sized.size()));
  return IMG_LoadSizedSVG_RW(rw, w, to - from);
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int p = 0; p < static_cast<int>(std::size(PICTURES)); ++p)
    for (int s = 0; s < static_cast<int>(std::size(SIZES)); ++s) b->Args({p, s});
  b->Unit(benchmark::kMillisecond);
}

void BM_SdlImageWhole(benchmark::State& state) {
  const std::string text = Text(static_cast<int>(state.range(0)));
  const int w = SIZES[state.range(1)][0], h = SIZES[state.range(1)][1];
  for (auto _ : state) {
    SDL_Surface* s = SdlRows(text, w, h, 0, h);
    benchmark::DoNotOptimize(s);
    SDL_FreeSurface(s);
  }
  Label(state, w, h);
}
BENCHMARK(BM_SdlImageWhole)->Apply(Sizes);

void BM_SdlImageBand(benchmark::State& state) {
  const std::string text = Text(static_cast<int>(state.range(0)));
  const int w = SIZES[state.range(1)][0], h = SIZES[state.range(1)][1];
  const int rows = (BAND_PIXELS + w - 1) / w, from = h / 2;
  for (auto _ : state) {
    SDL_Surface* s = SdlRows(text, w, h, from, from + rows);
    benchmark::DoNotOptimize(s);
    SDL_FreeSurface(s);
  }
  Label(state, w, h);
}
BENCHMARK(BM_SdlImageBand)->Apply(Sizes);

// Ours from the file's text to the whole picture: read, prepared for the size, rastered.
void BM_OursWhole(benchmark::State& state) {
  const std::string text = Text(static_cast<int>(state.range(0)));
  const int w = SIZES[state.range(1)][0], h = SIZES[state.range(1)][1];
  std::vector<uint32_t> px(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (auto _ : state) {
    eng::svg::Picture picture;
    std::string problem;
    eng::svg::Parse(text, picture, problem);
    eng::svg::Raster(picture, w, h).Rows(0, h, px.data(), static_cast<size_t>(w) * 4);
    benchmark::DoNotOptimize(px.data());
  }
  Label(state, w, h);
}
BENCHMARK(BM_OursWhole)->Apply(Sizes);

// What the game does once per picture, and once per size of it.
void BM_OursRead(benchmark::State& state) {
  const std::string text = Text(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    eng::svg::Picture picture;
    std::string problem;
    benchmark::DoNotOptimize(eng::svg::Parse(text, picture, problem));
  }
  Label(state, 0, 0);
}
BENCHMARK(BM_OursRead)->Apply(Sizes);

void BM_OursPrepare(benchmark::State& state) {
  eng::svg::Picture picture;
  std::string problem;
  eng::svg::Parse(Text(static_cast<int>(state.range(0))), picture, problem);
  const int w = SIZES[state.range(1)][0], h = SIZES[state.range(1)][1];
  for (auto _ : state) {
    const eng::svg::Raster raster(picture, w, h);
    benchmark::DoNotOptimize(raster.Bytes());
  }
  Label(state, w, h);
}
BENCHMARK(BM_OursPrepare)->Apply(Sizes);

// A band from the prepared picture: what each band costs once the picture is read and prepared.
void BM_OursBand(benchmark::State& state) {
  eng::svg::Picture picture;
  std::string problem;
  eng::svg::Parse(Text(static_cast<int>(state.range(0))), picture, problem);
  const int w = SIZES[state.range(1)][0], h = SIZES[state.range(1)][1];
  const eng::svg::Raster raster(picture, w, h);
  const int rows = (BAND_PIXELS + w - 1) / w, from = h / 2;
  std::vector<uint32_t> px(static_cast<size_t>(w) * static_cast<size_t>(rows));
  for (auto _ : state) {
    raster.Rows(from, from + rows, px.data(), static_cast<size_t>(w) * 4);
    benchmark::DoNotOptimize(px.data());
  }
  Label(state, w, h);
}
BENCHMARK(BM_OursBand)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
