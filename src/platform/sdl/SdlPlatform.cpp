#include "platform/sdl/SdlPlatform.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#ifndef __EMSCRIPTEN__
#include <filesystem>
#endif

namespace eng {

namespace {
constexpr float MIN_ASPECT = 4.0f / 3.0f, MAX_ASPECT = 21.0f / 9.0f;
constexpr int LOGICAL_HEIGHT = 1080;
constexpr int DEFAULT_W = 1280, DEFAULT_H = 720;
constexpr double CAP_SECONDS = 1.0 / 60.0;
// A "vsync" present that returns this fast many frames in a row is not waiting for anything
// (hidden windows, some virtual displays): cap the frame rate ourselves then.
constexpr double NO_WAIT_SECONDS = 1.0 / 250.0;
constexpr int NO_WAIT_FRAMES = 10;

bool HasVideoDriver(const char* name) {
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i)
    if (std::strcmp(SDL_GetVideoDriver(i), name) == 0) return true;
  return false;
}
}  // namespace

Screen LogicalScreenFor(int width, int height) {
  float aspect = width > 0 && height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 16.0f / 9.0f;
  aspect = std::clamp(aspect, MIN_ASPECT, MAX_ASPECT);
  return {static_cast<int>(std::lround(LOGICAL_HEIGHT * aspect)), LOGICAL_HEIGHT};
}

SdlPlatform::~SdlPlatform() { Shutdown(); }

void SdlPlatform::Log(const std::string& line) {
  if (onLog)
    onLog(line);
  else
    std::fprintf(stderr, "rotorstrike: %s\n", line.c_str());
}

void SdlPlatform::LogOnce(const std::string& line) {
  if (reported_.insert(line).second) Log(line);
}

void SdlPlatform::WireDrawer(SceneDrawer& d) {
  d.sprites().onError = [this](const std::string& line) { LogOnce(line); };
}

bool SdlPlatform::Init(const PlatformOptions& o, std::string& error) {
  if (inited_) Shutdown();
  options_ = o;
  offscreen_ = o.offscreen;
  quit_ = false;
  focused_ = true;
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");  // a mouse click must not also come as a finger
  if (offscreen_) {
    // Named outright, so that no display is looked for, whatever the environment says.
    const char* driver = HasVideoDriver("offscreen") ? "offscreen" : "dummy";
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, driver, SDL_HINT_OVERRIDE);
  } else {
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);  // an earlier offscreen run in this process named one
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    error = std::string("cannot start SDL video (no display? try --headless): ") + SDL_GetError();
    return false;
  }
  inited_ = true;
  if (!offscreen_) {
    // With no display SDL quietly falls back to an invisible driver: a game nobody can see.
    const char* current = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (current && (!std::strcmp(current, "offscreen") || !std::strcmp(current, "dummy")) &&
        !(asked && !std::strcmp(asked, current))) {
      error = "no display to open a window on (is DISPLAY or WAYLAND_DISPLAY set?); use --headless or --screenshot";
      Shutdown();
      return false;
    }
  }
  Uint32 targetFormat = SDL_PIXELFORMAT_ARGB8888;

  if (offscreen_) {
    const int w = o.width > 0 ? o.width : 1920, h = o.height > 0 ? o.height : 1080;
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGB888);
    renderer_ = surface_ ? SDL_CreateSoftwareRenderer(surface_) : nullptr;
    if (!renderer_) {
      error = std::string("cannot create the offscreen renderer: ") + SDL_GetError();
      Shutdown();
      return false;
    }
    targetFormat = surface_->format->format;
    logical_ = LogicalScreenFor(w, h);
    software_ = true;
    vsync_ = false;
    windowedW_ = w, windowedH_ = h;
  } else {
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) Log(std::string("no game controllers: ") + SDL_GetError());
    int w = DEFAULT_W, h = DEFAULT_H;
    bool fs = false;
    LoadWindowState(w, h, fs);
    if (o.width > 0 && o.height > 0) w = o.width, h = o.height;
    fs = fs || o.fullscreen;
    windowedW_ = w, windowedH_ = h;
    const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | (fs ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    window_ = SDL_CreateWindow("Rotorstrike", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
    if (!window_) {
      error = std::string("cannot open a window: ") + SDL_GetError();
      Shutdown();
      return false;
    }
    SDL_SetWindowMinimumSize(window_, 320, 180);
    fullscreen_ = fs;
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | (o.vsync ? SDL_RENDERER_PRESENTVSYNC : 0));
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) {
      error = std::string("cannot create a renderer: ") + SDL_GetError();
      Shutdown();
      return false;
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer_, &info);
    software_ = info.name && std::strcmp(info.name, "software") == 0;
    vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    if (software_) targetFormat = SDL_GetWindowPixelFormat(window_);
    // The aspect of the whole run: the size asked for, else what the window really got.
    int aw = o.width, ah = o.height;
    if (aw <= 0 || ah <= 0) SDL_GetWindowSize(window_, &aw, &ah);
    logical_ = LogicalScreenFor(aw, ah);
  }
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer_, &info);
  rendererName_ = info.name ? info.name : "";

  fonts_ = std::make_unique<FontSet>();
  std::string fontError;
  const bool haveFonts = fonts_->Open(fontError);
  if (!haveFonts) Log("text will not be drawn: " + fontError);
  drawer_ = std::make_unique<SceneDrawer>(renderer_, o.assetsDir, software_, targetFormat, haveFonts ? fonts_.get() : nullptr);
  WireDrawer(*drawer_);

  audio_.onLog = [this](const std::string& line) { Log(line); };
  if (o.audio && !offscreen_) audio_.Open();  // offscreen runs need no sound device
  lastFrame_ = SDL_GetPerformanceCounter();
  return true;
}

