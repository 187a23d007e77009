#include "platform/sdl/SdlPlatform.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/FileSystem.h"
#include "platform/sdl/PngFile.h"

#ifndef __EMSCRIPTEN__
#include <filesystem>
#include <future>
#include <thread>
#endif
#if !defined(__EMSCRIPTEN__) && defined(__unix__)
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/resource.h>
#include <time.h>
#endif

namespace eng {

namespace {

// The surfaces the game draws on are RGB888 already (an ARGB8888 one keeps its alpha); any other
// kind is converted first.
bool WritePng(SDL_Surface* surface, const std::string& path, std::string& error) {
  const bool alpha = SDL_ISPIXELFORMAT_ALPHA(surface->format->format);
  const Uint32 format = alpha ? SDL_PIXELFORMAT_ARGB8888 : SDL_PIXELFORMAT_RGB888;
  SDL_Surface* converted = nullptr;
  if (surface->format->format != format && !(converted = SDL_ConvertSurfaceFormat(surface, format, 0))) {
    error = "cannot encode " + path + ": " + SDL_GetError();
    return false;
  }
  SDL_Surface* s = converted ? converted : surface;
  if (SDL_LockSurface(s) != 0) {
    error = "cannot encode " + path + ": " + SDL_GetError();
    if (converted) SDL_FreeSurface(converted);
    return false;
  }
  const bool ok = WritePngFile({s->w, s->h, s->pitch, s->pixels, alpha}, path, error);
  SDL_UnlockSurface(s);
  if (converted) SDL_FreeSurface(converted);
  return ok;
}

constexpr float MIN_ASPECT = 4.0f / 3.0f, MAX_ASPECT = 21.0f / 9.0f;
constexpr int LOGICAL_HEIGHT = 1080;
constexpr int DEFAULT_W = 1280, DEFAULT_H = 720;
// The main thread's own clock and what the system did to it: time on a CPU, times it was put
// aside for another (involuntary) or waited (voluntary), page faults. Zero where unknown.
struct ThreadCounters {
  int64_t cpuNs = 0, involuntary = 0, voluntary = 0, faults = 0;
};
ThreadCounters ReadThreadCounters() {
  ThreadCounters c;
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
  timespec t{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) == 0)
    c.cpuNs = static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
  rusage u{};
  if (getrusage(RUSAGE_THREAD, &u) == 0) c.involuntary = u.ru_nivcsw, c.voluntary = u.ru_nvcsw, c.faults = u.ru_minflt;
#endif
  return c;
}

// A frame whose own work takes this long is told even when it was shown on time.
constexpr double LONG_WORK_SECONDS = 0.012;
constexpr double LATE_MS = 20;  // an interval between frames at 60 fps this long is a late frame

// A "vsync" present that returns this fast many frames in a row is not waiting for anything
// (hidden windows, some virtual displays): cap the frame rate ourselves then.
constexpr double NO_WAIT_SECONDS = 1.0 / 1000.0;
constexpr int NO_WAIT_FRAMES = 10;

bool HasVideoDriver(const char* name) {
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i)
    if (std::strcmp(SDL_GetVideoDriver(i), name) == 0) return true;
  return false;
}

#ifndef __EMSCRIPTEN__
using GlGetString = const unsigned char*(SDLCALL*)(unsigned int);
constexpr unsigned int GL_RENDERER_NAME = 0x1F01;  // GL_RENDERER, without pulling in the GL headers

// What GL says draws for an OpenGL renderer; empty for any other kind. SDL_CreateRenderer
// leaves the renderer's context current, so glGetString answers for it.
std::string GlRendererOf(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name || std::strncmp(info.name, "opengl", 6) != 0) return "";
  auto getString = reinterpret_cast<GlGetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* name = getString ? getString(GL_RENDERER_NAME) : nullptr;
  return name ? reinterpret_cast<const char*>(name) : "";
}

// Mesa's CPU rasterisers. Behind SDL's GL renderer they cost more than a whole core to show a
// still menu (llvmpipe spreads every frame over several threads) and ~90 MB, where SDL's own
// single-threaded software renderer shows the same frames for a fraction of that.
bool IsSoftwareGl(const std::string& glRenderer) {
  std::string r = glRenderer;
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r.find("llvmpipe") != std::string::npos || r.find("softpipe") != std::string::npos ||
         r.find("swrast") != std::string::npos || r.find("software rasterizer") != std::string::npos;
}
#endif

#if !defined(__EMSCRIPTEN__) && defined(__unix__)
// The GL a window on this display would get, asked in a child process. Asking costs the whole
// Mesa driver when there is no GPU (libLLVM alone is ~45 MB resident, plus a dozen idle
// llvmpipe threads) and a driver once loaded stays loaded for the life of the process: the
// child pays that and exits. Must start before this process opens its own display connection;
// the answer is collected later, so that the window opens while the child asks. Empty when the
// child could not tell; the renderer is then checked in place.
struct GlProbe {
  pid_t pid = -1;
  int fd = -1;
  Uint64 deadline = 0;
  GlProbe() = default;
  GlProbe(const GlProbe&) = delete;
  GlProbe& operator=(const GlProbe&) = delete;
  GlProbe(GlProbe&& o) noexcept : pid(o.pid), fd(o.fd), deadline(o.deadline) { o.pid = -1, o.fd = -1; }
  GlProbe& operator=(GlProbe&& o) noexcept {
    std::swap(pid, o.pid), std::swap(fd, o.fd), std::swap(deadline, o.deadline);
    return *this;
  }
  ~GlProbe() {  // a launch that failed before it needed the answer
    if (pid < 0) return;
    kill(pid, SIGKILL);
    close(fd);
    waitpid(pid, nullptr, 0);
  }
};

