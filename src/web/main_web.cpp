// Rotorstrike in a phone's browser: the same game as the desktop window, driven by the page's
// animation frames instead of a loop of our own. The data folder lives in IndexedDB; sounds are
// synthesised after the home screen is up, on a worker beside the page (synth_worker.cpp).
#include <SDL.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "content/Game.h"
#include "engine/FileSystem.h"
#include "engine/Physics.h"
#include "engine/Preferences.h"
#include "engine/Scene.h"
#include "engine/UI.h"
#include "game/GameConstants.h"
#include "platform/sdl/SdlDraw.h"
#include "platform/sdl/SdlPlatform.h"
#include "player/PlayerController.h"
#include "synth/Synth.h"
#include "ui/UIManager.h"
#include "web/WebAudio.h"
#include "web/WebFileSystem.h"

// The page's side, in library_web.js.
extern "C" {
void rs_page_ready();
void rs_page_failed(const char* message);
void rs_page_screen(const char* name);
void rs_page_vibrate(int fatal);
void rs_page_leave_fullscreen();
int rs_page_synth_worker_url(char* buffer, int size);
int rs_page_software_renderer();
}

namespace {

constexpr const char* DATA_DIR = "/data";
constexpr const char* ASSETS_DIR = "/assets";
// Sound synthesis may take this much of a frame (milliseconds) before the frame is drawn.
constexpr double SYNTH_BUDGET_MS = 6.0;
// Art wanted soon is rasterised ahead until a frame has taken this long (milliseconds), or for
// a little while at least in a busy frame (a mission's art is asked for while it is flown), but
// not in a frame that is long already.
constexpr double AHEAD_FRAME_MS = 12.0;
constexpr double AHEAD_LEAST_MS = 3.0;
constexpr double AHEAD_SKIP_MS = 25.0;

double Now() {
  return emscripten_get_now() / 1000.0;
}

struct WebApp {
  eng::SdlPlatform platform;
  web::WebFileSystem files{eng::RealFileSystem()};
  std::unique_ptr<Game> game;
  std::vector<std::string> clipNames;
  std::vector<bool> clipDone;
  std::vector<std::vector<int16_t>> arriving;  // clips the worker is still handing over
  size_t clipsReady = 0;
  bool synthStarted = false;
  std::unique_ptr<web::WebAudio> audio;  // the effects through SDL, the music streamed
  int streamedClips = 0;                 // music loops the worker streams
  bool mainThreadSynth = false;          // no worker: SDL's mixer synthesises it all
  worker_handle worker = 0;
  bool workerRunning = false;  // the synthesiser's worker is at it; else the main thread renders
  double workerHeard = 0;      // when the worker last answered (or was started)
  int workerClips = 0;         // clips the worker delivered
  double last = 0;
  long frames = 0;
  bool hidden = false;
  const char* screen = "";  // the screen the page was last told about
  int lastHP = 0;           // the helicopter's hit points a frame ago, to feel its hits
  bool wasDead = false;
  // How long the last frames took on the main thread (milliseconds), for judging how much of
  // a phone's frame budget the game uses; the worst since the page last asked.
  std::vector<float> work = std::vector<float>(120, 0.0f);
  float worstWork = 0;
  // The worst frame's share: the game's ticks, the drawing, the sound (milliseconds), how many
  // pieces of art it rasterised for itself, and the art it rasterised ahead (milliseconds).
  std::array<float, 5> worstParts{};
  double workSince = 0;  // main-thread milliseconds and frames since the page last asked
  long framesSince = 0;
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

bool Active(const eng::GameObject* o) {
  return o && o->activeInHierarchy();
}

const char* ScreenName(const Game& g) {
  const UIManager* ui = g.ui;
  if (!ui) return "other";
  if (g.InMission()) return "mission";
  if (Active(ui->homeScreen)) return "home";
  if (Active(ui->optionsScreen)) return "options";
  if (Active(ui->mapScreen)) return "map";
  if (Active(ui->tutorialsScreen)) return "tutorials";
  if (Active(ui->hangar)) return "hangar";
  return "other";
}

// Rasterisations a frame did for itself, not ahead of need.
int Rasterisations() {
  eng::SceneDrawer* d = app->platform.drawer();
  return d ? d->sprites().rasterisations - d->sprites().aheadRasterisations : 0;
}

void PersistIfSaved() {
  if (app->files.TakeChanges()) web::PersistDataFolder();
}

void SaveNow() {
  if (!app->game) return;
  if (app->game->prefs.Dirty()) app->game->prefs.Save();
  PersistIfSaved();
}

// Whatever takes the player's eyes or hands off the game (another app, the lock button, a
// call, the phone turned upright, full screen left) pauses a mission, as the pause button does.
void CannotPlay() {
  if (app && app->game) app->game->OnFocusChanged(false);
}

// Hiding the tab also stops the sound at once, as the animation frames stop with it.
EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* e, void*) {
  if (!app || !app->game) return EM_FALSE;
  app->hidden = e->hidden != 0;
  if (app->hidden) {
    CannotPlay();
    app->audio->SetPaused(true);
    SaveNow();
  } else {
    app->audio->SetPaused(false);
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

// ---- sounds: after the first frame has shown the home screen, every recipe goes to a worker
// beside the page, in the bank's order (the menu theme first). It renders the effects whole
// (several a second, which no frame could hold) and streams the music loops while they play
// (WebAudio.h). Without a worker the main thread synthesises it all the way the desktop game
// does, a slice at a time within the frame's share, the music while it plays.

// No word from the worker for this long: it did not start (blocked, missing); the main thread
// takes over.
constexpr double WORKER_SILENCE_S = 10.0;

void ClipArrived(size_t index, std::vector<int16_t>&& samples) {
  if (index >= app->clipDone.size() || app->clipDone[index]) return;
  app->clipDone[index] = true;
  ++app->clipsReady;
  app->audio->Sorted(app->clipNames[index], false);
  if (!samples.empty()) app->platform.Mixer().RegisterClip(app->clipNames[index], std::move(samples));
  if (app->clipsReady == app->clipNames.size()) app->platform.Mixer().ExpectClips(false);
}

// The worker hands a clip over in slices: [offset u32][total u32][bytes], the last one when
// offset + bytes reaches the total; nothing at all for a recipe it could not render, and four
// bytes of 0xff for a music loop, which it streams when it is played.
void OnWorkerClip(char* data, int size, void* arg) {
  app->workerHeard = Now();
  const size_t index = reinterpret_cast<uintptr_t>(arg);
  if (index >= app->clipNames.size() || app->clipDone[index]) return;
  std::vector<int16_t>& clip = app->arriving[index];
  uint32_t at = 0, total = 0;
  if (data && size == 4) {
    std::memcpy(&at, data, 4);
    if (at == 0xffffffffu) {
      app->clipDone[index] = true;
      ++app->clipsReady;
      ++app->streamedClips;
      app->audio->Sorted(app->clipNames[index], true);
      if (app->clipsReady == app->clipNames.size()) app->platform.Mixer().ExpectClips(false);
      return;
    }
  }
  if (!data || size < 8) {
    ClipArrived(index, {});
    return;
  }
  std::memcpy(&at, data, 4);
  std::memcpy(&total, data + 4, 4);
  const size_t bytes = static_cast<size_t>(size) - 8;
  if (clip.empty()) clip.reserve(total / sizeof(int16_t));
  if (at != clip.size() * sizeof(int16_t) || at + bytes > total || bytes % sizeof(int16_t) != 0) {
    std::fprintf(stderr, "sound: a slice of %s came out of order\n", app->clipNames[index].c_str());
    return;
  }
  const auto* from = reinterpret_cast<const int16_t*>(data + 8);
  clip.insert(clip.end(), from, from + bytes / sizeof(int16_t));
  if (at + bytes == total) {
    ++app->workerClips;
    std::vector<int16_t> whole = std::move(clip);  // leaves the slot empty
    ClipArrived(index, std::move(whole));
  }
}

// A chunk of a stream: [id i32][interleaved stereo samples].
void OnStreamChunk(char* data, int size, void*) {
  app->workerHeard = Now();
  if (!data || size < 4) return;
  int32_t id = 0;
  std::memcpy(&id, data, 4);
  app->audio->Arrived(id, reinterpret_cast<const int16_t*>(data + 4), static_cast<size_t>(size - 4) / 4);
}

bool Recipe(const std::string& name, std::string& text) {
  if (app->files.ReadFile(synth::RecipePath(name, ASSETS_DIR), text, 1 << 20, eng::FileSystem::Links::FOLLOW) == 0)
    return true;
  std::fprintf(stderr, "sound: cannot read the recipe of %s\n", name.c_str());
  return false;
}

web::WebAudio::Worker StreamsFromTheWorker() {
  web::WebAudio::Worker w;
  w.begin = [](int id, const std::string& clip) {
    std::string text;
    if (!app->workerRunning || !Recipe(clip, text)) return;
    std::string message = std::to_string(id) + "\n" + clip + "\n" + text;
    emscripten_call_worker(app->worker, "rs_synth_stream_begin", message.data(), static_cast<int>(message.size()),
                           nullptr, nullptr);
  };
  w.more = [](int id, int frames) {
    if (!app->workerRunning) return;
    int32_t ask[2] = {id, frames};
    emscripten_call_worker(app->worker, "rs_synth_stream_next", reinterpret_cast<char*>(ask), sizeof ask, OnStreamChunk,
                           nullptr);
  };
  w.end = [](int id) {
    if (!app->workerRunning) return;
    int32_t which = id;
    emscripten_call_worker(app->worker, "rs_synth_stream_end", reinterpret_cast<char*>(&which), sizeof which, nullptr,
                           nullptr);
  };
  return w;
}

// The worker is started before the first frame: starting one costs the page's main thread a
// good part of a slow phone's frame, which the loading screen hides better than the home screen.
void StartWorker() {
  char url[512];
  if (!rs_page_synth_worker_url(url, sizeof url)) return;
  app->worker = emscripten_create_worker(url);
  app->workerRunning = true;
}

bool SendClipsToWorker() {
  if (!app->workerRunning) return false;
  for (size_t i = 0; i < app->clipNames.size(); ++i) {
    std::string text;
    if (!Recipe(app->clipNames[i], text)) continue;  // left to the main thread, which says why once more
    std::string message = app->clipNames[i] + "\n" + text;
    emscripten_call_worker(app->worker, "rs_synth_render", message.data(), static_cast<int>(message.size()),
                           OnWorkerClip, reinterpret_cast<void*>(static_cast<uintptr_t>(i)));
  }
  app->workerHeard = Now();
  return true;
}

// No worker: what it has not delivered is synthesised here, as the desktop game does.
void SynthesiseHere() {
  app->mainThreadSynth = true;
  std::vector<std::string> left;
  for (size_t i = 0; i < app->clipNames.size(); ++i)
    if (!app->clipDone[i]) {
      left.push_back(app->clipNames[i]);
      app->audio->Sorted(app->clipNames[i], false);
    }
  app->platform.Mixer().SynthesiseFrom(ASSETS_DIR, left);
}

void SynthesiseClips(double frameStart) {
  if (app->frames < 1) return;
  if (!app->synthStarted) {
    app->synthStarted = true;
    if (!SendClipsToWorker()) SynthesiseHere();
  }
  if (app->mainThreadSynth) {
    const double left = SYNTH_BUDGET_MS - (emscripten_get_now() - frameStart);
    app->platform.Mixer().Synthesise(std::max(left, 0.0) / 1000.0);
    return;
  }
  app->audio->Update();
  if (app->clipsReady == app->clipNames.size() || Now() - app->workerHeard < WORKER_SILENCE_S) return;
  if (app->workerClips + app->streamedClips > 0 || app->audio->streams() > 0) return;  // busy, not silent
  std::fprintf(stderr, "sound: the synthesiser's worker is silent; synthesising here\n");
  emscripten_destroy_worker(app->worker);
  app->workerRunning = false;
  SynthesiseHere();
}

// What the page shows around the game follows the screen; a hit on the helicopter is felt
// when sound effects are on (the page has a vibration switch of its own).
void TellThePage(Game& g) {
  const char* screen = ScreenName(g);
  if (screen != app->screen) {
    app->screen = screen;
    rs_page_screen(screen);
  }
  const PlayerController* p = g.player;
  if (!p || !g.InMission()) {
    app->lastHP = p ? p->HP : 0;
    app->wasDead = p && p->dead;
    return;
  }
  const bool hit = p->HP < app->lastHP;
  const bool died = p->dead && !app->wasDead;
  app->lastHP = p->HP;
  app->wasDead = p->dead;
  if ((hit || died) && g.prefs.GetInt(GameConstants::SOUND, 1) == 1) rs_page_vibrate(died ? 1 : 0);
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
    rs_page_leave_fullscreen();
  }
  const double now = Now();
  const int rasters = Rasterisations();
  g.RunFrame(now - app->last);
  app->last = now;
  TellThePage(g);
  const double ran = emscripten_get_now();
  eng::SceneDrawer* drawer = app->platform.drawer();
  if (drawer) drawer->aheadSliceSeconds = 0;  // done below, in what is left of the frame
  app->platform.Draw(g.scene);
  const double drawn = emscripten_get_now();
  PersistIfSaved();
  SynthesiseClips(began);
  // The art the next screens need, rasterised ahead (a band of a backdrop at a time) in what a
  // short frame leaves: a phone has no core to spare for it.
  const double synthesised = emscripten_get_now();
  const double busy = synthesised - began;
  if (drawer && app->frames > 0 && busy < AHEAD_SKIP_MS)
    drawer->WorkAhead(std::max(AHEAD_FRAME_MS - busy, AHEAD_LEAST_MS) / 1000);
  // The loading screen goes once the home screen is really drawn (the first frame rasterises
  // its art), never onto a black canvas.
  if (app->frames == 0) rs_page_ready();
  const float took = static_cast<float>(emscripten_get_now() - began);
  app->work[static_cast<size_t>(app->frames) % app->work.size()] = took;
  if (took > app->worstWork) {
    app->worstWork = took;
    app->worstParts = {static_cast<float>(ran - began), static_cast<float>(drawn - ran),
                       static_cast<float>(synthesised - drawn), static_cast<float>(Rasterisations() - rasters),
                       static_cast<float>(emscripten_get_now() - synthesised)};
  }
  app->workSince += took;
  ++app->framesSince;
  ++app->frames;
}

void Boot() {
  app = new WebApp;
  eng::PlatformOptions po;
  po.dataDir = DATA_DIR;
  po.assetsDir = ASSETS_DIR;
  LandscapeSize(po.width, po.height);
  // Without a GPU, as on the desktop: SDL's software renderer on a plain 2D canvas, one pixel a
  // point, instead of a WebGL that the CPU draws and the browser then reads back every frame.
  if (rs_page_software_renderer()) SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  std::string error;
  if (!app->platform.Init(po, error)) {
    std::fprintf(stderr, "error: %s\n", error.c_str());
    rs_page_failed(error.c_str());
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
  app->audio = std::make_unique<web::WebAudio>(app->platform.Mixer(), StreamsFromTheWorker());
  app->audio->Open();
  g.scene.audio = app->audio.get();
  g.scene.services = &app->platform;
  g.scene.realClock = Now;
  app->platform.onFocusChanged = [](bool f) { app->game->OnFocusChanged(f); };
  app->clipNames = synth::ClipNames();
  app->clipDone.assign(app->clipNames.size(), false);
  app->arriving.resize(app->clipNames.size());
  app->platform.Mixer().ExpectClips(true);
  StartWorker();
  const std::string msg = g.Start();
  if (!msg.empty()) std::fprintf(stderr, "%s\n", msg.c_str());
  emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, OnVisibility);
  emscripten_set_beforeunload_callback(nullptr, OnUnload);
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

// A UI rectangle (canvas units, y up) on the page: CSS pixels from the canvas's top-left.
struct CssRect {
  double x, y, w, h;
};
CssRect ToCss(const Game& g, const eng::Rect& r) {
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
  return {(vp.x + lx * sx) * toCss, (vp.y + ly * sy) * toCss, r.w * unit * sx * toCss, r.h * unit * sy * toCss};
}

// What a finger can press of a UI element: a button takes presses beyond its picture, up to
// the screen's edges.
eng::Rect Pressable(const Game& g, const eng::UIDrawItem& it) {
  const eng::Rect r = eng::HitArea(it.object, it.rect);
  const float right = 1080.0f * static_cast<float>(g.scene.screen.width) / static_cast<float>(g.scene.screen.height);
  const float x0 = std::max(r.x, 0.0f), y0 = std::max(r.y, 0.0f);
  const float x1 = std::min(r.x + r.w, right), y1 = std::min(r.y + r.h, 1080.0f);
  return {x0, y0, std::max(x1 - x0, 0.0f), std::max(y1 - y0, 0.0f)};
}

std::string RectJson(const CssRect& r) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "{\"x\":%.1f,\"y\":%.1f,\"w\":%.1f,\"h\":%.1f}", r.x, r.y, r.w, r.h);
  return buf;
}

std::string probe;  // the last answer handed to the page

}  // namespace