void SdlPlatform::Shutdown() {
  if (!inited_) return;
  if (window_) SaveWindowState();
  audio_.Close();
  drawer_.reset();
  fonts_.reset();
  for (auto& [id, c] : controllers_) SDL_GameControllerClose(c);
  controllers_.clear();
  fingers_.clear();
  if (renderer_) SDL_DestroyRenderer(renderer_), renderer_ = nullptr;
  if (surface_) SDL_FreeSurface(surface_), surface_ = nullptr;
  if (window_) SDL_DestroyWindow(window_), window_ = nullptr;
  if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) && !offscreen_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  inited_ = false;
}

// ---------------------------------------------------------------- output
void SdlPlatform::OutputSize(int& w, int& h) const {
  w = h = 0;
  if (renderer_) SDL_GetRendererOutputSize(renderer_, &w, &h);
}

void SdlPlatform::SetOutputSize(int w, int h) {
  if (w <= 0 || h <= 0 || !renderer_) return;
  if (window_) {
    SDL_SetWindowSize(window_, w, h);
    return;
  }
  // A software renderer is tied to its surface: a new size means a new renderer and new rasters.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGB888);
  SDL_Renderer* r = s ? SDL_CreateSoftwareRenderer(s) : nullptr;
  if (!r) {
    if (s) SDL_FreeSurface(s);
    Log(std::string("cannot resize the offscreen target: ") + SDL_GetError());
    return;
  }
  drawer_.reset();
  SDL_DestroyRenderer(renderer_);
  SDL_FreeSurface(surface_);
  surface_ = s;
  renderer_ = r;
  drawer_ = std::make_unique<SceneDrawer>(renderer_, options_.assetsDir, true, surface_->format->format,
                                          fonts_ && fonts_->Face(0) ? fonts_.get() : nullptr);
  WireDrawer(*drawer_);
}

void SdlPlatform::Draw(const Scene& scene) {
  if (!renderer_ || !drawer_) return;
  int ow, oh;
  OutputSize(ow, oh);
  drawer_->Draw(scene, Letterbox(ow, oh, scene.screen.width, scene.screen.height));
  SDL_RenderPresent(renderer_);
}

bool SdlPlatform::ReadPixels(std::vector<uint32_t>& argb, int& w, int& h) const {
  OutputSize(w, h);
  if (w <= 0 || h <= 0) return false;
  argb.assign(static_cast<size_t>(w) * h, 0);
  return SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, argb.data(), w * 4) == 0;
}

bool SdlPlatform::SaveScreenshot(const Scene& scene, const std::string& pngPath, std::string& error) {
  if (!inited_) {
    error = "the platform is not running";
    return false;
  }
  const int w = scene.screen.width, h = scene.screen.height;
  int ow = 0, oh = 0;
  OutputSize(ow, oh);
  if (surface_ && ow == w && oh == h) {  // the offscreen target already is the logical screen
    Draw(scene);
    if (IMG_SavePNG(surface_, pngPath.c_str()) != 0) {
      error = "cannot write " + pngPath + ": " + IMG_GetError();
      return false;
    }
    return true;
  }
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGB888);
  SDL_Renderer* r = s ? SDL_CreateSoftwareRenderer(s) : nullptr;
  if (!r) {
    error = std::string("cannot render a screenshot: ") + SDL_GetError();
    if (s) SDL_FreeSurface(s);
    return false;
  }
  {
    SceneDrawer d(r, options_.assetsDir, true, s->format->format, fonts_ && fonts_->Face(0) ? fonts_.get() : nullptr);
    WireDrawer(d);
    d.Draw(scene, {0, 0, w, h});
    SDL_RenderPresent(r);
  }
  SDL_DestroyRenderer(r);
  const bool ok = IMG_SavePNG(s, pngPath.c_str()) == 0;
  if (!ok) error = "cannot write " + pngPath + ": " + IMG_GetError();
  SDL_FreeSurface(s);
  return ok;
}