GlProbe StartGlProbe() {
  GlProbe probe;
  int fds[2];
  if (pipe(fds) != 0) return probe;
  std::fflush(nullptr);  // or the child's exit could write our buffered output twice
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return probe;
  }
  if (pid == 0) {
    close(fds[0]);
    std::string name;
    if (SDL_Init(SDL_INIT_VIDEO) == 0) {
      SDL_Window* w = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
      if (w && SDL_GL_CreateContext(w)) {
        auto getString = reinterpret_cast<GlGetString>(SDL_GL_GetProcAddress("glGetString"));
        const unsigned char* n = getString ? getString(GL_RENDERER_NAME) : nullptr;
        if (n) name = reinterpret_cast<const char*>(n);
      }
    }
    if (!name.empty() && write(fds[1], name.data(), name.size()) < 0) name.clear();
    _exit(0);  // no atexit handlers, no SDL_Quit: nothing of the parent's is torn down
  }
  close(fds[1]);
  probe.pid = pid;
  probe.fd = fds[0];
  probe.deadline = SDL_GetTicks64() + 5000;  // a wedged driver must not hold up the launch
  return probe;
}

std::string FinishGlProbe(GlProbe& probe) {
  if (probe.pid < 0) return "";
  std::string answer;
  char buf[256];
  for (;;) {
    const Uint64 now = SDL_GetTicks64();
    pollfd pfd{probe.fd, POLLIN, 0};
    if (now >= probe.deadline || poll(&pfd, 1, static_cast<int>(probe.deadline - now)) <= 0) {
      kill(probe.pid, SIGKILL);
      answer.clear();
      break;
    }
    const ssize_t n = read(probe.fd, buf, sizeof buf);
    if (n <= 0) break;
    answer.append(buf, static_cast<size_t>(n));
  }
  close(probe.fd);
  waitpid(probe.pid, nullptr, 0);
  probe.pid = -1, probe.fd = -1;
  return answer;
}

// What decides the probe's answer, so that a verdict kept in the data folder is used only where
// it was found: the display and the variables that steer GL, the GPU device nodes, the GL and
// driver libraries as installed, the machine and SDL's version. Anything else changes, we ask again.
std::string GlProbeKey() {
  std::ostringstream k;
  SDL_version v;
  SDL_GetVersion(&v);
  k << "sdl " << int{v.major} << '.' << int{v.minor} << '.' << int{v.patch} << '\n';
  for (const char* var :
       {"DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "SDL_VIDEODRIVER", "SDL_VIDEO_X11_FORCE_EGL",
        "LIBGL_ALWAYS_SOFTWARE", "LIBGL_DRIVERS_PATH", "GALLIUM_DRIVER", "MESA_LOADER_DRIVER_OVERRIDE",
        "__GLX_VENDOR_LIBRARY_NAME", "__EGL_VENDOR_LIBRARY_FILENAMES", "DRI_PRIME", "LD_LIBRARY_PATH", "LD_PRELOAD"}) {
    const char* value = std::getenv(var);
    k << var << '=' << (value ? value : "") << '\n';
  }
  std::error_code ec;
  std::vector<std::string> nodes;
  for (const char* dir : {"/dev/dri", "/dev"})
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
      const std::string n = e.path().filename().string();
      if (std::strcmp(dir, "/dev/dri") == 0 || n.rfind("nvidia", 0) == 0) nodes.push_back(e.path().string());
    }
  std::sort(nodes.begin(), nodes.end());
  for (const std::string& n : nodes) k << "node " << n << '\n';
  for (const char* lib : {"/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/usr/lib64", "/usr/lib"})
    for (const char* file : {"libGL.so.1", "libGLX_mesa.so.0", "libGLX_nvidia.so.0", "libEGL_mesa.so.0", "dri"}) {
      const std::filesystem::path path = std::filesystem::path(lib) / file;
      const auto time = std::filesystem::last_write_time(path, ec);
      if (!ec) k << "lib " << path.string() << ' ' << time.time_since_epoch().count() << '\n';
    }
  std::ifstream id("/etc/machine-id");
  std::string machine;
  id >> machine;
  k << "machine " << machine << '\n';
  return k.str();
}

uint64_t Fnv1a(const std::string& s) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : s) h = (h ^ c) * 0x100000001b3ull;
  return h;
}

// gl-probe.txt in the data folder: "version 1", the key's fingerprint, then GL's renderer name.
constexpr const char* PROBE_FILE = "/gl-probe.txt";

bool CachedGlRenderer(const std::string& dataDir, const std::string& key, std::string& renderer) {
  if (dataDir.empty()) return false;
  std::ifstream in(dataDir + PROBE_FILE);
  std::string line, version, fingerprint;
  if (!std::getline(in, version) || version != "version 1" || !std::getline(in, fingerprint) ||
      !std::getline(in, line) || line.rfind("renderer ", 0) != 0)
    return false;
  if (fingerprint != "key " + std::to_string(Fnv1a(key))) return false;
  renderer = line.substr(9);
  return !renderer.empty();
}

