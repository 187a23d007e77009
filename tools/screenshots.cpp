// Renders every screen, popup and mission in flight to PNG files, for looking at what a player
// sees. Drives the real scene the way a player would (ScreenTour.h).
//   rotorstrike-screenshots OUTDIR [WIDTHxHEIGHT]
#include <charconv>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "ScreenTour.h"
#include "content/Autopilot.h"
#include "content/Game.h"
#include "platform/headless/HeadlessAudio.h"
#include "platform/headless/HeadlessServices.h"
#include "platform/sdl/SdlPlatform.h"

using namespace eng;

namespace {

// WIDTHxHEIGHT, both whole and within what the game draws.
bool ScreenSize(const std::string& text, int& w, int& h) {
  // Splits at the first x, so in "1920x1080x2" the second side is "1080x2" and is refused below.
  const size_t x = text.find('x');
  if (x == std::string::npos) return false;
  // from_chars must consume the whole side: "80.5" stops at the dot and fails, as do an empty
  // side, a leading space or plus sign, and a number too big for int.
  auto side = [](std::string_view s, int& v) {
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && end == s.data() + s.size() && v >= 64 && v <= 16384;
  };
  return side(std::string_view(text).substr(0, x), w) && side(std::string_view(text).substr(x + 1), h);
}

}  // namespace

// Exits with 2 for bad arguments, 1 when the platform, a picture or standard output fails, and 0
// otherwise.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUTDIR [WIDTHxHEIGHT]\n", argv[0]);
    return 2;
  }
  const std::string out = argv[1];
  int w = 1920, h = 1080;
  if (argc > 2 && !ScreenSize(argv[2], w, h)) {
    std::fprintf(stderr, "error: the size wants WIDTHxHEIGHT, each from 64 to 16384, e.g. 1920x1080\n");
    return 2;
  }
  PlatformOptions po;
  po.offscreen = true;
  po.vsync = false;
  po.audio = false;
  po.width = w;
  po.height = h;
  po.assetsDir = RS_ASSETS_DIR;
  po.dataDir = "/tmp/rotorstrike-shots-window";
  SdlPlatform platform;
  std::string error;
  if (!platform.Init(po, error)) {
    std::fprintf(stderr, "error: %s\n", error.c_str());
    return 1;
  }

  int failures = 0;
  // One platform serves all stops, but each gets a new Game with the same seed, so no game state
  // carries over from the stop before.
  for (const tour::Stop& stop : tour::Stops(false)) {
    Game::Options o;
    o.assetsDir = RS_ASSETS_DIR;
    o.seed = 7;
    o.screen = platform.LogicalScreen();
    auto game = std::make_unique<Game>(o);
    // Audio time follows the scene's own unscaled clock, read through the reference to game.
    HeadlessAudio audio([&] { return game->scene.time.unscaledTime; });
    HeadlessServices services;
    game->scene.audio = &audio;
    game->scene.services = &services;
    game->Start();
    Autopilot pilot(*game);
    stop.play(*game, pilot);
    const std::string path = out + "/" + stop.name + ".png";
    // A failed picture is counted and the tour goes on, so one bad path doesn't cost the rest.
    if (!platform.SaveScreenshot(game->scene, path, error)) {
      std::fprintf(stderr, "error: %s\n", error.c_str());
      ++failures;
    } else {
      std::printf("%s\n", path.c_str());
    }
  }
  // printf may only have filled a buffer; flushing here brings out a write error, such as a full
  // disk, while the exit code can still report it.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "error: cannot write to standard output\n");
    return 1;
  }
  return failures ? 1 : 0;
}