void SdlPlatform::FrameCap() {
  if (offscreen_) return;
  const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
  const double dt = static_cast<double>(SDL_GetPerformanceCounter() - lastFrame_) / freq;
  if (vsync_ && vsyncSeemsReal_) {
    fastFrames_ = dt < NO_WAIT_SECONDS ? fastFrames_ + 1 : 0;
    if (fastFrames_ > NO_WAIT_FRAMES) vsyncSeemsReal_ = false;
  }
  if ((!vsync_ || !vsyncSeemsReal_) && dt < CAP_SECONDS) SDL_Delay(static_cast<Uint32>((CAP_SECONDS - dt) * 1000.0));
  lastFrame_ = SDL_GetPerformanceCounter();
}

void SdlPlatform::ToggleFullscreen() {
  if (!window_) return;
  const bool fs = !fullscreen_;
  if (fs) SDL_GetWindowSize(window_, &windowedW_, &windowedH_);
  // Desktop fullscreen: on the monitor the window is on, without a mode change.
  if (SDL_SetWindowFullscreen(window_, fs ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
    Log(std::string("cannot switch fullscreen: ") + SDL_GetError());
    return;
  }
  fullscreen_ = fs;
  // Back from fullscreen at the size the player had; not every window manager restores it.
  if (!fs) SDL_SetWindowSize(window_, windowedW_, windowedH_);
}

// ---------------------------------------------------------------- input
Vector2 SdlPlatform::WindowToLogical(float x, float y, const Screen& screen) const {
  int ow = 0, oh = 0;
  OutputSize(ow, oh);
  int ww = ow, wh = oh;
  if (window_) SDL_GetWindowSize(window_, &ww, &wh);
  // Window coordinates are points; on a high-density screen the output has more pixels.
  const float px = ww > 0 ? x * static_cast<float>(ow) / static_cast<float>(ww) : x;
  const float py = wh > 0 ? y * static_cast<float>(oh) / static_cast<float>(wh) : y;
  const SDL_Rect vp = Letterbox(ow, oh, screen.width, screen.height);
  if (vp.w <= 0 || vp.h <= 0) return {px, py};
  return {(px - static_cast<float>(vp.x)) * static_cast<float>(screen.width) / static_cast<float>(vp.w),
          (py - static_cast<float>(vp.y)) * static_cast<float>(screen.height) / static_cast<float>(vp.h)};
}

void SdlPlatform::SetFocus(bool focused) {
  if (focused == focused_) return;
  focused_ = focused;
  audio_.SetPaused(!focused);  // silent in the background
  if (onFocusChanged) onFocusChanged(focused);
}

void SdlPlatform::Key(SDL_Keycode key, bool down, Scene& scene) {
  eng::Key k;
  switch (key) {
    case SDLK_SPACE: k = eng::Key::Space; break;
    case SDLK_UP: k = eng::Key::Up; break;
    case SDLK_w: k = eng::Key::W; break;
    case SDLK_ESCAPE: k = eng::Key::Escape; break;
    case SDLK_AC_BACK: k = eng::Key::Escape; break;  // a phone's back button
    case SDLK_p: k = eng::Key::P; break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: k = eng::Key::Return; break;
    case SDLK_F11: k = eng::Key::F11; break;
    case SDLK_BACKSPACE: k = eng::Key::Backspace; break;
    default: return;
  }
  scene.PushKey({k, down});
}

void SdlPlatform::HandleEvent(const SDL_Event& e, Scene& scene) {
  switch (e.type) {
    case SDL_QUIT: quit_ = true; break;
    case SDL_APP_WILLENTERBACKGROUND: SetFocus(false); break;
    case SDL_APP_DIDENTERFOREGROUND: SetFocus(true); break;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN: SetFocus(false); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: SetFocus(true); break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          if (window_) {
            fullscreen_ = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
            if (!fullscreen_) SDL_GetWindowSize(window_, &windowedW_, &windowedH_);
          }
          break;
        default: break;
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      // Touches also arrive as mouse clicks made up by SDL: the finger events already carry them.
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
      scene.PushPointer({e.type == SDL_MOUSEBUTTONDOWN ? PointerPhase::Down : PointerPhase::Up, 0,
                         WindowToLogical(static_cast<float>(e.button.x), static_cast<float>(e.button.y), scene.screen)});
      break;
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID || !(e.motion.state & SDL_BUTTON_LMASK)) break;
      scene.PushPointer({PointerPhase::Move, 0,
                         WindowToLogical(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y), scene.screen)});
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      int id = 0;
      auto it = fingers_.find(e.tfinger.fingerId);
      if (e.type == SDL_FINGERDOWN) {
        if (it != fingers_.end()) break;
        // The lowest free id from 1 up; 0 is the mouse.
        for (id = 1;; ++id) {
          bool used = false;
          for (const auto& [f, p] : fingers_) used = used || p == id;
          if (!used) break;
        }
        fingers_[e.tfinger.fingerId] = id;
      } else {
        if (it == fingers_.end()) break;
        id = it->second;
        if (e.type == SDL_FINGERUP) fingers_.erase(it);
      }
      int ww = 0, wh = 0;
      if (window_)
        SDL_GetWindowSize(window_, &ww, &wh);
      else
        OutputSize(ww, wh);
      const PointerPhase phase = e.type == SDL_FINGERDOWN ? PointerPhase::Down
                                 : e.type == SDL_FINGERUP ? PointerPhase::Up
                                                          : PointerPhase::Move;
      scene.PushPointer({phase, id,
                         WindowToLogical(e.tfinger.x * static_cast<float>(ww), e.tfinger.y * static_cast<float>(wh), scene.screen)});
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      if (e.key.repeat) break;
      const bool down = e.type == SDL_KEYDOWN;
      const SDL_Keycode k = e.key.keysym.sym;
      if ((k == SDLK_RETURN || k == SDLK_KP_ENTER) && (e.key.keysym.mod & KMOD_ALT)) {
        if (down) ToggleFullscreen();
        break;  // the Return of Alt+Enter is not a menu confirm
      }
      if (k == SDLK_F11 && down) ToggleFullscreen();
      Key(k, down, scene);
      break;
    }
    case SDL_CONTROLLERDEVICEADDED:
      if (SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which))
        controllers_[SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c))] = c;
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      if (auto it = controllers_.find(e.cdevice.which); it != controllers_.end()) {
        SDL_GameControllerClose(it->second);
        controllers_.erase(it);
      }
      break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      const bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
      switch (e.cbutton.button) {
        case SDL_CONTROLLER_BUTTON_A: scene.PushKey({eng::Key::Space, down}); break;
        case SDL_CONTROLLER_BUTTON_START: scene.PushKey({eng::Key::Escape, down}); break;
        case SDL_CONTROLLER_BUTTON_DPAD_UP: scene.PushKey({eng::Key::Up, down}); break;
        default: break;
      }
      break;
    }
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      if (drawer_) drawer_->Forget();
      break;
    default: break;
  }
}