void KeepGlRenderer(const std::string& dataDir, const std::string& key, const std::string& renderer) {
  if (dataDir.empty() || renderer.empty() || renderer.find('\n') != std::string::npos) return;
  std::error_code ec;
  std::filesystem::create_directories(dataDir, ec);
  const std::string path = dataDir + PROBE_FILE, tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    out << "version 1\nkey " << Fnv1a(key) << "\nrenderer " << renderer << "\n";
    if (!out) return;  // the next launch asks again: no harm done
  }
  std::filesystem::rename(tmp, path, ec);
}
#endif

// SDL's software renderer draws into the window surface, which SDL itself may back with an
// accelerated renderer (GL, then llvmpipe with no GPU) unless told otherwise: then every present
// is a texture upload and a GL draw, and the software renderer saves nothing. Without this the
// SDL_RENDER_DRIVER=software of a player fares no better than the GL renderer it meant to avoid.
void PlainWindowFramebuffer() {
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");  // the player's own setting still wins
}

#if !defined(__EMSCRIPTEN__) && defined(__unix__)
// The game takes no typed text, yet SDL opens X's input method as the display opens, and Xlib's
// own input method first parses the locale's whole compose table (half a megabyte of text: a
// third of SDL's start on X). An empty table is given for that moment alone, unless the player
// named one; it is taken back as soon as the display is open and the fonts' thread is done (a
// browser opened for a link must get the player's compose keys).
class NoComposeTable {
 public:
  explicit NoComposeTable(bool window)
      : set_(window && !std::getenv("XCOMPOSEFILE") && setenv("XCOMPOSEFILE", "/dev/null", 0) == 0) {}
  ~NoComposeTable() { Restore(); }
  NoComposeTable(const NoComposeTable&) = delete;
  NoComposeTable& operator=(const NoComposeTable&) = delete;
  void Restore() {
    if (set_) unsetenv("XCOMPOSEFILE");
    set_ = false;
  }

 private:
  bool set_;
};
#endif
}  // namespace

Screen LogicalScreenFor(int width, int height) {
  float aspect = width > 0 && height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 16.0f / 9.0f;
  aspect = std::clamp(aspect, MIN_ASPECT, MAX_ASPECT);
  return {static_cast<int>(std::lround(LOGICAL_HEIGHT * aspect)), LOGICAL_HEIGHT};
}

SdlPlatform::~SdlPlatform() {
  Shutdown();
}

void SdlPlatform::Log(const std::string& line) {
  if (onLog)
    onLog(line);
  else
    std::fprintf(stderr, "rotorstrike: %s\n", line.c_str());
}

void SdlPlatform::LogOnce(const std::string& line) {
  if (reported_.insert(line).second) Log(line);
}

// The surface SDL's software renderer draws into: ours offscreen, else the window's (which SDL
// makes anew after a resize, for the renderer and for us alike).
std::function<SDL_Surface*()> SdlPlatform::SoftwareTarget() {
  if (!software_) return {};
  if (surface_) return [this] { return surface_; };
  if (window_) return [this] { return SDL_GetWindowSurface(window_); };
  return {};
}

void SdlPlatform::WireDrawer(SceneDrawer& d) {
  d.sprites().onError = [this](const std::string& line) { LogOnce(line); };
}

