#pragma once
// The real machine under the engine: window, drawing, input, sound and desktop services.
#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/Scene.h"
#include "platform/sdl/SdlAudio.h"
#include "platform/sdl/SdlDraw.h"
#include "platform/sdl/SdlText.h"

namespace eng {

struct PlatformOptions {
  int width = 0, height = 0;  // --size; 0 = the remembered window, else 1280x720
  bool fullscreen = false;
  bool offscreen = false;  // software renderer on a surface, no window, no display needed
  std::string dataDir;     // window.txt lives here
  std::string assetsDir;   // art under <assetsDir>/art
  bool vsync = true;
  bool audio = true;  // open the sound device (never offscreen)
};

// The logical screen for a launch size: 1080 tall, as wide as the aspect, clamped to 4:3 .. 21:9.
Screen LogicalScreenFor(int width, int height);

// How long before a frame is due the loop wakes to make it, from how long the loop's work took
// over the last `frames` frames: the longest but one (a single long frame is not the rule) and a
// margin, and never under 8 ms (half a frame at 60 fps), at most the cap. Waking early costs
// nothing but a few ms of the input's age: the frame waits for its moment either way. Waking
// late shows it late: a frame with twice the usual work (a mission's end, a text at a new size),
// or a sleep that overran by a few ms on a busy machine, was.
constexpr double WAKE_MARGIN_SECONDS = 0.0015, WAKE_LEAST_SECONDS = 0.008;
double WakeLead(const double* workSeconds, int frames, double cap);

class SdlPlatform : public Services {
 public:
  SdlPlatform() = default;
  ~SdlPlatform() override;
  SdlPlatform(const SdlPlatform&) = delete;
  SdlPlatform& operator=(const SdlPlatform&) = delete;

  bool Init(const PlatformOptions& options, std::string& error);
  void Shutdown();  // also remembers the window for the next run

  Screen LogicalScreen() const { return logical_; }
  bool PumpEvents(Scene& scene);  // false once the player or the game asked to quit
  // The window's close button, or SIGTERM/SIGINT (SDL turns both into a quit event).
  bool quitRequested() const { return quit_; }
  void HandleEvent(const SDL_Event& e, Scene& scene);
  // Draws and presents the scene; false when the frame would look exactly like the one on
  // screen, which is then kept (a still menu costs next to nothing). FrameCap paces either way.
  bool Draw(const Scene& scene);
  // The next Draw draws whatever it finds: the window's pixels may be gone (exposed, resized).
  void ForceRedraw() { redraw_ = true; }
  int framesDrawn() const { return framesDrawn_; }
  int framesKept() const { return framesKept_; }
  bool SaveScreenshot(const Scene& scene, const std::string& pngPath, std::string& error);
  AudioBackend* Audio() { return &audio_; }
  SdlAudio& Mixer() { return audio_; }
  bool OpenURL(const std::string& url) override;
  void Quit() override { quit_ = true; }
  void Rumble(float strength, int milliseconds) override;
  // Waits out the rest of the frame: the display's vsync when presents really wait for it,
  // else a sleep to the cap. Skipped frames always sleep.
  void FrameCap();
  // Seconds on the clock the game should step by: while frames keep their own schedule, the
  // time the frame in hand was due, not when the loop woke for it. Waking a tenth of a
  // millisecond late or early then never moves a tick across a frame boundary (one frame with
  // no tick to show, the next with two: the picture stood still for a frame).
  double FrameClock() const;
  // The parts of the loop's work, in their order; with ROTORSTRIKE_FRAME_STATS the loop marks
  // the end of each, so that a late frame can say where its time went (nothing otherwise).
  enum class Stage : uint8_t { Events, Update, Draw, Sound, COUNT };
  void Mark(Stage stage) {
    if (frameStats_) MarkStage(stage);
  }
  void NoteTrim() { ++trims_; }  // the loop gave freed memory back to the system
  // The most frames a second to draw; ticks are the app's business and stay at their rate.
  // Menus run at 30, missions at 60.
  void SetFrameRateCap(int fps) { capFps_ = std::clamp(fps, 1, 1000); }
  int frameRateCap() const { return capFps_; }

  std::function<void(bool focused)> onFocusChanged;
  std::function<void(const std::string&)> onLog;  // warnings; stderr when unset

  // Window pixels (SDL's window coordinates) to the logical screen, the letterbox undone.
  Vector2 WindowToLogical(float x, float y, const Screen& screen) const;
  void ToggleFullscreen();
  bool fullscreen() const { return fullscreen_; }
  bool focused() const { return focused_; }
  bool vsync() const { return vsync_; }
  bool offscreen() const { return offscreen_; }
  // Resizes the output: the window, or the offscreen surface (how tests play a window resize).
  void SetOutputSize(int w, int h);
  void OutputSize(int& w, int& h) const;
  // The last drawn frame as 0xAARRGGBB, row by row.
  bool ReadPixels(std::vector<uint32_t>& argb, int& w, int& h) const;
  SceneDrawer* drawer() { return drawer_.get(); }
  SDL_Renderer* renderer() { return renderer_; }
  const std::string& rendererName() const { return rendererName_; }

