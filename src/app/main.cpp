// Rotorstrike: the command line, the main loop and the run modes (window, headless, screenshot).
#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/AssetsDir.h"
#include "content/Autopilot.h"
#include "content/Game.h"
#include "content/Policies.h"
#include "content/Replay.h"
#include "content/Report.h"
#include "engine/FileSystem.h"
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

// Empty when there is no home to be found: progress then stays in memory, never in whatever
// folder the game was started from.
std::string DefaultDataDir() {
  return eng::UserDataFolder("rotorstrike");
}

// SIGTERM and SIGINT end a headless run after the tick in flight, saving on the way out, as the
// window's quit does (in a window SDL turns both signals into its quit event).
volatile std::sig_atomic_t stopSignal = 0;

extern "C" void OnStopSignal(int sig) {
  stopSignal = sig;
}

void CatchStopSignals() {
  for (int sig : {SIGTERM, SIGINT}) {
    struct sigaction old {};
    // A signal the caller chose to ignore (SIGINT of a background job) stays ignored, as SDL
    // leaves it in a window.
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;  // a second one ends the game at once, as usual
    sigaction(sig, &sa, nullptr);
  }
}

// A campaign that never reaches maximum armour and gun still ends (reported as not reached).
constexpr double CAMPAIGN_MAX_SECONDS = 30 * 3600;

double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

struct Args {
  std::string dataDir;
  std::string assetsDir;  // empty: found beside the game (FindAssetsDir)
  bool headless = false;
  int mission = -1;
  uint64_t seed = 1;
  double maxSeconds = 0;
  std::string screenshot;
  double at = 1.0;
  int width = 0, height = 0;  // --size; 0: the platform's choice
  bool fullscreen = false;
  std::string dumpSounds;
  bool autoplay = false;
  std::string pilot = "expert";  // or "novice", or a rule (ParsePilot)
  PilotChoice pilotChoice;
  std::string upgrades;  // empty: as saved
  bool campaign = false;
  std::string report;  // "-": stdout
  std::string record;
  std::string replay;
  bool soakCheck = false;
};

// ---------------------------------------------------------------- the command line's numbers

// Every number of the command line is read here, whole and checked: CLI11 alone takes "nan",
// "inf" and wrapped negatives for numbers the game then loops on or casts.
constexpr double LONGEST_RUN_SECONDS = static_cast<double>(Recording::MAX_TICKS) / 60;  // a week

template <class T>
bool WholeNumber(const std::string& text, T& out) {
  T v{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  out = v;
  return true;
}

// Seconds in [lo, LONGEST_RUN_SECONDS], above lo when `aboveLo`: finite, nothing left over.
bool Seconds(const std::string& text, double lo, bool aboveLo, double& out) {
  double v = 0;
  if (!WholeNumber(text, v) || !std::isfinite(v) || v < lo || (aboveLo && v == lo) || v > LONGEST_RUN_SECONDS)
    return false;
  out = v;
  return true;
}

bool ScreenSize(const std::string& text, int& w, int& h) {
  const size_t x = text.find('x');
  if (x == std::string::npos) return false;
  int a = 0, b = 0;
  if (!WholeNumber(text.substr(0, x), a) || !WholeNumber(text.substr(x + 1), b)) return false;
  if (a < Recording::MIN_SCREEN || a > Recording::MAX_SCREEN || b < Recording::MIN_SCREEN || b > Recording::MAX_SCREEN)
    return false;
  w = a;
  h = b;
  return true;
}

// ---------------------------------------------------------------- outputs

bool stdoutFailureTold = false;  // by the report, so that it is said once

std::string ErrnoText() {
  return std::strerror(errno);
}

// An output file that must be writable before a run is worth starting: opened (created if
// missing, nothing truncated) and closed again. Non-blocking, so that a pipe nobody reads is
// refused rather than waited on.
bool CanCreate(const std::string& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = "cannot write " + path + ": " + ErrnoText();
    return false;
  }
  ::close(fd);
  return true;
}

