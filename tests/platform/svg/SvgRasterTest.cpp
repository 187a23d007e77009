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
// stretched unevenly as strips and bars are, against SDL_image's rendering. The art was drawn by
// looking at that, so ours must agree. Where they may differ: anti-aliased edges, by a fraction
// of a pixel (SDL_image steps an edge down its rows in truncated fixed point, so a long slanted
// edge drifts up to ~0.8 px from where the path puts it; ours stays put), and gradients by a unit
// or two of a channel (its ramps are built with truncating arithmetic). So a mean of up to 2 of
// 255 per channel, and at most 2 % of the pixels off by more than VISIBLE, the edges of a
// detailed sprite. A wrong gradient, opacity, cap or join shows in whole areas, well past both.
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
      EXPECT_LT(d.mean, 2.0) << results.back().what;
      EXPECT_LT(d.share, 0.02) << results.back().what;
      if (dump && (d.mean >= 0.5 || d.share >= 0.002)) {
        WritePng(ours, std::string(dump) + "/" + file.stem().string() + "_" + std::to_string(s[0]) + "_ours.png");
        WritePng(theirs, std::string(dump) + "/" + file.stem().string() + "_" + std::to_string(s[0]) + "_sdl.png");
      }
    }
  }
  std::printf("worst against SDL_image (mean channel difference, share of pixels off by more than %d):\n",
              Difference::VISIBLE);
  for (const bool byMean : {true, false}) {
    std::sort(results.begin(), results.end(),
              [&](const Result& a, const Result& b) { return byMean ? a.d.mean > b.d.mean : a.d.share > b.d.share; });
    for (size_t i = 0; i < std::min<size_t>(6, results.size()); ++i)
      std::printf("  %-28s %6.3f %7.4f%%\n", results[i].what.c_str(), results[i].d.mean, results[i].d.share * 100);
  }
}

}  // namespace

