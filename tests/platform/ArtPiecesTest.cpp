#include <SDL_image.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "PlatformFixture.h"

using namespace eng;
using rs_test::PieceAsArgb;

namespace {

// Horizontal stripes of every kind a piece can be: empty rows, blended rows (a soft circle),
// opaque stripes too thin to stand apart and thick ones, several of them across the edges where
// one band of rows ends and the next begins.
std::string StripesDir() {
  const std::string dir = std::string(RS_TEST_BIN_DIR) + "/art-pieces";
  std::system(("mkdir -p '" + dir + "/art'").c_str());
  std::ofstream(dir + "/art/stripes.svg")
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\" viewBox=\"0 0 100 100\">"
         "<circle cx=\"30\" cy=\"30\" r=\"12\" fill=\"#ff0000\" opacity=\"0.6\"/>"
         "<rect x=\"0\" y=\"17.5\" width=\"100\" height=\"0.6\" fill=\"#0000ff\"/>"
         "<rect x=\"0\" y=\"19\" width=\"100\" height=\"9\" fill=\"#00ff00\"/>"
         "<rect x=\"0\" y=\"36\" width=\"100\" height=\"1\" fill=\"#00ffff\"/>"
         "<rect x=\"0\" y=\"45\" width=\"100\" height=\"30\" fill=\"#ffff00\"/>"
         "<rect x=\"20\" y=\"80\" width=\"60\" height=\"12\" fill=\"#ff00ff\" opacity=\"0.5\"/></svg>";
  std::ofstream(dir + "/art/backdrop.svg")
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\" viewBox=\"0 0 100 100\">"
         "<rect x=\"-1\" y=\"-1\" width=\"102\" height=\"102\" fill=\"#336699\"/>"
         "<circle cx=\"50\" cy=\"50\" r=\"20\" fill=\"#ffcc00\"/></svg>";
  return dir;
}

// The pieces put back together, ARGB8888 row by row; every pixel covered at most once.
std::vector<uint32_t> Assemble(const SpriteSurface& s, int& overlaps) {
  std::vector<uint32_t> px(static_cast<size_t>(s.w) * s.h, 0);
  std::vector<char> covered(px.size(), 0);
  overlaps = 0;
  for (const SpritePiece& p : s.pieces) {
    SDL_Surface* c = PieceAsArgb(p);
    for (int y = 0; y < c->h; ++y)
      for (int x = 0; x < c->w; ++x) {
        const size_t at = static_cast<size_t>(p.y + y) * s.w + p.x + x;
        overlaps += covered[at];
        covered[at] = 1;
        uint32_t v = static_cast<const uint32_t*>(c->pixels)[y * c->pitch / 4 + x];
        px[at] = v;
      }
    SDL_FreeSurface(c);
  }
  return px;
}

}  // namespace

// A big picture is cut band by band as it is rastered, never whole; the pieces must be the very
// picture that the same bands give when put together whole, cover it exactly once, and keep to
// the rules of a cut: within the texture limit, opaque pieces wholly opaque and tall enough to be
// worth copying apart, blended ones short enough for the run-length encoder.
TEST(ArtPieces, APictureCutBandByBandIsThePictureMadeWhole) {
  const std::string dir = StripesDir();
  struct Case {
    int w, h;
    bool flipX, flipY;
  } cases[] = {{1000, 700, false, false}, {1000, 700, true, true}, {1024, 1000, false, true}, {900, 333, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + (c.flipX ? " flipX" : "") +
                 (c.flipY ? " flipY" : ""));
    SvgCache cache(nullptr, dir, SDL_PIXELFORMAT_RGB888, true);
    // The upright raster that particles are turned from is the same picture made whole, in the same bands.
    const SDL_Surface* whole = cache.GetUpright("stripes", c.w, c.h, c.flipX, c.flipY);
    ASSERT_TRUE(whole);
    const SpriteSurface& s = cache.GetSurface("stripes", c.w, c.h, c.flipX, c.flipY);
    ASSERT_FALSE(s.placeholder);
    int overlaps = 0;
    const std::vector<uint32_t> got = Assemble(s, overlaps);
    EXPECT_EQ(overlaps, 0);
    int differ = 0, uncovered = 0;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        const uint32_t want = static_cast<const uint32_t*>(whole->pixels)[y * whole->pitch / 4 + x];
        const uint32_t have = got[static_cast<size_t>(y) * c.w + x];
        if ((want >> 24) == 0) {
          uncovered += (have >> 24) != 0;  // nothing shows where nothing shows
          continue;
        }
        differ += have != want;
      }
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(uncovered, 0);
    int opaque = 0, blended = 0;
    for (const SpritePiece& p : s.pieces) {
      EXPECT_LE(p.w, MAX_TEXTURE_SIZE);
      EXPECT_LE(p.y + p.h, c.h);
      if (p.opaque) {
        ++opaque;
        EXPECT_GE(p.h, 8) << "at row " << p.y;
        ASSERT_TRUE(p.rows);
        EXPECT_EQ(p.rows->format(), static_cast<Uint32>(SDL_PIXELFORMAT_RGB888))
            << "in the target's own format, so that drawing it is a plain copy";
      } else {
        ++blended;
        EXPECT_LE(p.h, 64) << "at row " << p.y;
      }
    }
    EXPECT_GE(opaque, 2) << "the thick stripes are copied without blending";
    EXPECT_GE(blended, 3);
    // Rows hidden under the picture are the rows of its opaque pieces across the whole width.
    int hiddenRows = 0;
    for (const auto& [a, b] : s.opaqueRows) hiddenRows += b - a;
    int opaqueRowsOfPieces = 0;
    for (const SpritePiece& p : s.pieces)
      if (p.opaque) opaqueRowsOfPieces += p.h;
    EXPECT_EQ(hiddenRows, opaqueRowsOfPieces);
  }
}

