// Rotorstrike in a phone's browser: the same game as the desktop window, driven by the page's
// animation frames instead of a loop of our own. The data folder lives in IndexedDB; sounds are
// synthesised in slices within a few milliseconds of each frame once the home screen is up, since
// there is no thread to spare.
#include <SDL.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "content/Game.h"
#include "engine/FileSystem.h"
#include "engine/Preferences.h"
#include "engine/Scene.h"
#include "engine/UI.h"
#include "platform/sdl/SdlDraw.h"
#include "platform/sdl/SdlPlatform.h"
#include "player/PlayerController.h"
#include "synth/Synth.h"
#include "ui/UIManager.h"
#include "web/WebFileSystem.h"

namespace {

constexpr const char* DATA_DIR = "/data";
constexpr const char* ASSETS_DIR = "/assets";
// How much of each frame synthesis may take (3 ms): a phone keeps its frame rate while the
// effects and the theme in play are rendered.
constexpr double SYNTH_BUDGET_SECONDS = 0.003;

double Now() {
  return emscripten_get_now() / 1000.0;
}

struct WebApp {
  eng::SdlPlatform platform;
  web::WebFileSystem files{eng::RealFileSystem()};
  std::unique_ptr<Game> game;
  double last = 0;
  long frames = 0;
  bool hidden = false;
  // How long the last frames took on the main thread (milliseconds), for judging how much of
  // a phone's frame budget the game uses.
  std::vector<float> work = std::vector<float>(120, 0.0f);
};
WebApp* app = nullptr;

// The page's size as the game should see it: always landscape, since a phone held upright is
// asked to turn and the game must not settle on a tall, narrow screen meanwhile.
void LandscapeSize(int& w, int& h) {
  double cw = 0, ch = 0;
  emscripten_get_element_css_size("#canvas", &cw, &ch);
  w = static_cast<int>(cw), h = static_cast<int>(ch);
  if (w < 64 || h < 64) w = 1280, h = 720;
  if (h > w) std::swap(w, h);
}

void PersistIfSaved() {
  if (app->files.TakeChanges()) web::PersistDataFolder();
}

void SaveNow() {
  if (!app->game) return;
  if (app->game->prefs.Dirty()) app->game->prefs.Save();
  PersistIfSaved();
}

// Hiding the tab (another app, the lock button, a call) is the phone's way of losing focus:
// the mission pauses and the sound stops at once, as the animation frames stop with them.
EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* e, void*) {
  if (!app || !app->game) return EM_FALSE;
  app->hidden = e->hidden != 0;
  if (app->hidden) {
    app->game->OnFocusChanged(false);
    app->platform.Mixer().SetPaused(true);
    SaveNow();
  } else {
    app->platform.Mixer().SetPaused(false);
    app->game->OnFocusChanged(true);
    app->last = Now();
    app->game->DropFrameBacklog();
  }
  return EM_FALSE;
}

const char* OnUnload(int, const void*, void*) {
  if (app) SaveNow();
  return nullptr;  // no "leave this page?" question
}

// A slice of synthesis a frame, after the first frame has shown the home screen.
void SynthesiseSounds() {
  if (app->frames >= 1) app->platform.Mixer().Synthesise(SYNTH_BUDGET_SECONDS);
}

void Frame() {
  const double began = emscripten_get_now();
  Game& g = *app->game;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    // The page tells us about hiding itself, at once; SDL's copy of it would arrive late, on
    // the first frame after coming back, and pause the sound again.
    if (e.type == SDL_WINDOWEVENT &&
        (e.window.event == SDL_WINDOWEVENT_HIDDEN || e.window.event == SDL_WINDOWEVENT_SHOWN ||
         e.window.event == SDL_WINDOWEVENT_MINIMIZED))
      continue;
    app->platform.HandleEvent(e, g.scene);
  }
  if (g.scene.quitRequested) {
    // A page cannot close its own tab: quitting leaves full screen and goes back home.
    g.scene.quitRequested = false;
    if (g.ui) g.ui->ExitNo();
    SaveNow();
    // clang-format off
    EM_ASM({
      if (document.fullscreenElement && document.exitFullscreen) document.exitFullscreen().catch(() => {});
    });
    // clang-format on
  }
  const double now = Now();
  g.RunFrame(now - app->last);
  app->last = now;
  app->platform.Draw(g.scene);
  PersistIfSaved();
  SynthesiseSounds();
  app->work[static_cast<size_t>(app->frames) % app->work.size()] = static_cast<float>(emscripten_get_now() - began);
  ++app->frames;
}