// Where the run reports go: a file, or stdout for "-". Each line is flushed and checked as it
// is written; the first failure is kept, ends a headless run and makes the exit status 1.
struct ReportOut {
  std::FILE* file = nullptr;
  bool toStdout = false;
  std::string name;
  std::string error;
  bool Open(const std::string& path) {
    if (path.empty()) return true;
    if (path == "-") {
      toStdout = true;
      name = "standard output";
      return true;
    }
    name = path;
    file = std::fopen(path.c_str(), "a");
    if (!file) {
      error = "cannot write the report to " + path + ": " + ErrnoText();
      return false;
    }
    return true;
  }
  std::function<void(const std::string&)> Sink() {
    if (!toStdout && !file) return nullptr;
    return [this](const std::string& line) {
      if (!error.empty()) return;
      std::FILE* f = toStdout ? stdout : file;
      if (std::fwrite(line.data(), 1, line.size(), f) != line.size() || std::fputc('\n', f) == EOF ||
          std::fflush(f) != 0) {
        error = "cannot write the report to " + name + ": " + ErrnoText();
        stdoutFailureTold = toStdout;
      }
    };
  }
  // Closes the file; true when every line got there.
  bool Close() {
    if (file) {
      if (std::fclose(file) != 0 && error.empty()) error = "cannot write the report to " + name + ": " + ErrnoText();
      file = nullptr;
    }
    return error.empty();
  }
  ~ReportOut() {
    if (file) std::fclose(file);
  }
};

// Standard output is an output too (--report -, --dump-sounds' list): a failure to write it
// fails the run.
int CheckStdout(int status) {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    if (!stdoutFailureTold) std::fprintf(stderr, "error: cannot write to standard output: %s\n", ErrnoText().c_str());
    return status != 0 ? status : 1;
  }
  return status;
}

// Synthesis runs a slice at a time in each frame's spare time, before the frame cap sleeps: the
// first frame never waits, the menu theme starts with its first slice, and effects follow within
// a few frames.
constexpr double SYNTH_BUDGET_SECONDS = 0.006;

