#include <SDL_image.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/sdl/PngFile.h"

using namespace eng;

namespace {

std::string OutDir() {
  std::string dir = std::string(RS_TEST_BIN_DIR) + "/png_file";
  mkdir(dir.c_str(), 0755);
  return dir;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

struct PictureCase {
  const char* what;
  int width, height;
  int spareWords;  // past the end of each row, as a surface's pitch may have
  bool alpha;
};

// Bands of noise, of ramps along the rows, of ramps down and along, and of flat colour, so that
// each filter is the best somewhere and a filter written wrong shows; the top byte of an opaque
// picture is junk the encoder must ignore.
std::vector<uint32_t> Picture(const PictureCase& c) {
  std::mt19937 random(static_cast<unsigned>(c.width * 131 + c.height));
  const int stride = c.width + c.spareWords;
  std::vector<uint32_t> px(static_cast<size_t>(stride) * c.height, 0xDEADBEEF);
  for (int y = 0; y < c.height; ++y) {
    const uint32_t rowShift = random() & 0xFF;
    for (int x = 0; x < c.width; ++x) {
      const uint32_t along = (x * 7 + rowShift) & 0xFF, both = (x * 3 + y * 5) & 0xFF;
      uint32_t v = 0;
      switch (4 * y / c.height) {
        case 0:
          v = static_cast<uint32_t>(random());
          break;
        case 1:
          v = along << 16 | along << 8 | (255 - along);
          break;
        case 2:
          v = both << 16 | (255 - both) << 8 | both;
          break;
        default:
          v = 0x00FF8000;
          break;
      }
      const uint32_t a = c.alpha ? static_cast<uint32_t>((x * 37 + y) & 0xFF) : random() & 0xFF;
      px[static_cast<size_t>(y) * stride + x] = (a << 24) | (v & 0xFFFFFF);
    }
  }
  return px;
}

TEST(PngFileTest, ReadsBackAsTheSamePixels) {
  const PictureCase cases[] = {
      {"one pixel", 1, 1, 0, false},
      {"odd width, with alpha", 3, 5, 0, true},
      {"odd width, pitch wider than a row", 17, 9, 3, false},
      {"pitch wider than a row, with alpha", 255, 4, 1, true},
      // Bigger than one IDAT chunk's worth once compressed: the noise rows do not pack.
      {"many chunks", 701, 301, 2, false},
      {"many chunks, with alpha", 433, 257, 0, true},
  };
  for (const PictureCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint32_t> px = Picture(c);
    const int pitch = (c.width + c.spareWords) * 4;
    const std::string path = OutDir() + "/read_back.png";
    std::string error;
    ASSERT_TRUE(WritePngFile({c.width, c.height, pitch, px.data(), c.alpha}, path, error)) << error;

    SDL_Surface* read = IMG_Load(path.c_str());
    ASSERT_NE(read, nullptr) << IMG_GetError();
    EXPECT_EQ(SDL_ISPIXELFORMAT_ALPHA(read->format->format), c.alpha) << "RGBA exactly when the picture has alpha";
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(read, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(read);
    ASSERT_NE(argb, nullptr) << SDL_GetError();
    ASSERT_EQ(argb->w, c.width);
    ASSERT_EQ(argb->h, c.height);
    int wrong = 0;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        const uint32_t want = px[static_cast<size_t>(y) * (c.width + c.spareWords) + x] | (c.alpha ? 0 : 0xFF000000);
        const uint32_t got = static_cast<const uint32_t*>(argb->pixels)[y * (argb->pitch / 4) + x];
        if (got != want && wrong++ == 0)
          ADD_FAILURE() << "first wrong pixel at " << x << "," << y << ": " << std::hex << got << " for " << want;
      }
    EXPECT_EQ(wrong, 0);
    SDL_FreeSurface(argb);
  }
}

TEST(PngFileTest, FailuresSayWhyAndSaveNothing) {
  const uint32_t px[4] = {0xFF000000, 0xFFFFFFFF, 0xFF00FF00, 0xFF0000FF};
  const std::string dir = OutDir();
  struct FailureCase {
    std::string path;
    PngPicture picture;
    std::string error;  // how the message starts
    bool leavesNoFile;
  };
  const FailureCase cases[] = {
      {dir + "/no/such/folder/a.png", {2, 2, 8, px, false}, "cannot write " + dir + "/no/such/folder/a.png: ", true},
      {dir + "/empty.png", {0, 2, 8, px, false}, "cannot encode " + dir + "/empty.png: ", true},
      {dir + "/no_pixels.png", {2, 2, 8, nullptr, true}, "cannot encode " + dir + "/no_pixels.png: ", true},
      {dir + "/short_rows.png", {2, 2, 4, px, false}, "cannot encode " + dir + "/short_rows.png: ", true},
      // The file opens but the disk is full: caught at the flush, not reported as saved.
      {"/dev/full", {2, 2, 8, px, false}, "cannot write /dev/full: ", false},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.path);
    if (c.path == "/dev/full" && !Exists(c.path)) continue;
    std::string error;
    EXPECT_FALSE(WritePngFile(c.picture, c.path, error));
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    EXPECT_GT(error.size(), c.error.size()) << "and why";
    if (c.leavesNoFile) {
      EXPECT_FALSE(Exists(c.path));
    }
  }
}

}  // namespace