void Boot() {
  app = new WebApp;
  eng::PlatformOptions po;
  po.dataDir = DATA_DIR;
  po.assetsDir = ASSETS_DIR;
  LandscapeSize(po.width, po.height);
  std::string error;
  if (!app->platform.Init(po, error)) {
    std::fprintf(stderr, "error: %s\n", error.c_str());
    EM_ASM(
        {
          if (Module.rsFailed) Module.rsFailed(UTF8ToString($0));
        },
        error.c_str());
    return;
  }
  Game::Options options;
  options.assetsDir = ASSETS_DIR;
  options.dataDir = DATA_DIR;
  options.seed = 1;  // as the desktop game plays by default
  options.screen = app->platform.LogicalScreen();
  app->game = std::make_unique<Game>(options);
  Game& g = *app->game;
  // Same store, same file; only the file system under it also tells the page about each save.
  g.prefs = eng::Preferences(DATA_DIR, &app->files);
  g.scene.audio = app->platform.Audio();
  g.scene.services = &app->platform;
  g.scene.realClock = Now;
  app->platform.onFocusChanged = [](bool f) { app->game->OnFocusChanged(f); };
  app->platform.Mixer().SynthesiseFrom(ASSETS_DIR, synth::ClipNames());
  const std::string msg = g.Start();
  if (!msg.empty()) std::fprintf(stderr, "%s\n", msg.c_str());
  emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, OnVisibility);
  emscripten_set_beforeunload_callback(nullptr, OnUnload);
  // clang-format off
  EM_ASM({
    // pagehide is the last word a phone gives a tab it is about to drop.
    window.addEventListener("pagehide", () => Module._rs_web_save());
    if (Module.rsReady) Module.rsReady();
  });
  // clang-format on
  app->last = Now();
  emscripten_set_main_loop(Frame, 0, 0);
}

std::string JsonString(const std::string& s) {
  std::string o = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') o += '\\';
    if (static_cast<unsigned char>(c) >= 0x20) o += c;
  }
  return o + "\"";
}

bool Active(const eng::GameObject* o) {
  return o && o->activeInHierarchy();
}

std::string probe;  // the last answer handed to the page

}  // namespace

