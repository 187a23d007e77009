#pragma once
// Exact replays: a run is its seed, the saved progress it started from and every input it got,
// by tick. Played back into a fresh game, the same inputs before the same ticks give the same
// run, down to the last coin.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "content/Game.h"
#include "engine/Engine.h"
#include "engine/Preferences.h"

class Autopilot;

struct InputEvent {
  enum class Kind { TouchDown, TouchUp, Click, Key, Pointer };
  uint64_t tick = 0;  // the tick the input comes before
  Kind kind = Kind::TouchDown;
  std::string path;    // Click: the button's path of names from the canvas
  int key = 0;         // Key: eng::Key; Pointer: eng::PointerPhase
  bool down = false;   // Key
  int pointerId = 0;   // Pointer
  float x = 0, y = 0;  // Pointer: screen pixels
  bool operator==(const InputEvent&) const = default;
};

// How many inputs and saved values a recording may hold (tests make them small).
struct RecordingLimits {
  size_t events = size_t{1} << 22;
  size_t prefs = size_t{1} << 22;
};

struct Recording {
  // A recording is outside input: the reader takes nothing it couldn't have written itself, and
  // nothing that would keep a replay running or growing without end.
  static constexpr uint64_t MAX_TICKS = 7ull * 24 * 3600 * 60;  // a week of play
  static constexpr size_t MAX_FILE_BYTES = size_t{128} << 20;
  using Limits = RecordingLimits;
  static constexpr int MIN_SCREEN = 64, MAX_SCREEN = 16384;

  uint64_t seed = 1;
  int mission = -1;  // started straight away (--mission), or -1 from the home screen
  int screenWidth = 1920, screenHeight = 1080;
  uint64_t ticks = 0;                          // ticks the run lasted
  std::vector<eng::Preferences::Entry> prefs;  // the saved progress it started from
  std::vector<InputEvent> events;

  std::string Serialize() const;
  // False, with the line and what is wrong with it, on anything but a whole, sound recording.
  static bool Parse(std::string_view text, Recording& out, std::string& error, const Limits& limits = {});
  // Writes only a recording that reads back; every write and the close are checked.
  bool Save(const std::string& path, std::string& error) const;
  // Reads a regular file of at most MAX_FILE_BYTES (never a device, a pipe or a folder).
  static bool Load(const std::string& path, Recording& out, std::string& error);
};

// Notes every input a run gets, before the tick it comes before.
class Recorder {
 public:
  Recorder(Game& game, Recording& out);
  // Notes the seed and the saved progress: call right after Game::Start.
  void Begin(int mission);
  void Touch(bool down);
  void Click(const eng::GameObject* button);
  void Key(eng::KeyEvent e);
  void Pointer(eng::PointerEvent e);
  void Listen(Autopilot& pilot);  // every input the pilot gives
  void End();                     // notes how long the run lasted

 private:
  uint64_t NextTick() const;
  Game& game_;
  Recording& out_;
};

// Gives a recorded run's inputs back, each before its tick.
class Player {
 public:
  Player(Game& game, const Recording& rec);
  // Puts the recorded saved progress in place: call before Game::Start.
  void Prepare();
  void BeforeTick();
  bool Finished() const { return game_.scene.time.tick >= rec_.ticks; }
  std::string error;  // a button the recording names that isn't there

 private:
  Game& game_;
  const Recording& rec_;
  size_t next_ = 0;
};