 private:
  void Log(const std::string& line);
  void LogOnce(const std::string& line);  // broken art is named once, whichever drawer met it
  void WireDrawer(SceneDrawer& d);
  std::function<SDL_Surface*()> SoftwareTarget();
  static bool DisplayBounds(int display, SDL_Rect& r);
  void SetFocus(bool focused);
  void NoteFrameInterval(uint64_t shownAt);  // on the performance counter
  void MarkStage(Stage stage);
  void TellFrame(double intervalMs, bool late);  // what the frame just shown did, on stderr
  void BeginFrameTrace();                        // after a present: the next frame's trace starts
  void Present();                                // the frame drawn last, if it is not on the display yet
  static void SleepUntil(uint64_t counter);      // on the performance counter
  void WorkAheadFor(double seconds);             // art asked for ahead, for at most a slice
  // Art ahead in a window: at most this much between two frames, and done this long before
  // the loop must wake (a band may outlast its slice a little).
  static constexpr double AHEAD_SLICE_SECONDS = 0.003, AHEAD_MARGIN_SECONDS = 0.001;
  void ReadRefreshRate();
  void Key(SDL_Keycode key, bool down, Scene& scene);
  void LoadWindowState(int& w, int& h, bool& fs) const;
  void SaveWindowState() const;

  PlatformOptions options_;
  SDL_Window* window_ = nullptr;
  SDL_Surface* surface_ = nullptr;  // offscreen target
  SDL_Renderer* renderer_ = nullptr;
  std::string rendererName_;
  std::unique_ptr<FontSet> fonts_;
  std::unique_ptr<SceneDrawer> drawer_;
  SdlAudio audio_;
  Screen logical_;
  bool inited_ = false, offscreen_ = false, software_ = false;
  bool vsync_ = false, vsyncSeemsReal_ = true;
  bool fullscreen_ = false, focused_ = true, quit_ = false;
  int windowedW_ = 1280, windowedH_ = 720;
  uint64_t lastFrame_ = 0;
  uint64_t nextFrame_ = 0;     // when the next frame is due, on our own schedule (0: none yet)
  uint64_t frameDue_ = 0;      // when the frame in hand was due on the performance counter (0: now)
  double presentSeconds_ = 0;  // how long the last present took
  int fastFrames_ = 0;
  int capFps_ = 60;
  int refreshHz_ = 60;      // the display's, for pacing a cap below it
  bool presented_ = false;  // the last Draw presented (and so may have waited for vsync)
  bool pendingPresent_ = false, pendingPartial_ = false, saidFirstFrame_ = false;
  bool keptFrame_ = false;  // the last Draw kept the frame on the display
  std::vector<SDL_Rect> pendingRects_;
  // How long the loop's work took (from waking to FrameCap) over the last frames, to wake
  // early enough for the next one.
  static constexpr int WORK_FRAMES = 32;
  double workSeconds_[WORK_FRAMES] = {};
  unsigned workAt_ = 0;
  bool redraw_ = true, haveShown_ = false;
  uint64_t shownSignature_ = 0;  // of the frame on screen
  int framesDrawn_ = 0, framesKept_ = 0;
  uint64_t lastPresent_ = 0;
  int lastPresentCap_ = 0, pacedFrames_ = 0, lateFrames_ = 0;
  // ROTORSTRIKE_FRAME_STATS: each late frame is told with what it did.
  bool frameStats_ = false;
  double shownLateSeconds_ = 0;
  double worstFrameMs_ = 0;
  // What happened between one present and the next, for ROTORSTRIKE_FRAME_STATS.
  struct FrameTrace {
    uint64_t since = 0, lastMark = 0;  // the present before, the last mark
    double stageSeconds[static_cast<int>(Stage::COUNT)] = {};
    double aheadSeconds = 0, aheadOverSeconds = 0;                  // art ahead, and how far past its end
    double wokeLateSeconds = 0;                                     // after the moment the loop meant to wake
    double waitSeconds = 0;                                         // slept before showing it
    int rastered = 0, rasteredAhead = 0, texts = 0, trims = 0;      // counters at `since`
    int64_t cpuNs = 0, involuntary = 0, voluntary = 0, faults = 0;  // the main thread's, at `since`
  } trace_;
  int trims_ = 0;
  int tellsLeft_ = 200;  // a run that is late all the time says so without flooding
  double tellAboveMs_ = 20;
  int shownLateFrames_ = 0, slowPresents_ = 0;
  std::set<std::string> reported_;
  std::unordered_map<int64_t, int> fingers_;  // SDL finger -> pointer id
  std::unordered_map<int32_t, SDL_GameController*> controllers_;
};

}  // namespace eng