bool SdlPlatform::PumpEvents(Scene& scene) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) HandleEvent(e, scene);
  return !quit_;
}

// ---------------------------------------------------------------- services
void SdlPlatform::OpenURL(const std::string& url) {
  bool ok = url.rfind("https://", 0) == 0 && url.size() > 8;
  for (char c : url) ok = ok && static_cast<unsigned char>(c) > 0x20 && c != 0x7f;
  if (!ok) {
    Log("refusing to open an address that is not https: " + url);
    return;
  }
  if (offscreen_) {
    Log("offscreen run, not opening " + url);
    return;
  }
  if (SDL_OpenURL(url.c_str()) != 0) Log("cannot open " + url + ": " + SDL_GetError());
}

// ---------------------------------------------------------------- window.txt
void SdlPlatform::LoadWindowState(int& w, int& h, bool& fs) const {
#ifndef __EMSCRIPTEN__
  if (options_.dataDir.empty()) return;
  std::ifstream in(options_.dataDir + "/window.txt");
  std::string key;
  int rw = 0, rh = 0, rfs = 0, version = 0;
  while (in >> key) {
    if (key == "version") in >> version;
    else if (key == "width") in >> rw;
    else if (key == "height") in >> rh;
    else if (key == "fullscreen") in >> rfs;
    else in.ignore(1 << 16, '\n');
  }
  if (version != 1) return;  // a file of another version: start from the defaults
  if (rw >= 320 && rh >= 180 && rw <= 16384 && rh <= 16384) w = rw, h = rh;
  fs = rfs != 0;
#else
  (void)w, (void)h, (void)fs;
#endif
}

void SdlPlatform::SaveWindowState() const {
#ifndef __EMSCRIPTEN__
  if (options_.dataDir.empty() || !window_) return;
  std::error_code ec;
  std::filesystem::create_directories(options_.dataDir, ec);
  int w = windowedW_, h = windowedH_;
  if (!fullscreen_) SDL_GetWindowSize(window_, &w, &h);
  const std::string path = options_.dataDir + "/window.txt", tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    if (!out) return;  // a window size is not worth a warning
    out << "# Rotorstrike window, remembered between runs\nversion 1\nwidth " << w << "\nheight " << h
        << "\nfullscreen " << (fullscreen_ ? 1 : 0) << "\n";
    if (!out) return;
  }
  std::filesystem::rename(tmp, path, ec);
#endif
}

}  // namespace eng