namespace {

// Bands of any height, rastered on their own, are the very rows of the whole picture: big
// pictures are made a band at a time, on several threads or a few bands a frame, and must join
// without a seam. Transparent pixels at a band's edge take their colour from the rows beyond it.
TEST(SvgRaster, BandsMakeExactlyTheWholePicture) {
  const std::filesystem::path dir = std::filesystem::path(RS_ASSETS_DIR) / "art";
  const struct {
    const char* name;
    int w, h;
  } pictures[] = {{"home_bg", 944, 440},   {"sky_jungle2", 1280, 720}, {"map_bg", 700, 400},
                  {"near_snow", 900, 300}, {"logo", 500, 240},         {"explosion_glow", 97, 203}};
  for (const auto& p : pictures) {
    svg::Picture picture;
    std::string problem;
    ASSERT_TRUE(svg::Parse(Read(dir / (std::string(p.name) + ".svg")), picture, problem)) << problem;
    const svg::Raster raster(picture, p.w, p.h);
    const size_t pitch = static_cast<size_t>(p.w) * 4;
    std::vector<uint32_t> whole(static_cast<size_t>(p.w) * static_cast<size_t>(p.h));
    raster.Rows(0, p.h, whole.data(), pitch);
    for (const int rows : {1, 7, 18, 64}) {
      std::vector<uint32_t> banded(whole.size(), 0x12345678);
      for (int from = 0; from < p.h; from += rows)
        raster.Rows(from, std::min(p.h, from + rows), &banded[static_cast<size_t>(from) * static_cast<size_t>(p.w)],
                    pitch);
      size_t first = 0;
      while (first < whole.size() && whole[first] == banded[first]) ++first;
      EXPECT_EQ(first, whole.size()) << p.name << " in bands of " << rows << " rows: first difference at row "
                                     << first / static_cast<size_t>(p.w) << ", column "
                                     << first % static_cast<size_t>(p.w);
    }
  }
}

// Text that is no picture is refused with the reason; what a picture holds that we do not draw
// is passed over.
TEST(SvgRaster, ReadsPicturesAndRefusesWhatIsNone) {
  const struct {
    const char* text;
    bool ok;
    const char* problem;  // a part of the reason
    size_t shapes;
  } cases[] = {
      {"this is not an svg at all", false, "no <svg>", 0},
      {"", false, "no <svg>", 0},
      {"<svg width=\"10\" height=\"10\"><rect width=\"5\" height=\"5\"", false, "not closed", 0},
      {"<svg width=\"10\" height=\"10\"><!-- <rect/>", false, "comment", 0},
      {"<svg><rect width=\"5\" height=\"5\"/></svg>", false, "no size", 0},
      {"<svg viewBox=\"0 0 0 10\"><rect width=\"5\" height=\"5\"/></svg>", false, "no size", 0},
      {"<?xml version=\"1.0\"?><!DOCTYPE svg><svg viewBox=\"0 0 10 10\"><rect width=\"5\" height=\"5\"/></svg>", true,
       "", 1},
      {"<svg width=\"10px\" height=\"10\"><rect width=\"5\" height=\"5\" style=\"fill:#f00\"/></svg>", true, "", 1},
      // Unknown elements and what is inside elements that are never drawn are passed over.
      {"<svg viewBox=\"0 0 10 10\"><text x=\"1\">hi<tspan/></text><blink/><clipPath><rect width=\"5\" "
       "height=\"5\"/></clipPath><rect width=\"5\" height=\"5\"/></svg>",
       true, "", 1},
      // Nothing in <defs>, under display="none" or painted with nothing at all is drawn.
      {"<svg viewBox=\"0 0 10 10\"><defs><rect width=\"5\" height=\"5\"/></defs><g display=\"none\"><circle r=\"2\"/>"
       "</g><rect width=\"5\" height=\"5\" fill=\"none\"/><circle r=\"0\"/></svg>",
       true, "", 0},
      // A path is kept up to its first mistake.
      {"<svg viewBox=\"0 0 10 10\"><path d=\"M1 1 L9 1 L9 9 X 4 4\"/><path d=\"oops\"/></svg>", true, "", 1},
  };
  for (const auto& c : cases) {
    svg::Picture picture;
    std::string problem;
    EXPECT_EQ(svg::Parse(c.text, picture, problem), c.ok) << c.text;
    EXPECT_NE(problem.find(c.problem), std::string::npos) << c.text << ": " << problem;
    if (c.ok) {
      EXPECT_EQ(picture.shapes.size(), c.shapes) << c.text;
    }
  }
}

uint32_t Pixel(const std::string& body, int x, int y, int w = 40, int h = 40) {
  const std::string text =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"40\" viewBox=\"0 0 40 "
      "40\">" +
      body + "</svg>";
  return Ours(text, w, h).px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
}

// Which parts of overlapping outlines are inside, under either rule, with the outlines turning
// the same way or opposite ways.
TEST(SvgRaster, FillsByTheNonzeroAndEvenOddRules) {
  const char* outer = "M4 4 L36 4 L36 36 L4 36 Z";     // clockwise on screen
  const char* same = "M12 12 L28 12 L28 28 L12 28 Z";  // inside it, the same way round
  const char* back = "M12 12 L12 28 L28 28 L28 12 Z";  // inside it, the other way round
  const struct {
    const char* inner;
    const char* rule;
    bool centre;  // is the middle, inside both, filled
  } cases[] = {{same, "nonzero", true}, {back, "nonzero", false}, {same, "evenodd", false}, {back, "evenodd", false}};
  for (const auto& c : cases) {
    const std::string body =
        std::string("<path fill=\"#0000ff\" fill-rule=\"") + c.rule + "\" d=\"" + outer + " " + c.inner + "\"/>";
    EXPECT_EQ(Pixel(body, 20, 20) >> 24, c.centre ? 255u : 0u) << c.rule << " " << c.inner;
    EXPECT_EQ(Pixel(body, 8, 20), 0xFF0000FFu) << "between the outlines: " << c.rule;
    EXPECT_EQ(Pixel(body, 2, 20) >> 24, 0u) << "outside: " << c.rule;
  }
  // Self-crossing: a five-pointed star's middle is inside twice.
  const std::string star = "d=\"M20 2 L31 36 L2 14 L38 14 L9 36 Z\"";
  EXPECT_EQ(Pixel("<path fill=\"#000\" " + star + "/>", 20, 20) >> 24, 255u);
  EXPECT_EQ(Pixel("<path fill=\"#000\" fill-rule=\"evenodd\" " + star + "/>", 20, 20) >> 24, 0u);
}

// What the art relies on, as SDL_image drew it when the art was made: a child's opacity takes
// the place of its group's; a gradient spans the shape's own bounds, a radial one as a circle;
// strokes keep one width when the picture is stretched, their caps and joins as asked.
TEST(SvgRaster, PaintsAsTheArtWasDrawn) {
  const struct {
    const char* body;
    int x, y;
    uint32_t expected;
    int w = 40, h = 40;
  } cases[] = {
      {"<g opacity=\"0.5\"><rect width=\"40\" height=\"40\" fill=\"#ff0000\"/></g>", 20, 20, 0x80FF0000},
      {"<g opacity=\"0.5\"><rect width=\"40\" height=\"40\" fill=\"#ff0000\" opacity=\"0.25\"/></g>", 20, 20,
       0x40FF0000},
      {"<g opacity=\"0.5\"><rect width=\"40\" height=\"40\" fill=\"#ff0000\" fill-opacity=\"0.5\"/></g>", 20, 20,
       0x40FF0000},
      // A vertical gradient over a rectangle in the lower half: its top row is the first stop.
      {"<defs><linearGradient id=\"g\" x1=\"0%\" y1=\"0%\" x2=\"0%\" y2=\"100%\"><stop offset=\"0\" "
       "stop-color=\"#000000\"/><stop offset=\"1\" stop-color=\"#ffffff\"/></linearGradient></defs><rect y=\"20\" "
       "width=\"40\" height=\"20\" fill=\"url(#g)\"/>",
       5, 20, 0xFF000000},
      {"<defs><linearGradient id=\"g\" x1=\"0%\" y1=\"0%\" x2=\"0%\" y2=\"100%\"><stop offset=\"0\" "
       "stop-color=\"#000000\"/><stop offset=\"1\" stop-color=\"#ffffff\"/></linearGradient></defs><rect y=\"20\" "
       "width=\"40\" height=\"20\" fill=\"url(#g)\"/>",
       5, 30, 0xFF7F7F7F},
      // Radial over a 40x10 box: a circle of radius sqrt((40^2 + 10^2) / 2) / 2 = 14.6 about its
      // middle, so 10 to the right is 0.69 of the way out, whatever the box's height.
      {"<defs><radialGradient id=\"g\" cx=\"50%\" cy=\"50%\" r=\"50%\"><stop offset=\"0\" stop-color=\"#ffffff\"/>"
       "<stop offset=\"1\" stop-color=\"#000000\"/></radialGradient></defs><rect y=\"15\" width=\"40\" height=\"10\" "
       "fill=\"url(#g)\"/>",
       30, 20, 0xFF4F4F4F},
      // A line 2 wide, the picture stretched to 4 times its height and kept as wide: the average
      // scale, 2.5, makes it 5 rows (77.5 to 82.5), not 8.
      {"<line x1=\"0\" y1=\"20\" x2=\"40\" y2=\"20\" stroke=\"#00ff00\" stroke-width=\"2\"/>", 20, 81, 0xFF00FF00, 40,
       160},
      {"<line x1=\"0\" y1=\"20\" x2=\"40\" y2=\"20\" stroke=\"#00ff00\" stroke-width=\"2\"/>", 20, 83, 0x0000FF00, 40,
       160},
      // Caps: butt ends at the end, round and square go on by half the width.
      {"<line x1=\"10\" y1=\"20\" x2=\"30\" y2=\"20\" stroke=\"#000\" stroke-width=\"8\"/>", 32, 20, 0},
      {"<line x1=\"10\" y1=\"20\" x2=\"30\" y2=\"20\" stroke=\"#000\" stroke-width=\"8\" stroke-linecap=\"round\"/>",
       32, 20, 0xFF000000},
      {"<line x1=\"10\" y1=\"20\" x2=\"30\" y2=\"20\" stroke=\"#000\" stroke-width=\"8\" stroke-linecap=\"round\"/>",
       33, 16, 0},
      {"<line x1=\"10\" y1=\"20\" x2=\"30\" y2=\"20\" stroke=\"#000\" stroke-width=\"8\" stroke-linecap=\"square\"/>",
       33, 16, 0xFF000000},
      // Joins at a right angle's outer corner (30, 10): a miter fills it, bevel and round cut it.
      {"<path d=\"M10 10 L30 10 L30 30\" fill=\"none\" stroke=\"#000\" stroke-width=\"8\"/>", 33, 6, 0xFF000000},
      {"<path d=\"M10 10 L30 10 L30 30\" fill=\"none\" stroke=\"#000\" stroke-width=\"8\" "
       "stroke-linejoin=\"bevel\"/>",
       33, 6, 0},
      {"<path d=\"M10 10 L30 10 L30 30\" fill=\"none\" stroke=\"#000\" stroke-width=\"8\" "
       "stroke-linejoin=\"round\"/>",
       33, 6, 0},
      {"<path d=\"M10 10 L30 10 L30 30\" fill=\"none\" stroke=\"#000\" stroke-width=\"8\" "
       "stroke-linejoin=\"round\"/>",
       32, 8, 0xFF000000},
      // A miter past its limit is beveled: the turn's tip (up to row 5.5) is cut off at row 8.
      {"<path d=\"M2 30 L20 10 L38 30\" fill=\"none\" stroke=\"#000\" stroke-width=\"6\"/>", 20, 7, 0xFF000000},
      {"<path d=\"M2 30 L20 10 L38 30\" fill=\"none\" stroke=\"#000\" stroke-width=\"6\" stroke-miterlimit=\"1\"/>", 20,
       7, 0},
      // Transforms: translate, scale, rotate about a point, and a matrix.
      {"<g transform=\"translate(20,0) scale(2,1)\"><rect width=\"5\" height=\"5\" fill=\"#fff\"/></g>", 29, 2,
       0xFFFFFFFF},
      {"<rect x=\"10\" y=\"18\" width=\"20\" height=\"4\" fill=\"#fff\" transform=\"rotate(90 20 20)\"/>", 20, 12,
       0xFFFFFFFF},
      {"<rect width=\"5\" height=\"5\" fill=\"#fff\" transform=\"matrix(1 0 0 1 30 30)\"/>", 32, 32, 0xFFFFFFFF},
      {"<rect width=\"5\" height=\"5\" fill=\"#fff\" transform=\"matrix(1 0 0 1 30 30)\"/>", 2, 2, 0},
      // Colours written every way the art may write them.
      {"<rect width=\"40\" height=\"40\" fill=\"#f80\"/>", 5, 5, 0xFFFF8800},
      {"<rect width=\"40\" height=\"40\" fill=\"navy\"/>", 5, 5, 0xFF000080},
      {"<rect width=\"40\" height=\"40\" fill=\"rgb(10, 20, 30)\"/>", 5, 5, 0xFF0A141E},
      // Arcs and relative commands: a disc of radius 10 about (20, 20) drawn as two half arcs.
      {"<path d=\"m10 20 a10 10 0 1 0 20 0 a10 10 0 1 0 -20 0z\" fill=\"#fff\"/>", 20, 11, 0xFFFFFFFF},
      {"<path d=\"m10 20 a10 10 0 1 0 20 0 a10 10 0 1 0 -20 0z\" fill=\"#fff\"/>", 12, 12, 0},
  };
  for (const auto& c : cases) {
    const uint32_t got = Pixel(c.body, c.x, c.y, c.w, c.h);
    // Transparent pixels' colour is only what filtering blends from; the rest within rounding.
    const bool clear = (c.expected >> 24) == 0;
    if (clear) {
      EXPECT_EQ(got >> 24, 0u) << c.body << " at " << c.x << "," << c.y;
      continue;
    }
    for (int shift = 0; shift < 32; shift += 8)
      EXPECT_NEAR(static_cast<int>((got >> shift) & 255), static_cast<int>((c.expected >> shift) & 255), 3)
          << c.body << " at " << c.x << "," << c.y << ": " << std::hex << got;
  }
}

}  // namespace
