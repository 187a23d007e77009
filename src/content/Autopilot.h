#pragma once
// A pilot that plays the game with the player's own input: the touch, and taps on the buttons
// of the screen in view. It reads the scene the way a player reads the screen (where the shots,
// enemies, coins and the parachutist are, how fast they move, the helicopter's height and hit
// points) and never writes game state. Used for the demo mode, headless runs, soaks and tests.
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/Engine.h"

class Game;

class Autopilot {
 public:
  explicit Autopilot(Game& g);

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
  };
  struct Aim {
    float yMin, yMax, value;
  };

  void Fly();
  void Menus();
  bool Click(eng::GameObject* button);
  void Touch(bool down);
  int ChooseMission() const;
  bool Shop();
  void Plan();
  bool HoldFor(float y, float vy, bool held, float target) const;
  // Notes where an object is and how fast it moves (from where it was last seen; `fallback`
  // for one just come into view).
  void Observe(eng::GameObject* o, float weight, eng::Vector2 fallback, std::vector<Thing>& out);

  Game& game_;
  eng::GameObject* bullets_ = nullptr;
  eng::GameObject* rockets_ = nullptr;
  bool held_ = false;
  float target_ = 0;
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

  std::vector<Thing> threats_, pickups_;
  std::vector<Aim> aims_;
  std::vector<Seen> seen_;
  std::vector<float> paths_;  // candidate heights by sample
  std::vector<float> cost_;
};