bool SdlPlatform::Init(const PlatformOptions& o, std::string& error) {
  if (inited_) Shutdown();
#ifdef __GLIBC__
  // Rasters, pieces and sound buffers are big and come and go (a screen's art is dropped when it
  // has not been shown for a while; bands are rastered on threads of their own). glibc raises its
  // threshold for giving big blocks their own mapping each time one is freed, after which freed
  // rasters stay resident in the heap and the threads' arenas; a fixed threshold gives them back.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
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
  // The renderer the player named, if any, is used as named.
  const char* namedDriver = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  const bool driverNamed = namedDriver && *namedDriver;
  std::string probedGl;
#if !defined(__EMSCRIPTEN__) && defined(__unix__)
  // Set before the probe's child and the fonts' thread exist: nothing reads the environment
  // while it changes.
  NoComposeTable noCompose(!offscreen_);
  // What GL draws with on this display: known from an earlier launch in the same setting, else
  // asked aside while the window opens.
  GlProbe probe;
  std::string probeKey;
  bool probeCached = false;
  if (!offscreen_ && !driverNamed && !SDL_WasInit(SDL_INIT_VIDEO)) {
    probeKey = GlProbeKey();
    probeCached = CachedGlRenderer(o.dataDir, probeKey, probedGl);
    if (!probeCached) probe = StartGlProbe();
  }
  // The fonts are looked up aside while the display and the window open (after the probe's
  // fork: a child must not be made while that thread may hold a lock).
  std::future<std::array<std::string, 2>> faces;
  if (!offscreen_) faces = std::async(std::launch::async, FontSet::FindFaces);
#endif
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
    // Full screen starts as a window that already covers the display: with no window manager to
    // honour the request, SDL would think the window as big as the display while it stays as
    // small as it was made (a cropped picture in a small window).
    SDL_Rect at{static_cast<int>(SDL_WINDOWPOS_CENTERED), static_cast<int>(SDL_WINDOWPOS_CENTERED), w, h};
    if (fs) DisplayBounds(0, at);
    window_ = SDL_CreateWindow("Rotorstrike", at.x, at.y, at.w, at.h, flags);
    if (!window_) {
      error = std::string("cannot open a window: ") + SDL_GetError();
      Shutdown();
      return false;
    }
    SDL_SetWindowMinimumSize(window_, 320, 180);
    fullscreen_ = fs;
    if (driverNamed && SDL_strcasecmp(namedDriver, "software") == 0) PlainWindowFramebuffer();
#if !defined(__EMSCRIPTEN__) && defined(__unix__)
    if (probe.pid >= 0) {
      probedGl = FinishGlProbe(probe);
      KeepGlRenderer(o.dataDir, probeKey, probedGl);
    }
#endif
#ifndef __EMSCRIPTEN__
    if (IsSoftwareGl(probedGl)) {
      Log("no GPU (GL would draw with " + probedGl + "): using SDL's software renderer");
    } else
#endif
    {
      renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | (o.vsync ? SDL_RENDERER_PRESENTVSYNC : 0));
#ifndef __EMSCRIPTEN__
      // The probe may not have run or told: the renderer's own answer decides.
      if (const std::string gl = renderer_ && !driverNamed ? GlRendererOf(renderer_) : ""; IsSoftwareGl(gl)) {
        Log("no GPU (GL draws with " + gl + "): using SDL's software renderer");
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
      }
#endif
    }
    if (!renderer_) {
      PlainWindowFramebuffer();  // before the window surface exists: it is made once per size
      renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!renderer_) {
      error = std::string("cannot create a renderer: ") + SDL_GetError();
      Shutdown();
      return false;
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer_, &info);
    software_ = info.name && std::strcmp(info.name, "software") == 0;
    // SDL's software renderer says it waits for the display when asked to, and never does.
    vsync_ = !software_ && (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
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
#if !defined(__EMSCRIPTEN__) && defined(__unix__)
  const bool looked = faces.valid();
  const std::array<std::string, 2> found = looked ? faces.get() : std::array<std::string, 2>{};
  const bool haveFonts = fonts_->Open(fontError, looked ? &found : nullptr);
  noCompose.Restore();  // the display is open and the fonts' thread is done
#else
  const bool haveFonts = fonts_->Open(fontError);
#endif
  if (!haveFonts) Log("text will not be drawn: " + fontError);
  drawer_ = std::make_unique<SceneDrawer>(renderer_, o.assetsDir, software_, targetFormat,
                                          haveFonts ? fonts_.get() : nullptr, SoftwareTarget());
  WireDrawer(*drawer_);
#ifndef __EMSCRIPTEN__
  // A window's frames do their art ahead in the time they sleep (FrameCap), not in their work.
  if (window_) drawer_->aheadSliceSeconds = 0;
#endif

  audio_.onLog = [this](const std::string& line) { Log(line); };
  if (o.audio && !offscreen_) audio_.Open();  // offscreen runs need no sound device
  audio_.SynthesiseAside(true);               // where there are threads
  ReadRefreshRate();
  redraw_ = true;
  haveShown_ = false;
  presented_ = pendingPresent_ = saidFirstFrame_ = false;
  const char* stats = SDL_getenv("ROTORSTRIKE_FRAME_STATS");
  frameStats_ = window_ && stats;
  // A number there tells every interval over that many ms (18: the near misses too).
  const double tellAbove = stats ? std::atof(stats) : 0;
  tellAboveMs_ = tellAbove > 1 && tellAbove < 1000 ? tellAbove : LATE_MS;
  framesDrawn_ = framesKept_ = 0;
  lastFrame_ = SDL_GetPerformanceCounter();
  return true;
}

void SdlPlatform::ReadRefreshRate() {
  SDL_DisplayMode mode{};
  const bool known = window_ && SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0;
  refreshHz_ = known ? mode.refresh_rate : 60;
}

void SdlPlatform::Shutdown() {
  if (!inited_) return;
  if (frameStats_)
    std::fprintf(stderr,
                 "rotorstrike: frames at 60 fps: %d, intervals over 20 ms: %d, worst %.1f ms; shown over 1 ms after "
                 "due: %d, presents over 2 ms: %d\n",
                 pacedFrames_, lateFrames_, worstFrameMs_, shownLateFrames_, slowPresents_);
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
  redraw_ = true;
  SDL_DestroyRenderer(renderer_);
  SDL_FreeSurface(surface_);
  surface_ = s;
  renderer_ = r;
  drawer_ = std::make_unique<SceneDrawer>(renderer_, options_.assetsDir, true, surface_->format->format,
                                          fonts_ && fonts_->Face(0) ? fonts_.get() : nullptr, SoftwareTarget());
  WireDrawer(*drawer_);
}

