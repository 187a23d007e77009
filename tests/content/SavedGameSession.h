#pragma once
// One real game over a data folder, with headless sound and services: what a player meets when
// the game starts on the save in that folder.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "content/Game.h"
#include "engine/Preferences.h"
#include "platform/headless/HeadlessAudio.h"
#include "platform/headless/HeadlessServices.h"

struct SavedGameSession {
  std::unique_ptr<Game> game;
  std::unique_ptr<eng::HeadlessAudio> audio;
  eng::HeadlessServices services;
  std::string startMessage;  // what Start said about the saved file

  explicit SavedGameSession(const std::string& dataDir) {
    Game::Options o;
    o.assetsDir = RS_ASSETS_DIR;
    o.dataDir = dataDir;
    game = std::make_unique<Game>(o);
    audio = std::make_unique<eng::HeadlessAudio>([this] { return game->scene.time.unscaledTime; });
    game->scene.audio = audio.get();
    game->scene.services = &services;
  }
  void Start() { startMessage = game->Start(); }
  void Run(double seconds) { game->scene.RunSeconds(seconds); }
  void Tap(const std::string& path) {
    ASSERT_TRUE(game->Tap(path)) << path;
    Run(0.8);
  }
  eng::Preferences& prefs() { return game->prefs; }
};
