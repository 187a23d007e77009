#pragma once
// Measuring the game's balance: pilots that follow a fixed rule instead of reading the screen
// (a game that such a pilot can win asks no skill), upgrade presets for a run, and a campaign
// flown from a fresh save with buying between missions.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Random.h"

class Autopilot;
class Game;
namespace eng {
class Preferences;
}

// Who flies (--pilot NAME): the autopilot at its two skills, or a rule.
//   none          never touches after the first touch that starts the mission
//   hold          holds the touch all the time
//   rhythm:P:D    presses for D seconds every P seconds (0 < D < P <= 60)
//   random:S      random taps from seed S: every tenth of a second, held or not at even odds
//   height:F      holds a fixed height, the fraction F (0..1) of the way from floor to ceiling
struct PilotChoice {
  enum class Kind { Expert, Novice, None, Hold, Rhythm, Random, Height };
  Kind kind = Kind::Expert;
  double period = 0, press = 0;  // rhythm, seconds
  uint64_t seed = 0;             // random
  float fraction = 0;            // height
  bool IsRule() const { return kind != Kind::Expert && kind != Kind::Novice; }
};
// False (out untouched) for anything but the forms above, whole and in range.
bool ParsePilot(const std::string& text, PilotChoice& out);

// What a rule pilot knows at a tick of the flight.
struct FlightView {
  uint64_t tick = 0;  // the scene's
  double dt = 1.0 / 60;
  float y = 0, vy = 0;  // the helicopter's height and climbing speed
  float floor = -3, ceiling = 5;
};

class RulePilot {
 public:
  explicit RulePilot(const PilotChoice& choice);
  // Whether to hold the touch at this tick. A tick that doesn't follow the last one asked
  // about starts a new flight (the rhythm and the random taps start over).
  bool Hold(const FlightView& v);

  // How far ahead the height rule looks: the helicopter's speed closes on the climb or the
  // sink within about this long.
  static constexpr float HEIGHT_LOOKAHEAD_SECONDS = 0.15f;
  static constexpr int RANDOM_STEP_TICKS = 6;

 private:
  PilotChoice choice_;
  eng::Random random_;
  uint64_t start_ = 0, last_ = 0;
  bool flying_ = false, randomHeld_ = false;
};

// Makes the autopilot fly by the rule (it still passes through the menus its own way).
void UseRule(Game& game, Autopilot& pilot, const PilotChoice& choice);

// --upgrades: the hangar's levels a run starts with. Middle: armour 5, gun 4, drones 5;
// max: the hangar's maximum of each; fresh: the first step of each (nothing bought).
enum class UpgradePreset { Fresh, Middle, Max };
bool ParseUpgradePreset(const std::string& text, UpgradePreset& out);
struct UpgradeLevels {
  int armor, gun, drones;
};
UpgradeLevels LevelsOf(UpgradePreset preset);
// Writes the preset's levels through the saved progress (the caller saves).
void ApplyUpgrades(eng::Preferences& prefs, UpgradePreset preset);
void ApplyUpgrades(eng::Preferences& prefs, const UpgradeLevels& levels);
// A preset's name, or explicit levels "armour:gun:drones" (e.g. "3:2:7", what a player flying
// the campaign has on reaching a mission), each within what the hangar sells: armour and gun
// from 1, drones from 0, none above its maximum. Anything else is refused.
bool ParseUpgrades(const std::string& text, UpgradeLevels& out);

// ---------------------------------------------------------------- the campaign

// One step the hangar sells. `coins` false: paid in diamonds.
struct UpgradeOffer {
  const char* row;  // the hangar's row ("ARMORRow", "GUNRow", "DRONESRow")
  bool open;        // below its maximum
  float price;
  bool coins;
  bool armourOrGun;
};
// The campaign's buying rule: the cheapest affordable armour or gun step (armour on a tie);
// drones only with a currency that armour and gun don't take (diamonds), or once armour and
// gun are both at their maximum. -1: nothing to buy now.
int ChooseUpgrade(const std::vector<UpgradeOffer>& offers, float coins, float diamonds);

// The expert flies the campaign from a fresh save: always the next unlocked mission it has not
// won, else the won one that paid best per minute so far; between missions it buys by
// ChooseUpgrade through the hangar's own buttons. Done once armour and gun are at maximum.
class Campaign {
 public:
  explicit Campaign(Game& game);
  void SetUp(Autopilot& pilot);
  // Feed every report line of the run.
  void Reported(const std::string& line);
  // Call after every tick: true once armour and gun are at maximum (the run may stop).
  bool AfterTick();
  bool Done() const;
  // One JSON line: missions flown and game seconds (in missions, and in all) until armour and
  // gun reached maximum, and the coins and upgrade levels of each mission along the way.
  std::string Summary() const;

 private:
  int NextMission() const;
  const char* NextUpgrade();
  Game& game_;
  struct Flown {
    int mission;
    bool won;
    double seconds;
    float coins;
    UpgradeLevels upgrades;  // what it was flown with
  };
  std::vector<Flown> flown_;
  double doneAt_ = -1;  // game time when armour and gun reached maximum
  int doneAfter_ = -1;  // missions flown then
  double flightSecondsThen_ = 0;
  // What the hangar showed when the last step was chosen: a choice that changed nothing was
  // refused, and the pilot leaves the hangar instead of asking again.
  float lastCoins_ = -1, lastDiamonds_ = -1;
  int lastLevels_ = -1;
};