bool SdlPlatform::Draw(const Scene& scene) {
  Present();  // a frame drawn and not yet shown (no FrameCap since) goes first
  presented_ = keptFrame_ = false;
  if (!renderer_ || !drawer_) return false;
  int ow, oh;
  OutputSize(ow, oh);
  if (redraw_ || !haveShown_) drawer_->ForgetShown();
  const uint64_t signature = drawer_->Prepare(scene, Letterbox(ow, oh, scene.screen.width, scene.screen.height));
  if (haveShown_ && !redraw_ && signature == shownSignature_) {
    ++framesKept_;
    keptFrame_ = true;
    return false;
  }
  drawer_->DrawPrepared(scene);
  SDL_RenderFlush(renderer_);
  // Only what was drawn again goes to the display: the rest of the window is as it was.
  const std::vector<SDL_Rect>& repainted = drawer_->repainted();
  pendingPartial_ = (drawer_->partial() || !repainted.empty()) && window_;
  if (drawer_->partial())
    pendingRects_.assign(1, drawer_->changed());
  else
    pendingRects_.assign(repainted.begin(), repainted.end());
  pendingPresent_ = true;
#ifdef __EMSCRIPTEN__
  Present();  // the browser shows the canvas when the frame's callback returns
#else
  // On our own clock the frame is shown when it is due (FrameCap), however long it took to draw.
  if (!window_ || (vsync_ && vsyncSeemsReal_)) Present();
#endif
  shownSignature_ = signature;
  haveShown_ = true;
  redraw_ = false;
  ++framesDrawn_;
  return true;
}

void SdlPlatform::Present() {
  if (!pendingPresent_) return;
  pendingPresent_ = false;
  const Uint64 beforePresent = SDL_GetPerformanceCounter();
  if (pendingPartial_)  // only the changed part goes to the display
    SDL_UpdateWindowSurfaceRects(window_, pendingRects_.data(), static_cast<int>(pendingRects_.size()));
  else
    SDL_RenderPresent(renderer_);
  presentSeconds_ = static_cast<double>(SDL_GetPerformanceCounter() - beforePresent) /
                    static_cast<double>(SDL_GetPerformanceFrequency());
  NoteFrameInterval(SDL_GetPerformanceCounter());
  if (!saidFirstFrame_ && SDL_getenv("ROTORSTRIKE_SAY_FIRST_FRAME")) {
    // For scripts/perf, which times the launch to this line: the first whole frame is on screen.
    std::fprintf(stderr, "rotorstrike: first frame\n");
    std::fflush(stderr);
  }
  saidFirstFrame_ = true;
  presented_ = true;
}

// Frame pacing at the full rate (missions): how often a frame came late. Printed at the end of a
// run when ROTORSTRIKE_FRAME_STATS is set, for scripts/perf.
void SdlPlatform::NoteFrameInterval(uint64_t now) {
  if (capFps_ >= 60 && lastPresent_ != 0 && lastPresentCap_ >= 60) {
    const double ms =
        static_cast<double>(now - lastPresent_) * 1000.0 / static_cast<double>(SDL_GetPerformanceFrequency());
    ++pacedFrames_;
    if (ms > LATE_MS) ++lateFrames_;
    if (shownLateSeconds_ > 0.001) ++shownLateFrames_;
    if (presentSeconds_ > 0.002) ++slowPresents_;
    if (frameStats_) TellFrame(ms, ms > tellAboveMs_);
    worstFrameMs_ = std::max(worstFrameMs_, ms);
  }
  lastPresent_ = now;
  lastPresentCap_ = capFps_;
  if (frameStats_) BeginFrameTrace();
}

void SdlPlatform::BeginFrameTrace() {
  trace_ = FrameTrace{};
  trace_.since = trace_.lastMark = SDL_GetPerformanceCounter();
  if (drawer_) {
    trace_.rastered = drawer_->sprites().rasterisations;
    trace_.rasteredAhead = drawer_->sprites().aheadRasterisations;
    trace_.texts = drawer_->texts() ? drawer_->texts()->renders : 0;
    trace_.trims = drawer_->sprites().trims;
  }
  trace_.trims += trims_;
  const ThreadCounters c = ReadThreadCounters();
  trace_.cpuNs = c.cpuNs, trace_.involuntary = c.involuntary, trace_.voluntary = c.voluntary, trace_.faults = c.faults;
}

void SdlPlatform::MarkStage(Stage stage) {
  const Uint64 now = SDL_GetPerformanceCounter();
  trace_.stageSeconds[static_cast<int>(stage)] +=
      static_cast<double>(now - trace_.lastMark) / static_cast<double>(SDL_GetPerformanceFrequency());
  trace_.lastMark = now;
}

