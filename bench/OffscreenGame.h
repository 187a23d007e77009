// The game as the app starts it, on the platform's offscreen renderer at 1920x1080 (SDL's
// software renderer, no window, no sound device): what the start-up and home-screen benchmarks
// measure, up to and including Game::Start.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "content/Game.h"
#include "platform/sdl/SdlPlatform.h"

struct OffscreenGame {
  eng::SdlPlatform platform;
  std::unique_ptr<Game> game;

  // False, with the benchmark skipped for SDL's reason, when the platform cannot start.
  bool Start(benchmark::State& state) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    eng::PlatformOptions po;
    po.offscreen = true;
    po.audio = false;
    po.width = 1920;
    po.height = 1080;
    po.assetsDir = RS_ASSETS_DIR;
    std::string error;
    if (!platform.Init(po, error)) {
      state.SkipWithError(error.c_str());
      return false;
    }
    Game::Options o;
    o.assetsDir = RS_ASSETS_DIR;
    o.screen = platform.LogicalScreen();
    game = std::make_unique<Game>(o);
    game->scene.audio = platform.Audio();
    game->scene.services = &platform;
    game->Start();
    return true;
  }
};
