#pragma once
// A small offscreen platform and a folder of flat-coloured test art.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "platform/sdl/SdlAssets.h"
#include "platform/sdl/SdlPlatform.h"

namespace rs_test {

// Written as 0xAARRGGBB with full alpha, the form PixelAt returns.
inline constexpr uint32_t RED = 0xFFFF0000, GREEN = 0xFF00FF00, BLUE = 0xFF0000FF, BLACK = 0xFF000000,
                          MAGENTA = 0xFFFF00FF;

// The static's initializer runs once per process, so later calls just return the path. The process
// id in the folder name keeps test programs running side by side out of each other's files.
inline std::string TestArtDir() {
  static const std::string dir = [] {
    const auto d = std::filesystem::temp_directory_path() / ("rs_platform_art_" + std::to_string(getpid()));
    std::filesystem::create_directories(d / "art");
    auto write = [&](const char* name, const std::string& body) { std::ofstream(d / "art" / name) << body; };
    auto rect = [](const char* fill) {
      return std::string(
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\" viewBox=\"0 0 10 10\">"
                 "<rect x=\"0\" y=\"0\" width=\"10\" height=\"10\" fill=\"") +
             fill + "\"/></svg>";
    };
    write("red.svg", rect("#ff0000"));
    write("green.svg", rect("#00ff00"));
    write("blue.svg", rect("#0000ff"));
    // Left half red, right half blue: shows direction, flips and scrolling.
    write("halves.svg",
          "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"10\" viewBox=\"0 0 20 10\">"
          "<rect x=\"0\" y=\"0\" width=\"10\" height=\"10\" fill=\"#ff0000\"/>"
          "<rect x=\"10\" y=\"0\" width=\"10\" height=\"10\" fill=\"#0000ff\"/></svg>");
    write("broken.svg", "this is not an svg at all");
    return d.string();
  }();
  return dir;
}

// A piece of cut art as a new ARGB8888 surface (an opaque piece's pixels with full alpha).
inline SDL_Surface* PieceAsArgb(const eng::SpritePiece& p) {
  if (p.surface) return SDL_ConvertSurfaceFormat(p.surface, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, p.w, p.h, 32, SDL_PIXELFORMAT_ARGB8888);
  std::vector<uint32_t> row(static_cast<size_t>(p.w));
  for (int y = 0; y < p.h; ++y) {
    p.rows->Read(y, 0, p.w, row.data());
    SDL_ConvertPixels(p.w, 1, p.rows->format(), row.data(), p.w * 4, SDL_PIXELFORMAT_ARGB8888,
                      static_cast<uint8_t*>(out->pixels) + static_cast<ptrdiff_t>(y) * out->pitch, out->pitch);
  }
  return out;
}

// 192x108 output pixels for a 1920x1080 logical screen; the camera's 12 world units make
// 9 output pixels per world unit, and the world's left edge is at x = -32/3.
class OffscreenTest : public ::testing::Test {
 protected:
  // Output pixels per world unit: 108 rows / 12 units.
  static constexpr float K = 9;
  // The 0 passed to setenv keeps an audio driver the environment already names. onLog is attached
  // after Init, so logs holds nothing from the start-up, and the logical screen is read once Init
  // has succeeded.
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    eng::PlatformOptions o;
    o.offscreen = true;
    o.width = 192;
    o.height = 108;
    o.audio = false;
    o.assetsDir = TestArtDir();
    std::string error;
    ASSERT_TRUE(platform.Init(o, error)) << error;
    platform.onLog = [this](const std::string& l) { logs.push_back(l); };
    scene.screen = platform.LogicalScreen();
    scene.camera.orthographicSize = 6;
  }
  // The fixture owns the sprite through a unique_ptr, so the returned pointer stays good when the
  // vector grows and lasts until the test ends.
  eng::Sprite* MakeSprite(const std::string& name, float w = 100, float h = 100) {
    sprites.push_back(std::make_unique<eng::Sprite>());
    eng::Sprite* s = sprites.back().get();
    s->name = name;
    s->width = w;
    s->height = h;
    return s;
  }
  eng::SpriteRenderer* AddSprite(const std::string& art, eng::Vector3 pos, float w = 1, float h = 1) {
    eng::GameObject* o = scene.CreateObject(art);
    o->transform.localPosition = pos;
    auto* r = o->AddComponent<eng::SpriteRenderer>();
    r->sprite = MakeSprite(art, w * 100, h * 100);
    return r;
  }
  // World point to output pixel for this fixture.
  static int PxX(float wx) { return static_cast<int>((wx + 32.0f / 3.0f) * K); }
  // World y points up and pixel rows count down: y = 6 is row 0 and y = 0 is row 54.
  static int PxY(float wy) { return static_cast<int>((6 - wy) * K); }
  // Reads back the whole picture for one pixel. Outside it the result is 0, which no pixel inside
  // can give because the alpha byte is forced on.
  uint32_t PixelAt(int x, int y) {
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    EXPECT_TRUE(platform.ReadPixels(px, w, h));
    if (x < 0 || y < 0 || x >= w || y >= h) return 0;
    return px[static_cast<size_t>(y) * w + x] | 0xFF000000;
  }
  uint32_t DrawAndRead(int x, int y) {
    platform.Draw(scene);
    return PixelAt(x, y);
  }

  // Declared before the scene and therefore destroyed after it, since the scene's renderers point
  // at these sprites.
  std::vector<std::unique_ptr<eng::Sprite>> sprites;
  eng::Scene scene;
  eng::SdlPlatform platform;
  std::vector<std::string> logs;
};

}  // namespace rs_test