// A late frame (or one whose work was long) is told with what happened since the frame before it
// was shown: the art made ahead in the wait, how late the loop woke, each part of the work, the
// wait to show it and the present; what was rasterised, rendered as text and trimmed; and how
// long the main thread was on a CPU meanwhile, which tells the game's own time from the time the
// machine took it away.
void SdlPlatform::TellFrame(double intervalMs, bool late) {
  const double* st = trace_.stageSeconds;
  double work = 0;
  for (const double s : trace_.stageSeconds) work += s;
  if ((!late && work < LONG_WORK_SECONDS) || tellsLeft_ <= 0) return;
  --tellsLeft_;
  int rastered = 0, rasteredAhead = 0, texts = 0, trims = trims_;
  if (drawer_) {
    rastered = drawer_->sprites().rasterisations - trace_.rastered;
    rasteredAhead = drawer_->sprites().aheadRasterisations - trace_.rasteredAhead;
    texts = (drawer_->texts() ? drawer_->texts()->renders : 0) - trace_.texts;
    trims += drawer_->sprites().trims;
  }
  trims -= trace_.trims;
  const ThreadCounters c = ReadThreadCounters();
  const auto ms = [](double seconds) { return seconds * 1000; };
  std::fprintf(stderr,
               "rotorstrike: frame %d, %.1f ms after the one before%s: art ahead %.1f ms (%.1f past its end), woke "
               "%.1f ms late; events %.1f, update %.1f, draw %.1f, sound %.1f; waited %.1f, shown %.1f ms after it was "
               "due, the present %.1f; rasterised %d (%d of them ahead), texts %d, trims %d; the main thread on a CPU "
               "%.1f ms, put aside %lld times, waited %lld times, %lld page faults\n",
               pacedFrames_, intervalMs,
               intervalMs > LATE_MS ? " (late)"
               : late               ? ""
                                    : " (long work)",
               ms(trace_.aheadSeconds), ms(trace_.aheadOverSeconds), ms(trace_.wokeLateSeconds), ms(st[0]), ms(st[1]),
               ms(st[2]), ms(st[3]), ms(trace_.waitSeconds), ms(shownLateSeconds_), ms(presentSeconds_), rastered,
               rasteredAhead, texts, trims, static_cast<double>(c.cpuNs - trace_.cpuNs) / 1e6,
               static_cast<long long>(c.involuntary - trace_.involuntary),
               static_cast<long long>(c.voluntary - trace_.voluntary),
               static_cast<long long>(c.faults - trace_.faults));
  if (drawer_ && rastered > rasteredAhead)
    std::fprintf(stderr, "rotorstrike:   the last art a frame needed: %s at %dx%d\n",
                 drawer_->sprites().lastNeeded.c_str(), drawer_->sprites().lastNeededW, drawer_->sprites().lastNeededH);
  if (drawer_ && drawer_->texts() && texts > 0)
    std::fprintf(stderr, "rotorstrike:   the last text rendered: \"%s\" at %d px\n",
                 drawer_->texts()->lastRendered.c_str(), drawer_->texts()->lastRenderedPx);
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
    ForceRedraw();                       // whatever else drew on the surface since, the file gets this scene
    Draw(scene);
    return WritePng(surface_, pngPath, error);
  }
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGB888);
  SDL_Renderer* r = s ? SDL_CreateSoftwareRenderer(s) : nullptr;
  if (!r) {
    error = std::string("cannot render a screenshot: ") + SDL_GetError();
    if (s) SDL_FreeSurface(s);
    return false;
  }
  {
    SceneDrawer d(r, options_.assetsDir, true, s->format->format, fonts_ && fonts_->Face(0) ? fonts_.get() : nullptr,
                  [s] { return s; });
    WireDrawer(d);
    d.Draw(scene, {0, 0, w, h});
    SDL_RenderPresent(r);
  }
  SDL_DestroyRenderer(r);
  const bool ok = WritePng(s, pngPath, error);
  SDL_FreeSurface(s);
  return ok;
}

double SdlPlatform::FrameClock() const {
  const Uint64 t = frameDue_ != 0 ? frameDue_ : SDL_GetPerformanceCounter();
  return static_cast<double>(t) / static_cast<double>(SDL_GetPerformanceFrequency());
}

void SdlPlatform::FrameCap() {
  frameDue_ = 0;
  if (offscreen_) return;
  const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
  const Uint64 now = SDL_GetPerformanceCounter();
  const double dt = static_cast<double>(now - lastFrame_) / freq;
  // Only a frame that presented says anything about vsync: a kept one returns at once. A present
  // that waits for the display takes most of a refresh whenever the frame's work is short.
  if (presented_ && vsync_ && vsyncSeemsReal_) {
    fastFrames_ = presentSeconds_ < NO_WAIT_SECONDS ? fastFrames_ + 1 : 0;
    if (fastFrames_ > NO_WAIT_FRAMES) vsyncSeemsReal_ = false;
  }
  const double cap = 1.0 / capFps_;
  if (presented_ && vsync_ && vsyncSeemsReal_) {
    // The present already waited for the display. Under a cap slower than the display, sleep
    // to half a refresh short of it: the next present's wait for vblank lands it on the cap.
    const double refresh = 1.0 / std::max(refreshHz_, 1);
    const double wait = cap > refresh * 1.5 ? cap - refresh * 0.5 - dt : 0;
    WorkAheadFor(std::max(wait, AHEAD_SLICE_SECONDS));
    const double left = cap > refresh * 1.5
                            ? cap - refresh * 0.5 - static_cast<double>(SDL_GetPerformanceCounter() - lastFrame_) / freq
                            : 0;
    if (left > 0.0005) SDL_Delay(static_cast<Uint32>(left * 1000.0));
    lastFrame_ = SDL_GetPerformanceCounter();
    nextFrame_ = 0;
    return;
  }
  // Our own clock: frames on a fixed schedule, each exactly one cap after the last, so that a
  // 60 fps cap and 60 ticks a second stay in step. Sleeping "the rest of the frame" in whole
  // milliseconds ran a little fast, and every so often a frame found no new tick to show and
  // the picture stood still for two frames.
  // The frame just drawn is shown when it is due, so that frames reach the display exactly one
  // cap apart however long each took to draw (a short frame shown at once and a long one after
  // it made an interval of a cap plus the difference).
  const Uint64 period = static_cast<Uint64>(cap * freq);
  if (pendingPresent_) {
    SleepUntil(nextFrame_);
    const Uint64 shown = SDL_GetPerformanceCounter();
    trace_.waitSeconds = static_cast<double>(shown - now) / freq;
    shownLateSeconds_ = shown > nextFrame_ ? static_cast<double>(shown - nextFrame_) / freq : 0;
    Present();
  } else if (keptFrame_ && nextFrame_ != 0) {
    // The picture on the display is this frame's already: it is on time when it is due.
    shownLateSeconds_ = presentSeconds_ = 0;
    NoteFrameInterval(std::max<Uint64>(nextFrame_, lastPresent_));
  }
  Uint64 t = SDL_GetPerformanceCounter();
  if (nextFrame_ == 0 || t > nextFrame_ + period) nextFrame_ = t;  // first, or far behind
  nextFrame_ += period;
  // Wake for the next frame early enough to have it drawn when it is due: by the longest that
  // the loop's work took over the last frames but one (a single long frame is not the rule).
  workSeconds_[workAt_++ % WORK_FRAMES] = dt;
  const Uint64 leadTicks = static_cast<Uint64>(WakeLead(workSeconds_, WORK_FRAMES, cap) * freq);
  const Uint64 wake = nextFrame_ > leadTicks ? nextFrame_ - leadTicks : 0;
  // Art wanted soon is made while the loop would sleep, never past the moment it must wake: a
  // slice in the frame's own work made the frames that had one late.
  const Uint64 before = SDL_GetPerformanceCounter();
  if (wake > before) WorkAheadFor(static_cast<double>(wake - before) / freq - AHEAD_MARGIN_SECONDS);
  const Uint64 afterAhead = SDL_GetPerformanceCounter();
  SleepUntil(wake);
  lastFrame_ = SDL_GetPerformanceCounter();
  if (frameStats_) {
    trace_.aheadSeconds = static_cast<double>(afterAhead - before) / freq;
    trace_.aheadOverSeconds = afterAhead > wake ? static_cast<double>(afterAhead - wake) / freq : 0;
    trace_.wokeLateSeconds = lastFrame_ > wake ? static_cast<double>(lastFrame_ - wake) / freq : 0;
    trace_.lastMark = lastFrame_;
  }
  frameDue_ = nextFrame_;
}

