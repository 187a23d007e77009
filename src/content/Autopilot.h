#pragma once
// A pilot that plays the game with the player's own input: the touch, and taps on the buttons
// of the screen in view. It reads the scene the way a player reads the screen (where the shots,
// enemies, coins and the parachutist are, how fast they move, the helicopter's height and hit
// points) and never writes game state. Used for the demo mode, headless runs, soaks and tests.
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/Engine.h"
#include "engine/Random.h"

class Game;

class Autopilot {
 public:
  // The expert reads the screen at once and exactly. The novice flies like a newcomer: it reacts
  // a quarter of a second late (it decides on the scene as it was NOVICE_DELAY_TICKS ago),
  // misjudges the height of what it sees by a random error and now and then does not notice a
  // shot. Its randomness comes from its own generator, seeded from the run's seed, so the game's
  // own random numbers run as they would with any other pilot.
  enum class Skill { Expert, Novice };
  static constexpr int NOVICE_DELAY_TICKS = 15;
  static constexpr float NOVICE_HEIGHT_ERROR = 0.35f;  // world units, either way at most
  static constexpr float NOVICE_MISSED_SHOTS = 0.15f;  // the share of shots it does not see

  explicit Autopilot(Game& g, Skill skill = Skill::Expert);

  // Call once before each tick.
  void Step();

  // Every input the pilot gives, as it gives it: the touch going down or up (button null), or
  // a tap on a button.
  enum class Input { TouchDown, TouchUp, Click };
  std::function<void(Input, eng::GameObject* button)> onInput;

  // Set to false to stop after the first mission (the pilot then only leaves the results).
  bool playCampaign = true;
  // Fly only this mission (once it is unlocked), again and again: for soaks.
  int repeatMission = 0;
  // Set to fly by a rule instead: whether to hold the touch, asked every tick of a flight
  // once the first touch has started it (the menus are still driven as usual).
  std::function<bool()> steer;
  // Set to choose for a campaign: the next mission, and the hangar row to buy a step from
  // ("ARMORRow", "GUNRow", "DRONESRow"; null: nothing more now).
  std::function<int()> chooseMission;
  std::function<const char*()> chooseUpgrade;
  // Every mission won, then every mission flown once more.
  bool CampaignDone() const { return campaignDone_; }

 private:
  struct Thing {  // something on screen, predicted to move in a straight line
    float x, y, vx, vy, hw, hh, weight;
  };
  // Where something was last seen, by object id: pools keep their objects, so a small
  // direct-mapped table is enough to tell how fast each one moves.
  struct Seen {
    uint64_t id = 0;
    eng::Vector3 pos;
    uint64_t tick = 0;
    float heightError = 0;   // the novice's misjudgement of this one, from its first sighting
    bool unnoticed = false;  // a shot the novice does not see
  };
  struct Aim {
    float yMin, yMax, value;
  };
  // What the pilot made of the screen at one moment.
  struct Frame {
    std::vector<Thing> threats, pickups;
    std::vector<Aim> aims;
    float heliY = 0, heliVy = 0, hpFraction = 1;
    bool held = false, seen = false;
  };

  void Fly();
  void Menus();
  bool Click(eng::GameObject* button);
  void Touch(bool down);
  int ChooseMission() const;
  bool Shop();
  void Plan();
  void Perceive(Frame& f);
  void Decide(const Frame& f);
  bool HoldFor(float y, float vy, bool held, float target) const;
  // Notes where an object is and how fast it moves (from where it was last seen; `fallback`
  // for one just come into view).
  void Observe(eng::GameObject* o, float weight, eng::Vector2 fallback, std::vector<Thing>& out, bool shot = false);

  Game& game_;
  Skill skill_;
  eng::Random random_;
  eng::GameObject* bullets_ = nullptr;
  eng::GameObject* rockets_ = nullptr;
  bool held_ = false;
  float target_ = 0;
  float ownHeightError_ = 0;  // the novice's misjudgement of its own height, drawn anew every second
  int nextPlan_ = 0;
  int menuWait_ = 0;
  bool wasInMission_ = false;
  int flownMission_ = -1;
  int missionsFlown_ = 0;
  bool campaignDone_ = false;
  int roundNext_ = 0;          // 0: still winning missions; 1..6: the next one of the second round
  float worstHpFraction_ = 1;  // of the last mission
  bool lastFailed_ = false;
  bool shopDone_ = false;

  Frame now_;                   // the expert's
  std::vector<Frame> delayed_;  // the novice's last NOVICE_DELAY_TICKS + 1 frames, by tick
  std::vector<Seen> seen_;
  std::vector<float> paths_;  // candidate heights by sample
  std::vector<float> cost_;
};
