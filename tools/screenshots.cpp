// Renders every screen and every mission in flight to PNG files, for looking at what a player
// sees. Drives the real scene the way a player would (taps on buttons, holding the touch).
//   rotorstrike-screenshots OUTDIR [WIDTHxHEIGHT]
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "content/Autopilot.h"
#include "content/Game.h"
#include "game/ConstController.h"
#include "game/GameController.h"
#include "platform/headless/HeadlessAudio.h"
#include "platform/headless/HeadlessServices.h"
#include "platform/sdl/SdlPlatform.h"
#include "player/PlayerController.h"
#include "ui/UIManager.h"

using namespace eng;

namespace {

struct Shot {
  std::string name;
  std::function<void(Game&)> play;  // brings the game to the moment of the picture
};

Autopilot* gPilot = nullptr;  // the pilot of the game being shot

// Runs the game; with `flying`, the autopilot holds the touch while a mission is in flight.
void Run(Game& g, double seconds, bool flying = false) {
  const int n = static_cast<int>(std::lround(seconds * 60));
  for (int i = 0; i < n; ++i) {
    if (flying && gPilot && g.InMission()) gPilot->Step();
    g.scene.Tick();
  }
}

bool Tap(Game& g, const std::string& path) {
  if (!g.Tap(path)) {
    std::fprintf(stderr, "no button to tap at %s\n", path.c_str());
    return false;
  }
  Run(g, 0.6);
  return true;
}

// WIDTHxHEIGHT, both whole and within what the game draws.
bool ScreenSize(const std::string& text, int& w, int& h) {
  const size_t x = text.find('x');
  if (x == std::string::npos) return false;
  auto side = [](std::string_view s, int& v) {
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && end == s.data() + s.size() && v >= 64 && v <= 16384;
  };
  return side(std::string_view(text).substr(0, x), w) && side(std::string_view(text).substr(x + 1), h);
}

void Returning(Game& g) {
  g.prefs.SetInt(ConstController::FIRST_TIME_PLAY, 0);
  g.prefs.SetFloat(ConstController::COIN, 3450);
  g.prefs.SetFloat(ConstController::DIAMOND, 12);
  g.prefs.SetInt(ConstController::ARMOR_LEVEL, 4);
  g.prefs.SetInt(ConstController::PLAYER_GUN_LEVEL, 3);
  g.prefs.SetInt(ConstController::DRONES_LEVEL, 2);
  for (int n = 1; n <= 3; ++n) g.prefs.SetInt(LevelKey(ConstController::UNLOCKED_LEVEL, n), 1);
  g.prefs.SetInt(ConstController::LAST_LEVEL, 3);
}

}  // namespace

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

  std::vector<Shot> shots = {
      {"01-home", [](Game& g) { Run(g, 1.0); }},
      {"02-tutorial-1",
       [](Game& g) {
         Run(g, 0.5);
         Tap(g, "Home/TapToStart");
       }},
      {"03-tutorial-4",
       [](Game& g) {
         Run(g, 0.5);
         Tap(g, "Home/TapToStart");
         for (int p = 0; p < 3; ++p) Tap(g, "Tutorials/Page" + std::to_string(p));
       }},
      {"04-options",
       [](Game& g) {
         Run(g, 0.5);
         Tap(g, "Home/Options");
       }},
      {"05-map",
       [](Game& g) {
         Returning(g);
         Run(g, 0.5);
         Tap(g, "Home/TapToStart");
         Run(g, 0.5);
       }},
      {"06-map-locked",
       [](Game& g) {
         Returning(g);
         Run(g, 0.5);
         Tap(g, "Home/TapToStart");
         Tap(g, "Map/Chart/Marker5");
       }},
      {"07-hangar",
       [](Game& g) {
         Returning(g);
         Run(g, 0.5);
         Tap(g, "Home/TapToStart");
         Tap(g, "Map/Play");
       }},
      {"08-shop",
       [](Game& g) {
         Returning(g);
         Run(g, 0.5);
         Tap(g, "Home/TapToStart");
         Tap(g, "Map/Shop");
       }},
      {"09-exit-panel",
       [](Game& g) {
         Run(g, 0.5);
         Tap(g, "Home/Quit");
       }},
      {"10-privacy",
       [](Game& g) {
         Run(g, 0.5);
         Tap(g, "Home/Privacy");
       }},
      {"11-pause",
       [](Game& g) {
         Returning(g);
         Run(g, 0.5);
         g.StartMission(1);
         Run(g, 1);
         g.PressTouch();
         Run(g, 6, true);
         g.HandleKey({Key::Escape, true});
         Run(g, 0.3);
       }},
      {"12-before-touch",
       [](Game& g) {
         Run(g, 0.5);
         g.StartMission(1);
         Run(g, 1.0);
       }},
  };
  for (int m = 0; m <= 6; ++m) {
    shots.push_back({"20-mission-" + std::to_string(m), [m](Game& g) {
                       if (m > 0) Returning(g);
                       Run(g, 0.5);
                       g.StartMission(m);
                       Run(g, 1.0);
                       g.PressTouch();
                       Run(g, 24, true);
                     }});
  }
  shots.push_back({"30-results-failed", [](Game& g) {
                     Returning(g);
                     Run(g, 0.5);
                     g.StartMission(2);
                     Run(g, 1.0);
                     g.PressTouch();
                     Run(g, 3, true);
                     g.player->Dead = true;
                     g.gc->EnemyBonus = 140;
                     g.gc->RescueBonus = 20;
                     g.ui->GameOver();
                     Run(g, 1.0);
                   }});
  shots.push_back({"31-results-training", [](Game& g) {
                     Run(g, 0.5);
                     g.StartMission(0);
                     Run(g, 1.0);
                     g.ui->GameOver();
                     Run(g, 1.0);
                   }});

  int failures = 0;
  for (const Shot& s : shots) {
    Game::Options o;
    o.assetsDir = RS_ASSETS_DIR;
    o.seed = 7;
    o.screen = platform.LogicalScreen();
    auto game = std::make_unique<Game>(o);
    HeadlessAudio audio([&] { return game->scene.time.unscaledTime; });
    HeadlessServices services;
    game->scene.audio = &audio;
    game->scene.services = &services;
    game->Start();
    Autopilot pilot(*game);
    gPilot = &pilot;
    s.play(*game);
    gPilot = nullptr;
    const std::string path = out + "/" + s.name + ".png";
    if (!platform.SaveScreenshot(game->scene, path, error)) {
      std::fprintf(stderr, "error: %s\n", error.c_str());
      ++failures;
    } else {
      std::printf("%s\n", path.c_str());
    }
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "error: cannot write to standard output\n");
    return 1;
  }
  return failures ? 1 : 0;
}
