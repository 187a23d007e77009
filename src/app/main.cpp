// Rotorstrike: the command line, the main loop and the run modes (window, headless, screenshot).
#include <CLI/CLI.hpp>
#include <SDL.h>

#include <atomic>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "content/Game.h"
#include "game/GameController.h"
#include "platform/headless/HeadlessAudio.h"
#include "platform/headless/HeadlessServices.h"
#include "platform/sdl/SdlPlatform.h"
#include "player/PlayerController.h"
#include "synth/Synth.h"
#include "ui/UIManager.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace {

std::string DefaultDataDir() {
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/rotorstrike";
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/rotorstrike";
  return "rotorstrike-data";
}

double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

struct Args {
  std::string dataDir;
  std::string assetsDir = RS_ASSETS_DIR;
  bool headless = false;
  int mission = -1;
  uint64_t seed = 1;
  double maxSeconds = 0;
  std::string screenshot;
  double at = 1.0;
  std::string size;
  bool fullscreen = false;
  bool demoPilot = false;
  std::string dumpSounds;
};

// A very small pilot for demos and screenshots: keeps the helicopter around mid-screen.
void DemoPilot(Game& g) {
  if (!g.InMission() || !g.player) return;
  const float y = g.player->gameObject->transform.position().y;
  const float target = 0.5f + 1.5f * std::sin(static_cast<float>(g.scene.time.time) * 0.7f);
  if (y < target - 0.2f && !(g.touchArea && g.touchArea->held))
    g.PressTouch();
  else if (y > target + 0.2f)
    g.ReleaseTouch();
}

// Renders every clip of the sound bank on a worker thread so that the first frame never waits
// for the synthesiser; the main thread hands them to the mixer when they are ready.
struct SoundRender {
  std::vector<synth::Pcm> pcm;
  std::vector<std::string> names;
  std::atomic<bool> done{false};
  std::thread worker;
  void Start(const std::string& assetsDir) {
    names = synth::ClipNames();
    pcm.resize(names.size());
    worker = std::thread([this, assetsDir] {
      for (size_t i = 0; i < names.size(); ++i) {
        std::string err;
        if (!synth::Render(names[i], assetsDir, pcm[i], err)) std::fprintf(stderr, "sound: %s\n", err.c_str());
      }
      done = true;
    });
  }
  ~SoundRender() {
    if (worker.joinable()) worker.join();
  }
};

int DumpSounds(const Args& a) {
  for (const std::string& name : synth::ClipNames()) {
    synth::Pcm pcm;
    std::string err;
    if (!synth::Render(name, a.assetsDir, pcm, err) ||
        !synth::WriteWav(pcm, a.dumpSounds + "/" + name + ".wav", err)) {
      std::fprintf(stderr, "error: %s\n", err.c_str());
      return 1;
    }
    std::printf("%-20s %6.2f s%s\n", name.c_str(), pcm.Seconds(), pcm.loop ? "  (loop)" : "");
  }
  return 0;
}

Game::Options GameOptions(const Args& a, eng::Screen screen) {
  Game::Options o;
  o.assetsDir = a.assetsDir;
  o.dataDir = a.dataDir;
  o.seed = a.seed;
  o.screen = screen;
  return o;
}

int RunHeadless(const Args& a) {
  auto game = std::make_unique<Game>(GameOptions(a, {1920, 1080}));
  eng::HeadlessAudio audio([&] { return game->scene.time.unscaledTime; });
  eng::HeadlessServices services;
  game->scene.audio = &audio;
  game->scene.services = &services;
  game->scene.realClock = Now;
  const std::string msg = game->Start();
  if (!msg.empty()) std::fprintf(stderr, "%s\n", msg.c_str());
  if (a.mission >= 0) {
    game->scene.Tick();
    game->StartMission(a.mission);
  }
  const double limit = a.maxSeconds > 0 ? a.maxSeconds : (a.mission >= 0 ? 3600 : 60);
  while (game->scene.time.unscaledTime < limit && !game->scene.quitRequested) {
    if (a.demoPilot) DemoPilot(*game);
    game->scene.Tick();
    if (a.mission >= 0 && game->ui->overScreen->activeInHierarchy() && !game->ui->fadeScreen->activeInHierarchy()) break;
  }
  game->prefs.Save();
  return 0;
}

