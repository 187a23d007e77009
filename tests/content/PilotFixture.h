#pragma once
// A whole game, headless, with its saved progress in memory: what the pilot, replay and soak
// tests fly.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "content/Game.h"
#include "content/Report.h"
#include "platform/headless/HeadlessAudio.h"
#include "platform/headless/HeadlessServices.h"

struct HeadlessGame {
  std::unique_ptr<Game> game;
  eng::HeadlessAudio audio;
  eng::HeadlessServices services;
  explicit HeadlessGame(uint64_t seed, std::string dataDir = {}) {
    Game::Options o;
    o.assetsDir = RS_ASSETS_DIR;
    o.dataDir = std::move(dataDir);
    o.seed = seed;
    game = std::make_unique<Game>(o);
    audio.SetClock([this] { return game->scene.time.unscaledTime; });
    game->scene.audio = &audio;
    game->scene.services = &services;
  }
};

// Runs and collects the report lines as parsed JSON.
inline std::vector<nlohmann::json> Fly(HeadlessGame& h, RunOptions o, RunResult* result = nullptr) {
  std::vector<nlohmann::json> lines;
  o.report = [&lines](const std::string& l) { lines.push_back(nlohmann::json::parse(l)); };
  const RunResult r = RunHeadless(*h.game, o);
  if (result) *result = r;
  return lines;
}

// A report without its wall-clock figures, which no two runs share.
inline nlohmann::json Simulated(nlohmann::json j) {
  j.erase("wallSeconds");
  j.erase("ticksPerSecond");
  j.erase("tickMicros");
  return j;
}
