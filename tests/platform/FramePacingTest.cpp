// What the window's loop does to keep frames on time that can be told without a clock: how early
// it wakes for a frame, and which work gives memory back to the system (a trim walks the heap,
// and what it gives back is faulted in again when it is taken).
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/sdl/SdlAssets.h"
#include "platform/sdl/SdlPlatform.h"

using namespace eng;

namespace {

constexpr double MS = 0.001, CAP60 = 1.0 / 60;

}  // namespace

// The lead follows the loop's usual work, ignores one long frame, never falls under 8 ms (a
// frame with twice the usual work, or a sleep a few ms late, is then still on time) and never
// exceeds the frame itself.
TEST(FramePacing, TheLoopWakesByItsUsualWorkAndNeverLaterThan8msBefore) {
  struct Case {
    const char* what;
    std::vector<double> work;  // seconds, the last frames'
    double cap, lead;
  };
  const Case cases[] = {
      {"light work: 8 ms", {2 * MS, 1 * MS, 2 * MS, 1.5 * MS}, CAP60, 8 * MS},
      {"no frames yet", {0, 0, 0, 0}, CAP60, 8 * MS},
      {"one long frame does not count", {2 * MS, 14 * MS, 2 * MS, 1 * MS}, CAP60, 8 * MS},
      {"two long frames do", {9 * MS, 2 * MS, 10 * MS, 1 * MS}, CAP60, 9 * MS + WAKE_MARGIN_SECONDS},
      {"never more than the frame", {20 * MS, 25 * MS, 30 * MS, 1 * MS}, CAP60, CAP60},
      {"a slower cap, the same 8 ms", {2 * MS, 3 * MS, 2 * MS, 1 * MS}, 1.0 / 30, 8 * MS},
      {"a faster cap, the whole frame", {1 * MS, 1 * MS, 1 * MS, 1 * MS}, 1.0 / 144, 1.0 / 144},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(WakeLead(c.work.data(), static_cast<int>(c.work.size()), c.cap), c.lead, 1e-9);
  }
}

#ifdef __GLIBC__
// Memory goes back to the system when the art asked for ahead is done, not after each frame that
// made art of its own: a picture growing frame by frame trimmed the heap in every wait, and gave
// back what the next frame took again.
TEST(FramePacing, OnlyArtMadeAheadGivesMemoryBack) {
  const std::string dir = std::string(RS_TEST_BIN_DIR) + "/frame-pacing";
  std::system(("mkdir -p '" + dir + "/art'").c_str());
  std::ofstream(dir + "/art/disc.svg")
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\" viewBox=\"0 0 100 100\">"
         "<circle cx=\"50\" cy=\"50\" r=\"40\" fill=\"#ffcc00\"/></svg>";
  SvgCache cache(nullptr, dir, SDL_PIXELFORMAT_RGB888, true);
  for (int size = 40; size < 50; ++size) {  // a frame's own art at a new size each frame
    cache.GetSurface("disc", size, size);
    cache.EndFrame();
    EXPECT_FALSE(cache.WorkAhead(1));
  }
  EXPECT_EQ(cache.trims, 0) << "nothing was made ahead";
  cache.Ahead(SvgCache::Kind::Surface, "disc", 64, 64);
  cache.Ahead(SvgCache::Kind::Upright, "disc", 80, 80);
  while (cache.WorkAhead(1)) {
  }
  EXPECT_EQ(cache.aheadRasterisations, 2);
  EXPECT_EQ(cache.trims, 1) << "once, when what was asked is made";
  EXPECT_FALSE(cache.WorkAhead(1));
  EXPECT_EQ(cache.trims, 1) << "and not again with nothing new";
}
#endif
