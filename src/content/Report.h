#pragma once
// Run reports: one JSON object per mission flown, and the headless run loop that writes them.
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

class Game;
class Autopilot;
namespace eng {
class GameObject;
}
struct Recording;

// Watches a game tick by tick and writes a line when a mission ends: when its results are
// saved, when the player leaves it, or (Finish) when the run stops in the middle of it.
class MissionReporter {
 public:
  MissionReporter(Game& game, std::function<void(const std::string& line)> sink);
  void BeforeTick();  // starts the tick's stopwatch
  void AfterTick();
  void Finish();  // a mission still in flight is reported as a timeout

  int reported = 0;
  std::string lastResult;
  int lastMission = -1;

 private:
  void Write(const char* result);
  void Watch();  // the figures counted tick by tick in flight
  Game& game_;
  std::function<void(const std::string&)> sink_;
  bool inFlight_ = false;
  int mission_ = -1;
  uint64_t startTick_ = 0;
  double startTime_ = 0;
  double touchTime_ = -1;      // the first touch, which starts the mission's action
  double firstCoinTime_ = -1;  // the first coin collected
  double tickStart_ = 0;
  double wall_ = 0;
  std::vector<float> micros_;
  // In flight: hits taken (hit points lost at a tick), enemy shots fired (a shot is fired when
  // a member of the shots' pools comes into play), hostiles on screen summed over the ticks.
  int hits_ = 0, lastHP_ = 0;
  int shots_ = 0;
  double hostileTicks_ = 0;
  uint64_t flownTicks_ = 0;
  struct ShotSeen {
    uint64_t id;
    bool active;
  };
  std::vector<ShotSeen> shotsSeen_[2];  // by pool member: bullets, rockets
  eng::GameObject* shotPools_[2] = {nullptr, nullptr};
  // Where a mission's time goes: when the first boss came into play, and the game seconds with
  // any boss in play and with the big boss in play.
  double firstBossTime_ = -1;
  double bossSeconds_ = 0, bigBossSeconds_ = 0;
  float coinsBefore_ = 0;
  int medalsBefore_ = 0;
  int armor_ = 0, gun_ = 0, drones_ = 0;
};

struct RunOptions {
  int mission = -1;  // started straight away; -1: from the home screen
  bool autoplay = false;
  bool novicePilot = false;       // the autopilot flies as a newcomer would (Autopilot::Skill::Novice)
  bool stopAfterMission = false;  // stop once the first mission is reported
  double maxSeconds = 0;          // of game time; 0: the run's natural end
  Recording* record = nullptr;
  const Recording* replay = nullptr;               // its seed must be the game's
  std::function<void(const std::string&)> report;  // one JSON line per mission
  // Called after every tick (soak checks); returning false stops the run.
  std::function<bool(Game&, Autopilot*)> afterTick;
  std::function<void(Game&)> beforeTick;  // another pilot of the caller's
  std::function<void(Game&)> started;     // once the game has started, before any tick
  std::function<void(Autopilot&)> setUpPilot;
};

struct RunResult {
  int missions = 0;
  std::string lastResult;
  std::string error;  // a replay that didn't fit the game
  bool timedOut = false;
  std::string startMessage;  // Game::Start's note about the saved progress
};

// Starts the game (Game::Start) and runs it headless as fast as the machine allows.
RunResult RunHeadless(Game& game, const RunOptions& options);

// Game seconds a run lasts when nothing else says: a mission, the whole game by the pilot
// (which ends sooner, once every mission is won and flown again), or a plain idle run.
inline constexpr double MISSION_LIMIT_SECONDS = 3600;
inline constexpr double CAMPAIGN_LIMIT_SECONDS = 6 * 3600;
inline constexpr double IDLE_LIMIT_SECONDS = 60;

// Long runs: watches that nothing keeps growing once every mission has been flown once (the
// game controller's pools, the guns' bullets, the enemies' bullet lists and the shared enemy
// shots), that the process's memory stays flat, and that the saved progress never goes back
// (coins, diamonds, the chosen mission and the settings aside).
class SoakMonitor {
 public:
  explicit SoakMonitor(Game& game);
  // Call after every tick with the reporter's count of missions ended.
  void AfterTick(int missionsEnded);
  // Compares the end of the run with the end of the warm-up; returns the problems found.
  std::vector<std::string> Finish();

  // Missions flown before the sizes count as settled; 0: until every mission has been won and
  // then flown once more.
  int warmupMissions = 0;
  bool checkEnemyLists = true;
  double rssSlackMB = 24;             // growth allowed after the warm-up
  std::vector<std::string> problems;  // found along the way (progress going back)
  std::vector<std::pair<std::string, size_t>> sizes, settled;
  double rssSettledMB = 0, rssMB = 0;
  int samples = 0;

 private:
  void Sample();
  void CheckProgress();
  Game& game_;
  int seen_ = 0;
  int settledAt_ = -1;
  int wonAllAt_ = -1;
  std::unordered_map<std::string, int> progress_;  // the highest value seen of each key
};

// Resident memory of this process in megabytes (0 where the system doesn't say).
double ResidentMB();

#include "engine/Audio.h"

// Sound for long headless runs: voices keep their timing (the game asks whether a sound is
// still playing) but nothing is logged, so hours of play cost no memory and no allocation.
class SilentAudio : public eng::AudioBackend {
 public:
  explicit SilentAudio(std::function<double()> clock) : clock_(std::move(clock)) { voices_.reserve(256); }
  int NewVoice() override {
    voices_.push_back({});
    return static_cast<int>(voices_.size()) - 1;
  }
  void Play(int voice, const eng::AudioClip& clip, bool loop, float) override {
    if (voice >= 0 && voice < static_cast<int>(voices_.size()))
      voices_[static_cast<size_t>(voice)] = {&clip, loop, true, clock_()};
  }
  void Stop(int voice) override {
    if (voice >= 0 && voice < static_cast<int>(voices_.size())) voices_[static_cast<size_t>(voice)].playing = false;
  }
  bool IsPlaying(int voice) const override {
    if (voice < 0 || voice >= static_cast<int>(voices_.size())) return false;
    const Voice& v = voices_[static_cast<size_t>(voice)];
    return v.playing && v.clip && (v.loop || clock_() - v.start < v.clip->length);
  }

 private:
  struct Voice {
    const eng::AudioClip* clip = nullptr;
    bool loop = false, playing = false;
    double start = 0;
  };
  std::function<double()> clock_;
  std::vector<Voice> voices_;
};