int RunWindow(const Args& a) {
  eng::PlatformOptions po;
  po.dataDir = a.dataDir;
  po.assetsDir = a.assetsDir;
  po.fullscreen = a.fullscreen;
  po.offscreen = !a.screenshot.empty();
  po.vsync = a.screenshot.empty();
  if (!a.size.empty()) {
    if (std::sscanf(a.size.c_str(), "%dx%d", &po.width, &po.height) != 2 || po.width < 64 || po.height < 64) {
      std::fprintf(stderr, "error: --size wants WIDTHxHEIGHT, e.g. 1280x720\n");
      return 2;
    }
  }
  eng::SdlPlatform platform;
  std::string error;
  if (!platform.Init(po, error)) {
    std::fprintf(stderr, "error: %s\n", error.c_str());
    return 1;
  }
  auto game = std::make_unique<Game>(GameOptions(a, platform.LogicalScreen()));
  game->scene.audio = platform.Audio();
  game->scene.services = &platform;
  game->scene.realClock = Now;
  platform.onFocusChanged = [&](bool f) { game->OnFocusChanged(f); };
  SoundRender sounds;
  if (a.screenshot.empty()) sounds.Start(a.assetsDir);
  const std::string msg = game->Start();
  if (!msg.empty()) std::fprintf(stderr, "%s\n", msg.c_str());
  if (a.mission >= 0) {
    game->scene.Tick();
    game->StartMission(a.mission);
  }

  if (!a.screenshot.empty()) {
    // Offscreen: simulate to the requested moment as fast as possible, then draw once.
    const int ticks = static_cast<int>(a.at * 60.0);
    for (int i = 0; i < ticks; ++i) {
      if (a.demoPilot) DemoPilot(*game);
      game->scene.Tick();
    }
    platform.Draw(game->scene);
    if (!platform.SaveScreenshot(game->scene, a.screenshot, error)) {
      std::fprintf(stderr, "error: %s\n", error.c_str());
      return 1;
    }
    game->prefs.Save();
    return 0;
  }

  bool soundsRegistered = false;
  double last = Now();
  double acc = 0;
  const double step = game->scene.time.fixedDeltaTime;
  const double start = last;
  while (!game->scene.quitRequested) {
    if (!platform.PumpEvents(game->scene)) break;
    if (!soundsRegistered && sounds.done) {
      for (size_t i = 0; i < sounds.names.size(); ++i) {
        const synth::Pcm& p = sounds.pcm[i];
        if (!p.samples.empty())
          platform.Mixer().RegisterClip(sounds.names[i], p.samples.data(), p.samples.size() / 2);
      }
      soundsRegistered = true;
    }
    const double now = Now();
    acc += now - last;
    last = now;
    int n = 0;
    while (acc >= step && n < 5) {
      if (a.demoPilot) DemoPilot(*game);
      game->scene.Tick();
      acc -= step;
      ++n;
    }
    if (acc > step * 5) acc = 0;  // a long stall: drop the backlog rather than fast-forward
    platform.Draw(game->scene);
    platform.FrameCap();
    if (a.maxSeconds > 0 && now - start > a.maxSeconds) break;
  }
  game->prefs.Save();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Args a;
  CLI::App app{"Rotorstrike: a side-scrolling helicopter shooter. Hold to climb, release to sink."};
  app.add_option("--data-dir", a.dataDir, "Folder of saved progress (default: " + DefaultDataDir() + ")");
  app.add_option("--assets", a.assetsDir, "Folder of the game's art and sound recipes")->check(CLI::ExistingDirectory);
  app.add_flag("--headless", a.headless, "Run with no window and no sound device, as fast as the CPU allows");
  app.add_option("--mission", a.mission, "Start mission N straight away (1-6; 0 is the training mission)")
      ->check(CLI::Range(0, 6));
  app.add_option("--seed", a.seed, "Seed of the game's random numbers");
  app.add_option("--max-seconds", a.maxSeconds, "End the run after this many seconds")->check(CLI::PositiveNumber);
  app.add_option("--screenshot", a.screenshot, "Render offscreen, write a PNG and exit");
  app.add_option("--at", a.at, "Game seconds to simulate before the screenshot (default 1)")->check(CLI::NonNegativeNumber);
  app.add_option("--size", a.size, "Window or screenshot size, e.g. 1280x720");
  app.add_flag("--fullscreen", a.fullscreen, "Start in full screen (F11 or Alt+Enter toggles)");
  app.add_flag("--demo-pilot", a.demoPilot, "Let a simple pilot keep the helicopter in the air");
  app.add_option("--dump-sounds", a.dumpSounds, "Render every sound to WAV files in this folder and exit");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? 0 : 2;
  }
  if (a.dataDir.empty()) a.dataDir = DefaultDataDir();
  if (!a.dumpSounds.empty()) return DumpSounds(a);
  if (a.headless) return RunHeadless(a);
  return RunWindow(a);
}