// A line per clip: its length, its peak and, for music, where the mix peaks against the recipe's
// `level` (0 dB lands on its `peak`), which is what a theme's level is set by.
int DumpSounds(const Args& a) {
  for (const std::string& name : synth::ClipNames()) {
    synth::ClipRender job;
    synth::Pcm pcm;
    std::string err;
    bool ok = job.Begin(name, a.assetsDir, err);
    while (ok && job.Render(SIZE_MAX) > 0) {
    }
    if (!ok || !job.Take(pcm, err) || !synth::WriteWav(pcm, a.dumpSounds + "/" + name + ".wav", err)) {
      std::fprintf(stderr, "error: %s\n", err.c_str());
      return 1;
    }
    int peak = 0;
    for (int16_t s : pcm.samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
    std::printf("%-20s %6.2f s%s  peak %5.1f dB", name.c_str(), pcm.Seconds(), pcm.loop ? "  (loop)" : "        ",
                20.0 * std::log10(std::max(peak, 1) / 32768.0));
    if (job.Music()) std::printf("  mix peaks at %+.1f dB of its level", job.MixPeakDb());
    std::printf("\n");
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
  ReportOut out;
  if (!out.Open(a.report) || (!a.record.empty() && !CanCreate(a.record, error))) {
    std::fprintf(stderr, "error: %s\n", out.error.empty() ? error.c_str() : out.error.c_str());
    return 2;
  }
  RunOptions ro;
  ro.mission = a.mission;
  ro.autoplay = a.autoplay;
  ro.novicePilot = a.pilotChoice.kind == PilotChoice::Kind::Novice;
  if (!a.upgrades.empty())
    ro.started = [&](Game& g) {
      UpgradeLevels levels{};
      ParseUpgrades(a.upgrades, levels);
      ApplyUpgrades(g.prefs, levels);
      g.prefs.Save();
    };
  ro.stopAfterMission = a.mission >= 0;
  ro.maxSeconds = a.maxSeconds;
  std::unique_ptr<Campaign> campaign;
  if (a.campaign) {
    campaign = std::make_unique<Campaign>(*game);
    ro.autoplay = true;
    if (a.maxSeconds <= 0) ro.maxSeconds = CAMPAIGN_MAX_SECONDS;
  }
  ro.setUpPilot = [&](Autopilot& pilot) {
    UseRule(*game, pilot, a.pilotChoice);
    if (campaign) campaign->SetUp(pilot);
  };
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
  }
  if (campaign) {
    auto sink = ro.report;
    ro.report = [&campaign, sink](const std::string& line) {
      campaign->Reported(line);
      if (sink) sink(line);
    };
  }
  CatchStopSignals();
  ro.afterTick = [&](Game&, Autopilot*) {
    if (soak) soak->AfterTick(ended);
    if (campaign && campaign->AfterTick()) return false;
    // A stop signal ends the run (saved on the way out); so does a report that can't be
    // written, since nothing more would be kept.
    return stopSignal == 0 && out.error.empty();
  };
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
  if (campaign) std::printf("%s\n", campaign->Summary().c_str());
  int status = 0;
  if (!out.Close()) {
    std::fprintf(stderr, "error: %s\n", out.error.c_str());
    status = 1;
  }
  if (!a.record.empty() && !rec.Save(a.record, error)) {
    std::fprintf(stderr, "error: %s\n", error.c_str());
    status = 1;
  }
  if (!r.error.empty()) {
    std::fprintf(stderr, "error: the replay doesn't fit: %s\n", r.error.c_str());
    status = 1;
  }
  return status;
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
        const SDL_Keycode k = e.key.keysym.scancode == SDL_SCANCODE_AC_BACK ? SDLK_AC_BACK : e.key.keysym.sym;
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
  if (a.width > 0) {
    po.width = a.width;
    po.height = a.height;
  }
  std::string error;
  Recording replay;
  if (!a.replay.empty() && !Recording::Load(a.replay, replay, error)) {
    std::fprintf(stderr, "error: %s\n", error.c_str());
    return 2;
  }
  ReportOut out;
  if (!out.Open(a.report) || (!a.record.empty() && !CanCreate(a.record, error))) {
    std::fprintf(stderr, "error: %s\n", out.error.empty() ? error.c_str() : out.error.c_str());
    return 2;
  }
  eng::SdlPlatform platform;
  if (!platform.Init(po, error)) {
    std::fprintf(stderr, "error: %s\n", error.c_str());
    return 1;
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
    pilot = std::make_unique<Autopilot>(
        *game, a.pilotChoice.kind == PilotChoice::Kind::Novice ? Autopilot::Skill::Novice : Autopilot::Skill::Expert);
    UseRule(*game, *pilot, a.pilotChoice);
    if (recorder) recorder->Listen(*pilot);
  }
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

  // Everything the run was asked to write, checked: the exit status of a run that ends here.
  auto finishOutputs = [&] {
    int status = 0;
    if (!out.Close()) {
      std::fprintf(stderr, "error: %s\n", out.error.c_str());
      status = 1;
    }
    if (recorder) {
      recorder->End();
      if (!rec.Save(a.record, error)) {
        std::fprintf(stderr, "error: %s\n", error.c_str());
        status = 1;
      }
    }
    return status;
  };

  if (!a.screenshot.empty()) {
    // Offscreen: simulate to the requested moment as fast as possible, then draw once.
    const long long ticks = std::llround(a.at * 60.0);
    for (long long i = 0; i < ticks; ++i) tick();
    platform.Draw(game->scene);
    int status = 0;
    if (!platform.SaveScreenshot(game->scene, a.screenshot, error)) {
      std::fprintf(stderr, "error: %s\n", error.c_str());
      status = 1;
    }
    status = std::max(status, finishOutputs());
    game->prefs.Save();
    return status;
  }

  bool soundsRegistered = false;
  double last = platform.FrameClock();
  const double start = last;
  while (!game->scene.quitRequested && !platform.quitRequested()) {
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
    if (game->scene.quitRequested || platform.quitRequested()) break;  // saved on the way out
    if (!soundsRegistered && platform.Mixer().ClipsLeft() == 0) {
      soundsRegistered = true;
#ifdef __GLIBC__
      // What the synthesiser used besides the clips was freed in many small pieces, which glibc
      // keeps resident until told otherwise.
      malloc_trim(0);
      platform.NoteTrim();
#endif
    }
    platform.Mark(eng::SdlPlatform::Stage::Events);
    const double now = platform.FrameClock();
    game->RunFrame(now - last, tick);
    last = now;
    platform.Mark(eng::SdlPlatform::Stage::Update);
    // Menus hardly move: half the frames there. Ticks keep their 60 a second either way.
    platform.SetFrameRateCap(game->InMission() ? 60 : 30);
    platform.Draw(game->scene);
    platform.Mark(eng::SdlPlatform::Stage::Draw);
    platform.Mixer().Synthesise(SYNTH_BUDGET_SECONDS);
    platform.Mark(eng::SdlPlatform::Stage::Sound);
    platform.FrameCap();
    if (a.maxSeconds > 0 && now - start > a.maxSeconds) break;
    if (player && player->Finished()) break;
  }
  reporter.Finish();
  const int status = finishOutputs();
  game->prefs.Save();
  return status;
}

int Run(int argc, char** argv) {
  Args a;
  std::string seed, maxSeconds, at, size;
  CLI::App app{"Rotorstrike: a side-scrolling helicopter shooter. Hold to climb, release to sink."};
  app.set_version_flag("--version", std::string("rotorstrike ") + RS_VERSION, "Print the version and exit");
  const std::string defaultDataDir = DefaultDataDir();
  app.add_option(
      "--data-dir", a.dataDir,
      "Folder of saved progress (default: " + (defaultDataDir.empty() ? "none found" : defaultDataDir) + ")");
  app.add_option("--assets", a.assetsDir, "Folder of the game's art and sound recipes")->check(CLI::ExistingDirectory);
  app.add_flag("--headless", a.headless, "Run with no window and no sound device, as fast as the CPU allows");
  app.add_option("--mission", a.mission, "Start mission N straight away (1-6; 0 is the training mission)")
      ->check(CLI::Range(0, LAST_MISSION));
  app.add_option("--seed", seed, "Seed of the game's random numbers (0 to 2^64-1)")->type_name("N");
  app.add_option("--max-seconds", maxSeconds, "End the run after this many seconds (at most a week)")
      ->type_name("SECONDS");
  app.add_option("--screenshot", a.screenshot, "Render offscreen, write a PNG and exit");
  app.add_option("--at", at, "Game seconds to simulate before the screenshot (default 1)")->type_name("SECONDS");
  app.add_option("--size", size, "Window or screenshot size, e.g. 1280x720")->type_name("WxH");
  app.add_flag("--fullscreen", a.fullscreen, "Start in full screen (F11 or Alt+Enter toggles)");
  app.add_flag("--autoplay", a.autoplay,
               "Let the autopilot play (a demo in a window: any tap, click or key takes over)");
  app.add_option("--pilot", a.pilot,
                 "Which autopilot plays: expert (the default) or novice, who reacts late, misjudges heights "
                 "and misses shots; or a rule, for measuring: none, hold, rhythm:P:D (press D s every P s), "
                 "random:S (random taps from seed S), height:F (hold the fraction F of the flight area) "
                 "(implies --autoplay)")
      ->type_name("NAME");
  app.add_option("--upgrades", a.upgrades,
                 "Headless: set the hangar's levels before the run: fresh, middle (armour 5, gun 4, drones 5), "
                 "max, or ARMOUR:GUN:DRONES (e.g. 3:2:7) (written to the saved progress)")
      ->check([](const std::string& text) {
        UpgradeLevels levels{};
        return ParseUpgrades(text, levels) ? std::string()
                                           : "not fresh, middle, max or armour:gun:drones within the hangar's levels";
      })
      ->type_name("PRESET");
  app.add_flag("--campaign", a.campaign,
               "Headless: the expert flies the campaign from the saved progress, buying the cheapest useful "
               "upgrade between missions, until armour and gun are at maximum; prints a JSON summary");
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
  auto refuse = [](const char* what) {
    std::fprintf(stderr, "error: %s\n", what);
    return 2;
  };
  if (app.count("--pilot")) a.autoplay = true;
  if (!ParsePilot(a.pilot, a.pilotChoice))
    return refuse(
        "--pilot wants expert, novice, none, hold, rhythm:P:D (0 < D < P <= 60), random:S or height:F "
        "(0 to 1)");
  if (a.campaign && (!a.headless || a.mission >= 0 || a.pilotChoice.kind != PilotChoice::Kind::Expert))
    return refuse("--campaign runs headless, from the home screen, with the expert pilot");
  if (!a.upgrades.empty() && !a.headless) return refuse("--upgrades is for headless runs");
  if (app.count("--seed") && !WholeNumber(seed, a.seed))
    return refuse("--seed wants a whole number from 0 to 18446744073709551615");
  if (app.count("--max-seconds") && !Seconds(maxSeconds, 0, true, a.maxSeconds))
    return refuse("--max-seconds wants a number of seconds above 0 and at most 604800 (a week)");
  if (app.count("--at") && !Seconds(at, 0, false, a.at))
    return refuse("--at wants a number of game seconds from 0 to 604800 (a week)");
  if (app.count("--size") && !ScreenSize(size, a.width, a.height))
    return refuse("--size wants WIDTHxHEIGHT, each from 64 to 16384, e.g. 1280x720");
  if (a.dataDir.empty()) {
    a.dataDir = defaultDataDir;
    if (a.dataDir.empty())
      std::fprintf(stderr,
                   "warning: no home folder found (HOME unset, no user entry): progress is kept for this run "
                   "only; --data-dir names a folder to keep it in\n");
  }
  if (a.assetsDir.empty()) {
    std::string error;
    a.assetsDir = FindAssetsDir(error);
    if (a.assetsDir.empty()) {
      std::fprintf(stderr, "error: %s\n", error.c_str());
      return 1;
    }
  }
  if (!a.dumpSounds.empty()) return CheckStdout(DumpSounds(a));
  if (a.headless) return CheckStdout(RunHeadlessMode(a));
  return CheckStdout(RunWindow(a));
}

}  // namespace

int main(int argc, char** argv) {
  // Whatever escapes (a full disk while writing a report, an allocation that fails) ends the game
  // with a message rather than an abort and a core dump.
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "rotorstrike: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "rotorstrike: an unexpected error ended the game\n");
  }
  return 1;
}
