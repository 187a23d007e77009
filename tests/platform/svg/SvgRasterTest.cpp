#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sdl/SdlAssets.h"
#include "platform/svg/SvgRaster.h"

using namespace eng;

namespace {

struct Image {
  int w = 0, h = 0;
  std::vector<uint32_t> px;  // ARGB8888, straight alpha
};

Image Ours(const std::string& text, int w, int h) {
  svg::Picture picture;
  std::string problem;
  Image out{w, h, std::vector<uint32_t>(static_cast<size_t>(w) * static_cast<size_t>(h), 0xDEADBEEF)};
  if (!svg::Parse(text, picture, problem)) {
    ADD_FAILURE() << problem;
    return out;
  }
  svg::Raster(picture, w, h).Rows(0, h, out.px.data(), static_cast<size_t>(w) * 4);
  return out;
}

// What SDL_image draws of the same art at the same size, as the game asked for it before.
Image Loaders(const std::string& text, int w, int h) {
  const std::string sized = SizedSvg(text, w, h);
  SDL_RWops* rw = SDL_RWFromConstMem(sized.data(), static_cast<int>(sized.size()));
  SDL_Surface* raw = IMG_LoadSizedSVG_RW(rw, w, h);
  SDL_RWclose(rw);
  Image out{w, h, std::vector<uint32_t>(static_cast<size_t>(w) * static_cast<size_t>(h), 0)};
  if (!raw) {
    ADD_FAILURE() << IMG_GetError();
    return out;
  }
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(raw);
  for (int y = 0; y < std::min(h, argb->h); ++y)
    std::memcpy(&out.px[static_cast<size_t>(y) * static_cast<size_t>(w)],
                static_cast<const uint8_t*>(argb->pixels) + static_cast<size_t>(y) * argb->pitch,
                static_cast<size_t>(std::min(w, argb->w)) * 4);
  SDL_FreeSurface(argb);
  return out;
}

// Differences as a player sees them: colours weighted by their alpha (a transparent pixel's
// colour shows nowhere), alpha itself as it is.
struct Difference {
  double mean = 0;   // per channel, out of 255
  double share = 0;  // of pixels with a channel off by more than VISIBLE
  static constexpr int VISIBLE = 48;
};
Difference Compare(const Image& a, const Image& b) {
  Difference d;
  double sum = 0;
  size_t off = 0;
  for (size_t i = 0; i < a.px.size(); ++i) {
    const uint32_t p = a.px[i], q = b.px[i];
    const int pa = static_cast<int>(p >> 24), qa = static_cast<int>(q >> 24);
    int worst = std::abs(pa - qa);
    sum += worst;
    for (int shift = 0; shift <= 16; shift += 8) {
      const int pc = static_cast<int>((p >> shift) & 255) * pa / 255,
                qc = static_cast<int>((q >> shift) & 255) * qa / 255;
      sum += std::abs(pc - qc);
      worst = std::max(worst, std::abs(pc - qc));
    }
    if (worst > Difference::VISIBLE) ++off;
  }
  d.mean = a.px.empty() ? 0 : sum / (4.0 * static_cast<double>(a.px.size()));
  d.share = a.px.empty() ? 0 : static_cast<double>(off) / static_cast<double>(a.px.size());
  return d;
}

std::string Read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool NaturalSize(const std::string& text, int& w, int& h) {
  svg::Picture picture;
  std::string problem;
  if (!svg::Parse(text, picture, problem)) return false;
  w = static_cast<int>(std::lround(picture.viewW)), h = static_cast<int>(std::lround(picture.viewH));
  return w > 0 && h > 0;
}

void WritePng(const Image& img, const std::string& path) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(img.px.data()), img.w, img.h, 32, img.w * 4,
                                                      SDL_PIXELFORMAT_ARGB8888);
  IMG_SavePNG(s, path.c_str());
  SDL_FreeSurface(s);
}

// Every piece of the game's art at its own size, twice that (within the texture limit) and
// stretched unevenly as strips and bars are, against SDL_image's rendering. The art was drawn
// by looking at that, so ours must agree: anti-aliased edges fall a little differently (a
// mean of a few hundredths of a channel per pixel at most over a whole picture, edges moved by
// a fraction of a pixel), but a wrong gradient, opacity, join or cap shows in whole areas.
TEST(SvgRaster, DrawsEveryAssetAsSdlImageDoes) {
  const std::filesystem::path dir = std::filesystem::path(RS_ASSETS_DIR) / "art";
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.path().extension() == ".svg") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  ASSERT_GT(files.size(), 50u);
  struct Result {
    std::string what;
    Difference d;
  };
  std::vector<Result> results;
  const char* dump = std::getenv("RS_SVG_DUMP");  // a folder: both rasters of the worst as PNGs
  for (const auto& file : files) {
    const std::string text = Read(file);
    int w = 0, h = 0;
    ASSERT_TRUE(NaturalSize(text, w, h)) << file;
    const double twice = std::min(2.0, 2048.0 / std::max(w, h));
    const int sizes[3][2] = {{w, h},
                             {static_cast<int>(w * twice), static_cast<int>(h * twice)},
                             {std::max(1, w * 3 / 2), std::max(1, h * 2 / 3)}};
    for (const auto& s : sizes) {
      const Image ours = Ours(text, s[0], s[1]), theirs = Loaders(text, s[0], s[1]);
      const Difference d = Compare(ours, theirs);
      results.push_back({file.stem().string() + " " + std::to_string(s[0]) + "x" + std::to_string(s[1]), d});
      EXPECT_LT(d.mean, 1.5) << results.back().what;
      EXPECT_LT(d.share, 0.01) << results.back().what;
      if (dump && (d.mean >= 0.5 || d.share >= 0.002)) {
        WritePng(ours, std::string(dump) + "/" + file.stem().string() + "_" + std::to_string(s[0]) + "_ours.png");
        WritePng(theirs, std::string(dump) + "/" + file.stem().string() + "_" + std::to_string(s[0]) + "_sdl.png");
      }
    }
  }
  std::sort(results.begin(), results.end(), [](const Result& a, const Result& b) { return a.d.mean > b.d.mean; });
  std::printf("worst against SDL_image (mean channel difference, share of pixels off by more than %d):\n",
              Difference::VISIBLE);
  for (size_t i = 0; i < std::min<size_t>(12, results.size()); ++i)
    std::printf("  %-28s %6.3f %7.4f%%\n", results[i].what.c_str(), results[i].d.mean, results[i].d.share * 100);
}

}  // namespace