// ---- for the page and its tests: the state of the game and where its buttons are.
extern "C" {

EMSCRIPTEN_KEEPALIVE void rs_web_save() {
  if (app) SaveNow();
}

EMSCRIPTEN_KEEPALIVE const char* rs_web_state() {
  probe = "{}";
  if (!app || !app->game) return probe.c_str();
  Game& g = *app->game;
  UIManager* ui = g.ui;
  const char* screen = "other";
  if (ui) {
    if (g.InMission())
      screen = "mission";
    else if (Active(ui->homeScreen))
      screen = "home";
    else if (Active(ui->mapScreen))
      screen = "map";
    else if (Active(ui->tutorialsScreen))
      screen = "tutorials";
    else if (Active(ui->hangar))
      screen = "hangar";
  }
  float y = 0;
  if (g.player && g.player->gameObject) y = g.player->gameObject->transform.position().y;
  int ow = 0, oh = 0;
  app->platform.OutputSize(ow, oh);
  std::vector<float> work = app->work;
  std::sort(work.begin(), work.end());
  const size_t counted = std::min(work.size(), static_cast<size_t>(app->frames));
  double sum = 0;
  for (float w : work) sum += w;
  const std::string workMs = counted == 0 ? "[0,0,0]"
                                          : "[" + std::to_string(sum / static_cast<double>(counted)) + "," +
                                                std::to_string(work[work.size() * 95 / 100]) + "," +
                                                std::to_string(work.back()) + "]";
  probe = "{\"frames\":" + std::to_string(app->frames) + ",\"screen\":\"" + screen + "\"" +
          ",\"paused\":" + (g.Paused() ? "true" : "false") +
          ",\"held\":" + (g.touchArea && g.touchArea->held ? "true" : "false") + ",\"playerY\":" + std::to_string(y) +
          ",\"saves\":" + std::to_string(app->files.renames()) +
          ",\"clipsLeft\":" + std::to_string(app->platform.Mixer().ClipsLeft()) +
          ",\"sound\":" + (app->platform.Mixer().available() ? "true" : "false") +
          ",\"soundPaused\":" + (app->platform.Mixer().paused() ? "true" : "false") + ",\"output\":[" +
          std::to_string(ow) + "," + std::to_string(oh) + "]" + ",\"logical\":[" +
          std::to_string(g.scene.screen.width) + "," + std::to_string(g.scene.screen.height) + "]" +
          ",\"workMs\":" + workMs + ",\"renderer\":" + JsonString(app->platform.rendererName()) + ",\"prefs\":{";
  bool first = true;
  for (const eng::Preferences::Entry& en : g.prefs.Entries()) {
    probe += (first ? "" : ",") + JsonString(en.key) + ":" +
             (en.isFloat ? std::to_string(en.floatValue) : std::to_string(en.intValue));
    first = false;
  }
  probe += "}}";
  return probe.c_str();
}

// The on-page rectangle (CSS pixels from the canvas's top-left) of a UI object by its path,
// e.g. "Home/TapToStart"; "null" when it is not showing.
EMSCRIPTEN_KEEPALIVE const char* rs_web_rect(const char* path) {
  probe = "null";
  if (!app || !app->game) return probe.c_str();
  Game& g = *app->game;
  const eng::GameObject* target = g.FindUI(path);
  if (!Active(target)) return probe.c_str();
  std::vector<eng::UIDrawItem> items;
  g.scene.BuildUIDrawList(items);
  for (const eng::UIDrawItem& it : items) {
    if (it.object != target) continue;
    // What a finger can press: a button takes presses beyond its picture, up to the screen's edges.
    eng::Rect r = eng::HitArea(it.object, it.rect);
    {
      const float right =
          1080.0f * static_cast<float>(g.scene.screen.width) / static_cast<float>(g.scene.screen.height);
      const float x0 = std::max(r.x, 0.0f), y0 = std::max(r.y, 0.0f);
      const float x1 = std::min(r.x + r.w, right), y1 = std::min(r.y + r.h, 1080.0f);
      r = {x0, y0, std::max(x1 - x0, 0.0f), std::max(y1 - y0, 0.0f)};
    }
    int ow = 0, oh = 0;
    app->platform.OutputSize(ow, oh);
    double cw = 0, ch = 0;
    emscripten_get_element_css_size("#canvas", &cw, &ch);
    const eng::Screen& s = g.scene.screen;
    const SDL_Rect vp = eng::Letterbox(ow, oh, s.width, s.height);
    const float unit = static_cast<float>(s.height) / 1080.0f;  // logical pixels per canvas unit
    const double toCss = ow > 0 ? cw / ow : 1.0;
    const double sx = static_cast<double>(vp.w) / s.width, sy = static_cast<double>(vp.h) / s.height;
    const double lx = r.x * unit, ly = s.height - (r.y + r.h) * unit;
    const double x = (vp.x + lx * sx) * toCss, yy = (vp.y + ly * sy) * toCss;
    const double w = r.w * unit * sx * toCss, h = r.h * unit * sy * toCss;
    char buf[160];
    std::snprintf(buf, sizeof buf, "{\"x\":%.1f,\"y\":%.1f,\"w\":%.1f,\"h\":%.1f}", x, yy, w, h);
    probe = buf;
    break;
  }
  return probe.c_str();
}

}  // extern "C"

int main() {
  // The saved progress must be in place before the game reads it.
  web::RestoreDataFolder(DATA_DIR, Boot);
  return 0;
}
