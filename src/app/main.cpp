// Rotorstrike: the command line, the main loop and the run modes (window, headless, screenshot).
#include <SDL.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "content/Autopilot.h"
#include "content/Game.h"
#include "content/Replay.h"
#include "content/Report.h"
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
#ifdef __GLIBC__
#include <malloc.h>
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
  std::string dumpSounds;
  bool autoplay = false;
  std::string report;  // "-": stdout
  std::string record;
  std::string replay;
  bool soakCheck = false;
};

// Where the run reports go: a file, or stdout for "-"; each line flushed as it is written.
struct ReportOut {
  std::ofstream file;
  bool toStdout = false;
  bool ok = true;
  explicit ReportOut(const std::string& path) {
    if (path.empty()) return;
    if (path == "-") {
      toStdout = true;
      return;
    }
    file.open(path, std::ios::app);
    ok = static_cast<bool>(file);
  }
  std::function<void(const std::string&)> Sink() {
    if (toStdout)
      return [](const std::string& line) {
        std::fputs(line.c_str(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
      };
    if (file.is_open())
      return [this](const std::string& line) {
        file << line << '\n';
        file.flush();
      };
    return nullptr;
  }
};

// Synthesis runs a slice at a time in each frame's spare time, before the frame cap sleeps: the
// first frame never waits, the menu theme starts with its first slice, and effects follow within
// a few frames.
constexpr double SYNTH_BUDGET_SECONDS = 0.006;

int DumpSounds(const Args& a) {
  for (const std::string& name : synth::ClipNames()) {
    synth::Pcm pcm;
    std::string err;
    if (!synth::Render(name, a.assetsDir, pcm, err) || !synth::WriteWav(pcm, a.dumpSounds + "/" + name + ".wav", err)) {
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

int RunHeadlessMode(const Args& a) {
  Recording replay;
  std::string error;
  if (!a.replay.empty() && !Recording::Load(a.replay, replay, error)) {
    std::fprintf(stderr, "error: %s\n", error.c_str());
    return 2;
  }
  Game::Options options = GameOptions(a, {1920, 1080});
  if (!a.replay.empty()) {
    // A replay starts from the saved progress it recorded and never touches the data folder.
    options.seed = replay.seed;
    options.dataDir.clear();
    options.screen = {replay.screenWidth, replay.screenHeight};
  }
  auto game = std::make_unique<Game>(options);
  SilentAudio audio([&] { return game->scene.time.unscaledTime; });
  eng::HeadlessServices services;
  game->scene.audio = &audio;
  game->scene.services = &services;
  game->scene.realClock = Now;
  ReportOut out(a.report);
  if (!out.ok) {
    std::fprintf(stderr, "error: cannot write %s\n", a.report.c_str());
    return 2;
  }
  RunOptions ro;
  ro.mission = a.mission;
  ro.autoplay = a.autoplay;
  ro.stopAfterMission = a.mission >= 0;
  ro.maxSeconds = a.maxSeconds;
  ro.report = out.Sink();
  Recording rec;
  if (!a.record.empty()) ro.record = &rec;
  if (!a.replay.empty()) ro.replay = &replay;
  // The soak watch counts missions through the report, so it keeps its own reporter count.
  std::unique_ptr<SoakMonitor> soak;
  int ended = 0;
  if (a.soakCheck) {
    soak = std::make_unique<SoakMonitor>(*game);
    auto sink = ro.report;
    ro.report = [&ended, sink](const std::string& line) {
      ++ended;
      if (sink) sink(line);
    };
    ro.afterTick = [&](Game&, Autopilot*) {
      soak->AfterTick(ended);
      return true;
    };
  }
  const RunResult r = RunHeadless(*game, ro);
  if (soak) {
    const std::vector<std::string> problems = soak->Finish();
    std::fprintf(stderr, "soak: %d missions, %.0f game seconds, resident %.0f MB (%.0f MB after the warm-up)\n", ended,
                 game->scene.time.unscaledTime, soak->rssMB, soak->rssSettledMB);
    for (const auto& [name, size] : soak->sizes) std::fprintf(stderr, "soak:   %-32s %zu\n", name.c_str(), size);
    for (const std::string& p : problems) std::fprintf(stderr, "soak: PROBLEM %s\n", p.c_str());
    if (!problems.empty()) return 3;
  }
  if (!r.startMessage.empty()) std::fprintf(stderr, "%s\n", r.startMessage.c_str());
  if (!a.record.empty() && !rec.Save(a.record, error)) {
    std::fprintf(stderr, "error: %s\n", error.c_str());
    return 1;
  }
  if (!r.error.empty()) {
    std::fprintf(stderr, "error: the replay doesn't fit: %s\n", r.error.c_str());
    return 1;
  }
  return 0;
}

// Real input, as the window gets it: a press of any kind takes the helicopter from the pilot.
bool IsPlayerPress(const SDL_Event& e) {
  switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_FINGERDOWN:
    case SDL_CONTROLLERBUTTONDOWN:
      return true;
    case SDL_KEYDOWN:
      return !e.key.repeat;
    default:
      return false;
  }
}

// While recording, the window's pointer and key events are turned into the scene's own here,
// so that what is noted is exactly what the scene gets.
struct RecordingInput {
  std::map<SDL_FingerID, int> fingers;
  bool Handle(const SDL_Event& e, eng::SdlPlatform& platform, Game& g, Recorder& rec) {
    eng::Scene& scene = g.scene;
    auto push = [&](eng::PointerEvent p) {
      rec.Pointer(p);
      scene.PushPointer(p);
    };
    switch (e.type) {
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return true;
        push({e.type == SDL_MOUSEBUTTONDOWN ? eng::PointerPhase::Down : eng::PointerPhase::Up, 0,
              platform.WindowToLogical(static_cast<float>(e.button.x), static_cast<float>(e.button.y), scene.screen)});
        return true;
      case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID || !(e.motion.state & SDL_BUTTON_LMASK)) return true;
        push({eng::PointerPhase::Move, 0,
              platform.WindowToLogical(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y), scene.screen)});
        return true;
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: {
        auto it = fingers.find(e.tfinger.fingerId);
        int id = 0;
        if (e.type == SDL_FINGERDOWN) {
          if (it != fingers.end()) return true;
          for (id = 1;; ++id) {
            bool used = false;
            for (const auto& f : fingers) used = used || f.second == id;
            if (!used) break;
          }
          fingers[e.tfinger.fingerId] = id;
        } else {
          if (it == fingers.end()) return true;
          id = it->second;
          if (e.type == SDL_FINGERUP) fingers.erase(it);
        }
        int w = 0, h = 0;
        platform.OutputSize(w, h);
        const eng::PointerPhase phase = e.type == SDL_FINGERDOWN ? eng::PointerPhase::Down
                                        : e.type == SDL_FINGERUP ? eng::PointerPhase::Up
                                                                 : eng::PointerPhase::Move;
        push({phase, id,
              platform.WindowToLogical(e.tfinger.x * static_cast<float>(w), e.tfinger.y * static_cast<float>(h),
                                       scene.screen)});
        return true;
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        if (e.key.repeat) return true;
        const bool down = e.type == SDL_KEYDOWN;
        const SDL_Keycode k = e.key.keysym.sym;
        if ((k == SDLK_RETURN || k == SDLK_KP_ENTER) && (e.key.keysym.mod & KMOD_ALT)) {
          if (down) platform.ToggleFullscreen();
          return true;
        }
        eng::Key key;
        switch (k) {
          case SDLK_SPACE:
            key = eng::Key::Space;
            break;
          case SDLK_UP:
            key = eng::Key::Up;
            break;
          case SDLK_w:
            key = eng::Key::W;
            break;
          case SDLK_ESCAPE:
          case SDLK_AC_BACK:
            key = eng::Key::Escape;
            break;
          case SDLK_p:
            key = eng::Key::P;
            break;
          case SDLK_RETURN:
          case SDLK_KP_ENTER:
            key = eng::Key::Return;
            break;
          case SDLK_F11:
            if (down) platform.ToggleFullscreen();
            key = eng::Key::F11;
            break;
          case SDLK_BACKSPACE:
            key = eng::Key::Backspace;
            break;
          default:
            return true;
        }
        rec.Key({key, down});
        scene.PushKey({key, down});
        return true;
      }
      default:
        return false;  // the platform's own business
    }
  }
};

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
  Recording replay;
  if (!a.replay.empty() && !Recording::Load(a.replay, replay, error)) {
    std::fprintf(stderr, "error: %s\n", error.c_str());
    return 2;
  }
  Game::Options options = GameOptions(a, platform.LogicalScreen());
  if (!a.replay.empty()) {
    options.seed = replay.seed;
    options.dataDir.clear();
    if (options.screen.width != replay.screenWidth || options.screen.height != replay.screenHeight)
      std::fprintf(stderr, "warning: recorded at %dx%d, shown at %dx%d: taps may land elsewhere\n", replay.screenWidth,
                   replay.screenHeight, options.screen.width, options.screen.height);
    options.screen = {replay.screenWidth, replay.screenHeight};
  }
  auto game = std::make_unique<Game>(options);
  game->scene.audio = platform.Audio();
  game->scene.services = &platform;
  game->scene.realClock = Now;
  platform.onFocusChanged = [&](bool f) { game->OnFocusChanged(f); };
  if (a.screenshot.empty()) platform.Mixer().SynthesiseFrom(a.assetsDir, synth::ClipNames());
  std::unique_ptr<Player> player;
  if (!a.replay.empty()) {
    player = std::make_unique<Player>(*game, replay);
    player->Prepare();
  }
  const std::string msg = game->Start();
  if (!msg.empty()) std::fprintf(stderr, "%s\n", msg.c_str());
  Recording rec;
  std::unique_ptr<Recorder> recorder;
  const int mission = player ? replay.mission : a.mission;
  if (!a.record.empty()) {
    recorder = std::make_unique<Recorder>(*game, rec);
    recorder->Begin(mission);
  }
  std::unique_ptr<Autopilot> pilot;
  if (a.autoplay && !player) {
    pilot = std::make_unique<Autopilot>(*game);
    if (recorder) recorder->Listen(*pilot);
  }
  ReportOut out(a.report);
  MissionReporter reporter(*game, out.Sink());
  if (mission >= 0) {
    game->scene.Tick();
    game->StartMission(mission);
  }
  auto tick = [&] {
    if (pilot) pilot->Step();
    if (player) player->BeforeTick();
    reporter.BeforeTick();
    game->scene.Tick();
    reporter.AfterTick();
  };
  RecordingInput recordingInput;

  if (!a.screenshot.empty()) {
    // Offscreen: simulate to the requested moment as fast as possible, then draw once.
    const int ticks = static_cast<int>(a.at * 60.0);
    for (int i = 0; i < ticks; ++i) tick();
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
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (player && IsPlayerPress(e)) continue;  // a replay plays alone
      if (pilot && IsPlayerPress(e)) {
        // The player takes over: the pilot lets go of the touch and steps aside.
        pilot.reset();
        game->ReleaseTouch();
        if (recorder) recorder->Touch(false);
      }
      if (recorder && recordingInput.Handle(e, platform, *game, *recorder)) continue;
      platform.HandleEvent(e, game->scene);
    }
    if (game->scene.quitRequested) break;
    if (!soundsRegistered && platform.Mixer().ClipsLeft() == 0) {
      soundsRegistered = true;
#ifdef __GLIBC__
      // What the synthesiser used besides the clips was freed in many small pieces, which glibc
      // keeps resident until told otherwise.
      malloc_trim(0);
#endif
    }
    const double now = Now();
    acc += now - last;
    last = now;
    int n = 0;
    while (acc >= step && n < 5) {
      tick();
      acc -= step;
      ++n;
    }
    if (acc > step * 5) acc = 0;  // a long stall: drop the backlog rather than fast-forward
    // Menus hardly move: half the frames there. Ticks keep their 60 a second either way.
    platform.SetFrameRateCap(game->InMission() ? 60 : 30);
    platform.Draw(game->scene);
    platform.Mixer().Synthesise(SYNTH_BUDGET_SECONDS);
    platform.FrameCap();
    if (a.maxSeconds > 0 && now - start > a.maxSeconds) break;
    if (player && player->Finished()) break;
  }
  reporter.Finish();
  if (recorder) {
    recorder->End();
    if (!rec.Save(a.record, error)) std::fprintf(stderr, "error: %s\n", error.c_str());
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
  app.add_option("--at", a.at, "Game seconds to simulate before the screenshot (default 1)")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--size", a.size, "Window or screenshot size, e.g. 1280x720");
  app.add_flag("--fullscreen", a.fullscreen, "Start in full screen (F11 or Alt+Enter toggles)");
  app.add_flag("--autoplay", a.autoplay,
               "Let the autopilot play (a demo in a window: any tap, click or key takes over)");
  app.add_option("--report", a.report, "Write a JSON line per mission flown to FILE (- for stdout)");
  app.add_option("--record", a.record, "Record the seed and every input to FILE for an exact replay");
  app.add_option("--replay", a.replay, "Play back a recording made with --record")->check(CLI::ExistingFile);
  app.add_flag("--soak-check", a.soakCheck,
               "Headless: check that pools and memory stay flat and progress never goes back (exit 3 if not)");
  app.add_option("--dump-sounds", a.dumpSounds, "Render every sound to WAV files in this folder and exit");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? 0 : 2;
  }
  if (!a.size.empty()) {
    int w = 0, h = 0;
    if (std::sscanf(a.size.c_str(), "%dx%d", &w, &h) != 2 || w < 64 || h < 64) {
      std::fprintf(stderr, "error: --size wants WIDTHxHEIGHT, e.g. 1280x720\n");
      return 2;
    }
  }
  if (a.dataDir.empty()) a.dataDir = DefaultDataDir();
  if (!a.dumpSounds.empty()) return DumpSounds(a);
  if (a.headless) return RunHeadlessMode(a);
  return RunWindow(a);
}
