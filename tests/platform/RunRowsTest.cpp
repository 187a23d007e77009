#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sdl/RunRows.h"

using eng::RunRows;

namespace {

// Rows of every shape a run can take: flat ones, runs just long enough and just too short, at
// either end, between noise, and noise alone. Pixels are opaque RGB888 (no alpha byte).
std::vector<uint32_t> Picture(int w, int h) {
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  uint32_t seed = 12345;
  auto noise = [&] { return (seed = seed * 1103515245u + 12345u) >> 8 & 0xFFFFFF; };
  for (int y = 0; y < h; ++y) {
    uint32_t* row = &px[static_cast<size_t>(y) * w];
    for (int x = 0; x < w; ++x) {
      switch (y % 5) {
        case 0:
          row[x] = 0x102030u + static_cast<uint32_t>(y);
          break;  // a gradient's flat row
        case 1:
          row[x] = noise();
          break;
        case 2:
          row[x] = x < RunRows::MIN_FILL || x >= w - RunRows::MIN_FILL ? 0x00FF00u : noise();
          break;
        case 3:
          row[x] = (x / (RunRows::MIN_FILL - 1)) % 2 ? 0x0000FFu : 0xFF0000u;
          break;  // runs too short
        default:
          row[x] = x > w / 3 && x < w / 3 + RunRows::MIN_FILL + 3 ? 0xABCDEFu : noise();
          break;
      }
    }
  }
  return px;
}

size_t BytesOf(const std::vector<uint32_t>& px, int w, int h) {
  RunRows rows(w, h, SDL_PIXELFORMAT_RGB888);
  for (int y = 0; y < h; ++y) rows.Add(&px[static_cast<size_t>(y) * w]);
  rows.Finish();
  return rows.Bytes();
}

}  // namespace

// Whatever the rows hold, reading them back and drawing them anywhere, clipped anyhow, gives the
// very pixels a plain copy would: in the rows' own format, and converted into another.
TEST(RunRows, DrawnAnywhereTheyAreAPlainCopy) {
  const int W = 300, H = 40;
  const std::vector<uint32_t> px = Picture(W, H);
  RunRows rows(W, H, SDL_PIXELFORMAT_RGB888);
  for (int y = 0; y < H; ++y) rows.Add(&px[static_cast<size_t>(y) * W]);
  rows.Finish();
  ASSERT_EQ(rows.h(), H);
  std::vector<uint32_t> got(W);
  for (int y = 0; y < H; ++y) {
    rows.Read(y, 0, W, got.data());
    ASSERT_EQ(got, std::vector<uint32_t>(px.begin() + y * W, px.begin() + (y + 1) * W)) << "row " << y;
  }
  struct Case {
    int x, y;
    SDL_Rect clip;
    Uint32 target;
  } cases[] = {
      {0, 0, {0, 0, 320, 60}, SDL_PIXELFORMAT_RGB888},      // whole
      {-17, -3, {0, 0, 320, 60}, SDL_PIXELFORMAT_RGB888},   // hanging off the top left
      {40, 25, {0, 0, 320, 60}, SDL_PIXELFORMAT_RGB888},    // hanging off the bottom right
      {5, 5, {21, 9, 3, 7}, SDL_PIXELFORMAT_RGB888},        // a clip inside one run
      {5, 5, {110, 6, 50, 30}, SDL_PIXELFORMAT_RGB888},     // a clip across runs
      {-9, 2, {0, 10, 320, 20}, SDL_PIXELFORMAT_ARGB8888},  // another format: converted
      {12, 0, {30, 0, 200, 60}, SDL_PIXELFORMAT_ABGR8888},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " clip " + std::to_string(c.clip.x) + "," +
                 std::to_string(c.clip.y) + " " + std::to_string(c.clip.w) + "x" + std::to_string(c.clip.h) + " " +
                 SDL_GetPixelFormatName(c.target));
    SDL_Surface* drawn = SDL_CreateRGBSurfaceWithFormat(0, 320, 60, 32, c.target);
    SDL_Surface* copied = SDL_CreateRGBSurfaceWithFormat(0, 320, 60, 32, c.target);
    SDL_Surface* source =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(px.data()), W, H, 32, W * 4, SDL_PIXELFORMAT_RGB888);
    SDL_FillRect(drawn, nullptr, 0x5A5A5A5A), SDL_FillRect(copied, nullptr, 0x5A5A5A5A);
    SDL_Rect d{c.x, c.y, W, H};
    SDL_SetClipRect(copied, &c.clip);
    SDL_BlitSurface(source, nullptr, copied, &d);
    rows.Draw(drawn, c.x, c.y, c.clip);
    int differ = 0;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 320; ++x)
        differ += static_cast<const uint32_t*>(drawn->pixels)[y * drawn->pitch / 4 + x] !=
                  static_cast<const uint32_t*>(copied->pixels)[y * copied->pitch / 4 + x];
    EXPECT_EQ(differ, 0);
    SDL_FreeSurface(source), SDL_FreeSurface(copied), SDL_FreeSurface(drawn);
  }
}

// A sky's flat rows keep a colour each, not a row of pixels; noise keeps its pixels.
TEST(RunRows, FlatRowsCostAColourNotTheirPixels) {
  const int W = 1000, H = 200;
  std::vector<uint32_t> flat(static_cast<size_t>(W) * H), noisy(flat.size());
  for (size_t i = 0; i < flat.size(); ++i) flat[i] = static_cast<uint32_t>(i / W), noisy[i] = static_cast<uint32_t>(i);
  EXPECT_LT(BytesOf(flat, W, H), flat.size() * 4 / 50);
  EXPECT_GE(BytesOf(noisy, W, H), noisy.size() * 4);
}