double WakeLead(const double* workSeconds, int frames, double cap) {
  double longest = 0, second = 0;
  for (int i = 0; i < frames; ++i) {
    const double w = workSeconds[i];
    if (w > longest)
      second = longest, longest = w;
    else if (w > second)
      second = w;
  }
  return std::min(std::max(second + WAKE_MARGIN_SECONDS, WAKE_LEAST_SECONDS), cap);
}

void SdlPlatform::WorkAheadFor(double seconds) {
  if (drawer_ && window_ && seconds > 0.0005) drawer_->WorkAhead(std::min(seconds, AHEAD_SLICE_SECONDS));
}

void SdlPlatform::SleepUntil(uint64_t counter) {
  const Uint64 now = SDL_GetPerformanceCounter();
  if (counter <= now) return;
  const double seconds = static_cast<double>(counter - now) / static_cast<double>(SDL_GetPerformanceFrequency());
#ifndef __EMSCRIPTEN__
  std::this_thread::sleep_for(std::chrono::nanoseconds(static_cast<int64_t>(seconds * 1e9)));
#else
  SDL_Delay(static_cast<Uint32>(seconds * 1000.0));
#endif
}

bool SdlPlatform::DisplayBounds(int display, SDL_Rect& r) {
  SDL_Rect b{};
  if (SDL_GetDisplayBounds(display, &b) != 0 || b.w <= 0 || b.h <= 0) return false;
  r = b;
  return true;
}

void SdlPlatform::ToggleFullscreen() {
  if (!window_) return;
  const bool fs = !fullscreen_;
  const int display = std::max(0, SDL_GetWindowDisplayIndex(window_));
  if (fs) {
    SDL_GetWindowSize(window_, &windowedW_, &windowedH_);
    // Cover the display first, as a window manager would: with none running, nobody else will.
    if (SDL_Rect b{}; DisplayBounds(display, b)) {
      SDL_SetWindowPosition(window_, b.x, b.y);
      SDL_SetWindowSize(window_, b.w, b.h);
    }
  }
  // Desktop fullscreen: on the monitor the window is on, without a mode change.
  if (SDL_SetWindowFullscreen(window_, fs ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
    Log(std::string("cannot switch fullscreen: ") + SDL_GetError());
    return;
  }
  fullscreen_ = fs;
  redraw_ = true;
  // Back from fullscreen at the size the player had; not every window manager restores it.
  if (!fs) {
    SDL_SetWindowSize(window_, windowedW_, windowedH_);
    SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED_DISPLAY(display), SDL_WINDOWPOS_CENTERED_DISPLAY(display));
  }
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
    case SDLK_SPACE:
      k = eng::Key::Space;
      break;
    case SDLK_UP:
      k = eng::Key::Up;
      break;
    case SDLK_w:
      k = eng::Key::W;
      break;
    case SDLK_ESCAPE:
    case SDLK_AC_BACK:  // a phone's back button
      k = eng::Key::Escape;
      break;
    case SDLK_p:
      k = eng::Key::P;
      break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      k = eng::Key::Return;
      break;
    case SDLK_F11:
      k = eng::Key::F11;
      break;
    case SDLK_BACKSPACE:
      k = eng::Key::Backspace;
      break;
    default:
      return;
  }
  scene.PushKey({k, down});
}

