// Prints the helicopter's height against time for a few touch patterns, from the real scene of
// mission 1 (its physics, behaviours and height limits): how direct the flight feels.
//   rotorstrike-flight-steps            (a Markdown table on standard output)
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "content/Game.h"
#include "platform/headless/HeadlessAudio.h"
#include "platform/headless/HeadlessServices.h"
#include "player/PlayerController.h"

namespace {

struct Pattern {
  const char* name;
  // Held at tick t (60 a second) of the pattern?
  bool (*held)(int t);
};

const Pattern kPatterns[] = {
    {"hold 0.5 s, release", [](int t) { return t < 30; }},
    {"release 0.5 s, hold 0.5 s, release", [](int t) { return t >= 30 && t < 60; }},
    {"taps 0.15 s on / 0.15 s off", [](int t) { return t % 18 < 9; }},
    {"taps 0.1 s on / 0.2 s off", [](int t) { return t % 18 < 6; }},
};
constexpr int kTicks = 180;

std::vector<float> Heights(const Pattern& p) {
  Game::Options o;
  o.assetsDir = RS_ASSETS_DIR;
  auto game = std::make_unique<Game>(o);
  eng::HeadlessAudio audio;
  eng::HeadlessServices services;
  audio.SetClock([&] { return game->scene.time.unscaledTime; });
  game->scene.audio = &audio;
  game->scene.services = &services;
  game->Start();
  game->scene.Tick();
  game->StartMission(1);
  for (int i = 0; i < 120; ++i) game->scene.Tick();  // the fade in
  // The first touch starts the mission; then release and let it settle on the floor, so every
  // pattern starts from the same place at rest.
  game->PressTouch();
  game->scene.Tick();
  game->ReleaseTouch();
  for (int i = 0; i < 240; ++i) game->scene.Tick();
  // Climb to a little below the middle of the flight area: every pattern starts there, just
  // as the climb stops.
  PlayerController* pc = game->player;
  auto y = [&] { return pc->gameObject->transform.position().y; };
  while (y() < -1.5f) {
    game->PressTouch();
    game->scene.Tick();
  }
  game->ReleaseTouch();
  std::vector<float> out;
  const float y0 = y();
  bool held = false;
  for (int t = 0; t < kTicks; ++t) {
    const bool want = p.held(t);
    if (want != held) {
      if (want)
        game->PressTouch();
      else
        game->ReleaseTouch();
      held = want;
    }
    game->scene.Tick();
    out.push_back(y() - y0);
  }
  return out;
}

}  // namespace

int main() {
  std::vector<std::vector<float>> all;
  for (const Pattern& p : kPatterns) all.push_back(Heights(p));
  std::printf("| time (s) |");
  for (const Pattern& p : kPatterns) std::printf(" %s |", p.name);
  std::printf("\n|---|");
  for (size_t i = 0; i < all.size(); ++i) std::printf("---|");
  std::printf("\n");
  for (int t = 5; t < kTicks; t += 6) {
    std::printf("| %.1f |", (t + 1) / 60.0);
    for (const auto& h : all) std::printf(" %+.2f |", h[static_cast<size_t>(t)]);
    std::printf("\n");
  }
  return 0;
}
