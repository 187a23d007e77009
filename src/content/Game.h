#pragma once
#include <memory>
#include <string>
#include <vector>

#include "content/Assets.h"
#include "engine/Engine.h"

class GameController;
class PlayerController;
class UIManager;
class SoundManager;

// The whole game: the scene with every object, template and screen wired, its saved progress
// and its assets. The app drives it with ticks and input; tests drive it headless.
class Game {
 public:
  struct Options {
    std::string assetsDir;
    std::string dataDir;  // empty: progress lives in memory only
    uint64_t seed = 1;
    eng::Screen screen{1920, 1080};
  };
  explicit Game(Options options);
  ~Game();

  // Loads saved progress and builds the scene (the home screen shows). Returns the message to
  // show once if the saved progress had to be set aside, empty otherwise.
  std::string Start();

  // Desktop shortcuts: Space/Up hold the touch, P pauses, Enter presses the primary button
  // and Esc (a phone's Back button) the back button of the topmost screen or popup; in flight
  // Esc pauses.
  void HandleKey(const eng::KeyEvent& e);
  // Losing the window's focus during a mission pauses it, as the pause button does.
  void OnFocusChanged(bool focused);
  // One frame of any loop (desktop, headless, browser): runs, through tickOnce (which calls
  // scene.Tick() with whatever the loop wraps around it), the fixed ticks that elapsedSeconds
  // of real time owe. At most MAX_TICKS_PER_FRAME a frame; a longer stall drops its backlog
  // rather than fast-forwarding. The headless loop passes exactly one tick's time and so gets
  // exactly one tick. Returns the ticks run.
  static constexpr int MAX_TICKS_PER_FRAME = 5;
  template <class TickOnce>
  int RunFrame(double elapsedSeconds, TickOnce&& tickOnce) {
    const double step = scene.time.fixedDeltaTime;
    frameBacklog_ += elapsedSeconds;
    int n = 0;
    while (frameBacklog_ >= step && n < MAX_TICKS_PER_FRAME) {
      tickOnce();
      frameBacklog_ -= step;
      ++n;
    }
    if (frameBacklog_ > step * MAX_TICKS_PER_FRAME) frameBacklog_ = 0;
    return n;
  }
  int RunFrame(double elapsedSeconds) {
    return RunFrame(elapsedSeconds, [this] { scene.Tick(); });
  }
  // Time spent away (a hidden page) is not owed: the next frame starts from nothing.
  void DropFrameBacklog() { frameBacklog_ = 0; }
  // Starts mission n straight away (0: the training mission of the first run).
  void StartMission(int n);
  bool InMission() const;
  bool Paused() const;

  // The touch control and the topmost screen's or popup's primary and back buttons, for the
  // keys, the autopilot and tests (none while a switch is under way).
  void PressTouch();
  void ReleaseTouch();
  bool PressPrimary();
  bool PressBack();
  eng::GameObject* PrimaryButton() const;
  eng::GameObject* BackButton() const;
  // UI objects by the path of their names below the canvas ("Map/Chart/Marker3", with "#k"
  // after a name shared by k earlier siblings), and back: stable across runs, for replays.
  eng::GameObject* FindUI(const std::string& path) const;
  std::string PathOf(const eng::GameObject* o) const;
  // Taps a button as a player would (only an active, interactable one); false otherwise.
  bool Tap(const std::string& path);
  eng::GameObject* uiRoot = nullptr;
  // The part of the canvas (canvas units) that every phone of this screen's shape shows whole:
  // the screens keep their buttons and texts inside it (Screens.cpp).
  eng::Rect SafeArea() const;

  Options options;
  SpriteBank sprites;
  ClipBank clips;
  std::vector<std::unique_ptr<eng::Template>> templates;  // outlive the scene
  eng::Preferences prefs;
  eng::Scene scene;  // declared last: destroyed first

  GameController* gc = nullptr;
  PlayerController* player = nullptr;
  UIManager* ui = nullptr;
  SoundManager* sound = nullptr;
  eng::PointerArea* touchArea = nullptr;
  eng::GameObject* pauseMenu = nullptr;
  eng::GameObject* lastTutorialStart = nullptr;  // the training button on the last tutorial page
  eng::GameObject* lastTutorialContinue = nullptr;
  eng::GameObject* resultsContinue = nullptr;
  eng::GameObject* resultsTrainingOk = nullptr;
  std::vector<eng::GameObject*> tutorialPages;

  // Builders, split by area (World.cpp, Screens.cpp, Sounds.cpp).
  eng::Template* NewTemplate(std::string name, std::function<eng::GameObject*(eng::Scene&)> build,
                             eng::Vector3 position = {});
  void BuildWorld();
  void BuildScreens();
  void BuildSounds();

 private:
  bool Switching() const;
  bool keyHeld_ = false;
  double frameBacklog_ = 0;  // real time not yet turned into ticks
};

// Collision layers: which kinds of object ever meet.
enum ContactLayer {
  LAYER_DEFAULT = 0,
  LAYER_PLAYER = 1,
  LAYER_PLAYER_SHOTS = 2,
  LAYER_ENEMY = 3,
  LAYER_ENEMY_SHOTS = 4,
  LAYER_PICKUP = 5
};