void SdlPlatform::HandleEvent(const SDL_Event& e, Scene& scene) {
  switch (e.type) {
    case SDL_QUIT:
      quit_ = true;
      break;
    case SDL_APP_WILLENTERBACKGROUND:
      SetFocus(false);
      break;
    case SDL_APP_DIDENTERFOREGROUND:
      SetFocus(true);
      break;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
          SetFocus(false);
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          SetFocus(true);
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          redraw_ = true;
          if (window_) {
            fullscreen_ = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
            if (!fullscreen_) SDL_GetWindowSize(window_, &windowedW_, &windowedH_);
            ReadRefreshRate();
          }
          break;
        // The window's pixels may be gone: covered and uncovered, shown again, restored.
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESIZED:
          redraw_ = true;
          break;
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
          redraw_ = true;
          ReadRefreshRate();
          break;
        default:
          break;
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      // Touches also arrive as mouse clicks made up by SDL: the finger events already carry them.
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
      scene.PushPointer(
          {e.type == SDL_MOUSEBUTTONDOWN ? PointerPhase::Down : PointerPhase::Up, 0,
           WindowToLogical(static_cast<float>(e.button.x), static_cast<float>(e.button.y), scene.screen)});
      break;
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID || !(e.motion.state & SDL_BUTTON_LMASK)) break;
      scene.PushPointer(
          {PointerPhase::Move, 0,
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
      scene.PushPointer(
          {phase, id,
           WindowToLogical(e.tfinger.x * static_cast<float>(ww), e.tfinger.y * static_cast<float>(wh), scene.screen)});
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      if (e.key.repeat) break;
      const bool down = e.type == SDL_KEYDOWN;
      // A phone's Back button may come as its scancode with no key symbol of its own.
      const SDL_Keycode k = e.key.keysym.scancode == SDL_SCANCODE_AC_BACK ? SDLK_AC_BACK : e.key.keysym.sym;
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
        case SDL_CONTROLLER_BUTTON_A:
          scene.PushKey({eng::Key::Space, down});
          break;
        case SDL_CONTROLLER_BUTTON_START:
          scene.PushKey({eng::Key::Escape, down});
          break;
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
          scene.PushKey({eng::Key::Up, down});
          break;
        default:
          break;
      }
      break;
    }
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      if (drawer_) drawer_->Forget();
      redraw_ = true;
      break;
    default:
      break;
  }
}

bool SdlPlatform::PumpEvents(Scene& scene) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) HandleEvent(e, scene);
  return !quit_;
}

// ---------------------------------------------------------------- services
void SdlPlatform::Rumble(float strength, int milliseconds) {
  const float k = std::clamp(strength, 0.0f, 1.0f);
  const auto low = static_cast<Uint16>(k * 0xffff), high = static_cast<Uint16>(k * 0x9fff);
  for (const auto& [id, c] : controllers_)
    SDL_GameControllerRumble(c, low, high, static_cast<Uint32>(std::max(0, milliseconds)));  // unsupported: a no-op
}

bool SdlPlatform::OpenURL(const std::string& url) {
  bool ok = url.rfind("https://", 0) == 0 && url.size() > 8;
  for (char c : url) ok = ok && static_cast<unsigned char>(c) > 0x20 && c != 0x7f;
  if (!ok) {
    Log("refusing to open an address that is not https: " + url);
    return false;
  }
  if (offscreen_) {
    Log("offscreen run, not opening " + url);
    return false;
  }
  if (SDL_OpenURL(url.c_str()) != 0) {
    Log("cannot open " + url + ": " + SDL_GetError());
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- window.txt
void SdlPlatform::LoadWindowState(int& w, int& h, bool& fs) const {
#ifndef __EMSCRIPTEN__
  if (options_.dataDir.empty()) return;
  std::ifstream in(options_.dataDir + "/window.txt");
  std::string key;
  int rw = 0, rh = 0, rfs = 0, version = 0;
  while (in >> key) {
    if (key == "version")
      in >> version;
    else if (key == "width")
      in >> rw;
    else if (key == "height")
      in >> rh;
    else if (key == "fullscreen")
      in >> rfs;
    else
      in.ignore(1 << 16, '\n');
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
  int w = windowedW_, h = windowedH_;
  if (!fullscreen_) SDL_GetWindowSize(window_, &w, &h);
  std::ostringstream text;
  text << "# Rotorstrike window, remembered between runs\nversion 1\nwidth " << w << "\nheight " << h << "\nfullscreen "
       << (fullscreen_ ? 1 : 0) << "\n";
  const std::string body = text.str();
  // Written as the saved progress is, through a temp file that is created afresh and never
  // followed through a link; a window size is not worth a warning, nor an fsync.
  FileSystem& fs = RealFileSystem();
  if (fs.MakeDirs(options_.dataDir) != 0) return;
  const std::string path = options_.dataDir + "/window.txt", tmp = path + ".tmp";
  int handle = -1;
  std::string movedAside;
  if (CreateFresh(fs, tmp, options_.dataDir + "/window.corrupt-" + std::to_string(fs.EpochSeconds()), handle,
                  movedAside) != 0)
    return;
  const int writeErr = fs.Write(handle, body.data(), body.size());
  const int closeErr = fs.Close(handle);
  if (writeErr != 0 || closeErr != 0 || fs.Rename(tmp, path) != 0) fs.Remove(tmp);
#endif
}

}  // namespace eng