// Made ahead a band per slice (as the browser does it) or taken by a frame half-way, a picture is
// the one a frame makes on the spot, flips and all.
TEST(ArtPieces, AheadABandPerSliceGivesTheSamePieces) {
  const std::string dir = StripesDir();
  SvgCache plain(nullptr, dir, SDL_PIXELFORMAT_RGB888, true);
  int overlaps = 0;
  const std::vector<uint32_t> expected = Assemble(plain.GetSurface("stripes", 1000, 700, true, true), overlaps);
  for (const bool onWorker : {false, true})
    for (const int slicesFirst : {-1, 2}) {
      SCOPED_TRACE(std::string(onWorker ? "worker " : "slices ") + std::to_string(slicesFirst));
      SvgCache cache(nullptr, dir, SDL_PIXELFORMAT_RGB888, true);
      cache.aheadOnWorker = onWorker;
      cache.Ahead(SvgCache::Kind::Surface, "stripes", 1000, 700, true, true);
      int slices = 0;
      while ((slicesFirst < 0 || slices < slicesFirst) && cache.WorkAhead(1e-6)) ++slices;
      if (!onWorker) {
        EXPECT_GE(slices, 2) << "one band a slice";
      }
      EXPECT_EQ(Assemble(cache.GetSurface("stripes", 1000, 700, true, true), overlaps), expected);
      EXPECT_EQ(cache.rasterisations, 1);
    }
}

// A frame that makes a big raster of its own has changed screens: the big opaque art it did not
// draw (the backdrop of the screen before) is let go at its end, not seconds later, unless it is
// wanted soon; big sprites that come and go within a screen and small art stay.
TEST(ArtPieces, ANewScreensBigArtLetsGoOfTheUndrawnOldBackdrop) {
  const std::string dir = StripesDir();
  SvgCache cache(nullptr, dir, SDL_PIXELFORMAT_RGB888, true);
  ASSERT_TRUE(cache.GetSurface("backdrop", 1000, 700).opaque);  // the old screen's backdrop
  cache.GetSurface("stripes", 1000, 700);                       // a big sprite, not opaque
  cache.GetSurface("stripes", 40, 40);                          // a button
  cache.EndFrame();
  cache.GetSurface("stripes", 40, 40);
  cache.EndFrame();
  EXPECT_EQ(cache.TextureCount(), 3u) << "a frame that made nothing big lets nothing go";
  cache.Ahead(SvgCache::Kind::Surface, "backdrop", 1000, 700);  // wanted soon: the way back
  cache.GetSurface("backdrop", 1100, 700);                      // the new screen's
  cache.EndFrame();
  EXPECT_EQ(cache.TextureCount(), 4u);
  cache.ForgetAhead();
  cache.GetSurface("backdrop", 1200, 700);
  cache.EndFrame();
  EXPECT_EQ(cache.TextureCount(), 3u) << "the new backdrop, the big sprite and the button";
  const int before = cache.rasterisations;
  cache.GetSurface("backdrop", 1200, 700);
  cache.GetSurface("stripes", 1000, 700);
  cache.GetSurface("stripes", 40, 40);
  EXPECT_EQ(cache.rasterisations, before);
}