// ---- for the page and its tests: the state of the game and where its buttons are.
extern "C" {

EMSCRIPTEN_KEEPALIVE void rs_web_save() {
  if (app) SaveNow();
}

// The page's own reasons to stop play: the window lost focus, the phone was turned upright,
// full screen was left.
EMSCRIPTEN_KEEPALIVE void rs_web_cannot_play() {
  CannotPlay();
}

// An enemy bullet reaching the helicopter, as in play (its sound, the lost hit point, the
// flash and the buzz): the page's test feels a hit without waiting for an enemy to aim true.
// 0 when no mission is being flown.
EMSCRIPTEN_KEEPALIVE int rs_web_shoot_player() {
  if (!app || !app->game || !app->game->player || !app->game->InMission()) return 0;
  eng::Scene& s = app->game->scene;
  eng::GameObject* bullet = s.CreateObject("EnemyBullet");
  bullet->tag = GameConstants::ENEMY_BULLET_TAG;
  app->game->player->OnTriggerEnter2D(*bullet->AddComponent<eng::BoxCollider2D>());
  s.Destroy(bullet);
  return 1;
}

// Starts a new count of the worst and mean frame (a test measures from the home screen on).
EMSCRIPTEN_KEEPALIVE void rs_web_measure_reset() {
  if (!app) return;
  app->worstWork = 0;
  app->worstParts = {};
  app->workSince = 0;
  app->framesSince = 0;
}

EMSCRIPTEN_KEEPALIVE const char* rs_web_state() {
  probe = "{}";
  if (!app || !app->game) return probe.c_str();
  Game& g = *app->game;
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
  probe =
      "{\"frames\":" + std::to_string(app->frames) + ",\"screen\":\"" + ScreenName(g) + "\"" +
      ",\"paused\":" + (g.Paused() ? "true" : "false") +
      ",\"held\":" + (g.touchArea && g.touchArea->held ? "true" : "false") + ",\"playerY\":" + std::to_string(y) +
      ",\"hp\":" + std::to_string(g.player ? g.player->HP : 0) + ",\"saves\":" + std::to_string(app->files.renames()) +
      ",\"clipsLeft\":" +
      std::to_string(app->mainThreadSynth ? app->platform.Mixer().ClipsLeft()
                                          : app->clipNames.size() - app->clipsReady) +
      ",\"sound\":" + (app->platform.Mixer().available() ? "true" : "false") +
      ",\"soundPaused\":" + (app->platform.Mixer().paused() ? "true" : "false") + ",\"output\":[" + std::to_string(ow) +
      "," + std::to_string(oh) + "]" + ",\"logical\":[" + std::to_string(g.scene.screen.width) + "," +
      std::to_string(g.scene.screen.height) + "]" + ",\"workMs\":" + workMs +
      ",\"worstMs\":" + std::to_string(app->worstWork) + ",\"worstParts\":[" + std::to_string(app->worstParts[0]) +
      "," + std::to_string(app->worstParts[1]) + "," + std::to_string(app->worstParts[2]) + "," +
      std::to_string(app->worstParts[3]) + "," + std::to_string(app->worstParts[4]) + "]" +
      ",\"meanMs\":" + std::to_string(app->framesSince ? app->workSince / static_cast<double>(app->framesSince) : 0.0) +
      ",\"workerClips\":" + std::to_string(app->workerClips) +
      ",\"streamedClips\":" + std::to_string(app->streamedClips) + ",\"music\":[" +
      std::to_string(app->audio->framesArrived()) + "," + std::to_string(app->audio->loudest()) + "]" +
      ",\"renderer\":" + JsonString(app->platform.rendererName()) + ",\"prefs\":{";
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
    probe = RectJson(ToCss(g, Pressable(g, it)));
    break;
  }
  return probe.c_str();
}

// Every button a finger can press on the screen now: [{"path":..., "x":..., ...}, ...] in CSS
// pixels, for checking that each is big enough to hit.
EMSCRIPTEN_KEEPALIVE const char* rs_web_buttons() {
  probe = "[";
  if (!app || !app->game) return (probe += "]").c_str();
  Game& g = *app->game;
  std::vector<eng::UIDrawItem> items;
  g.scene.BuildUIDrawList(items);
  bool first = true;
  for (const eng::UIDrawItem& it : items) {
    const auto* b = it.object ? it.object->GetComponent<eng::Button>() : nullptr;
    if (!b || !b->interactable) continue;
    std::string r = RectJson(ToCss(g, Pressable(g, it)));
    r.erase(0, 1);  // "{" — the path goes first
    probe += (first ? "{" : ",{") + std::string("\"path\":") + JsonString(g.PathOf(it.object)) + "," + r;
    first = false;
  }
  probe += "]";
  return probe.c_str();
}

}  // extern "C"

int main() {
  // The saved progress must be in place before the game reads it.
  web::RestoreDataFolder(DATA_DIR, Boot);
  return 0;
}
