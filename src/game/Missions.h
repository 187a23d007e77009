#pragma once
// Every mission of the campaign as data: its scenery, its set pieces, its enemy streams and
// their intervals, its wave events, its parachutists and its bosses. The wave script, the scene
// builder and the autopilot all read this table; a new mission is a new entry, nothing more.
// This is also the one place where the campaign's numbers (lengths, intervals, waits) live.
#include <array>
#include <span>

// Missions by number: 0 is the training, 1 to LAST_MISSION the campaign.
inline constexpr int MISSION_COUNT = 7;
inline constexpr int LAST_MISSION = MISSION_COUNT - 1;
inline constexpr int TRAINING_MISSION = 0;
inline constexpr int PARACHUTISTS_PER_MISSION = 5;  // the rescue medal asks for exactly this many

// The three enemy pools of the controller.
enum class Pool { Heli, Jet, Vehicle };

// What a wave event does, one step after another. A step that waits holds the whole script.
enum class StepKind {
  None,               // the end of an event's steps
  Parachutist,        // send the parachutist (or queue the send while it is still in play)
  BonusStrip,         // show bonus strip `index`
  BonusStripsFrom,    // show every bonus strip from the last down to `index`
  Obstacles,          // show every obstacle
  Towers,             // put every tower not standing into play
  Burst,              // the mission's burst: burstSize enemies of burstPool, one per burstInterval
  First,              // send the first member of `pool` (a member still in play stays as it is)
  Wait,               // wait `seconds`
  WaitBurstInterval,  // wait one burst interval
  NextRocketBoss,     // the first rocket boss, or the second once the first is down
};

struct Step {
  StepKind kind = StepKind::None;
  int index = 0;
  Pool pool = Pool::Heli;
  float seconds = 0;
};

inline constexpr int MAX_EVENT_STEPS = 6;

// Steps run when the main stream's count reaches `at`.
struct WaveEvent {
  int at = 0;
  std::array<Step, MAX_EVENT_STEPS> steps{};
};

// How a mission ends once its main stream has sent a cycle's worth of enemies.
enum class Finale {
  Training,            // the training's own short script, ending on the big boss
  OneBoss,             // every bonus strip, a pause, one rocket boss; its fall wins
  BossThenSecondBoss,  // the first rocket boss, checked every 2 s; once down, a second cycle and the second
  TwinsThenBigBoss,    // cycles until both rocket bosses fell, then both again, then the big boss
};

enum class RocketBoss { First, Second };

struct Mission {
  // ---- the scenery: art keys sky_<look>, far_<look>, near_<look>, ground_<look>, fore_<look>
  const char* look = nullptr;  // null: the mission has no scenery of its own
  int sceneryOf = 0;           // the mission whose scenery and set pieces are flown (itself, or lent)
  // ---- set pieces on the road
  int bonusStrips = 0;
  int obstacles = 0;
  int towers = 0;
  // ---- the enemy streams
  Pool mainPool = Pool::Heli;
  float mainInterval = 1;  // seconds between two enemies of the main stream
  Pool burstPool = Pool::Jet;
  int burstSize = 0;
  float burstInterval = 1;  // seconds between two enemies of a burst (and the side waits)
  int cycleLength = 0;      // main-stream enemies of one cycle
  // Finale::BossThenSecondBoss: main-stream enemies between the first boss's fall and the
  // second boss (0: a whole cycle). Events keyed beyond it do not come again.
  int secondCycleLength = 0;
  std::span<const WaveEvent> events{};
  // ---- parachutists: how many can be rescued; whether the sends stop once all are home
  int parachutists = PARACHUTISTS_PER_MISSION;
  bool parachutistsStopWhenAllHome = false;
  // ---- the end
  Finale finale = Finale::OneBoss;
  RocketBoss boss = RocketBoss::First;  // the one boss of Finale::OneBoss
  float bossWait = 6.5f;                // seconds between the last strips and the boss
  int bigBossHP = 0;                    // 0: the scene's own
  // While the last boss is up the main stream goes on, one enemy every this many main
  // intervals, so that the fight is never a duel at leisure (0: the boss comes alone).
  float escortPace = 0;
  // ---- how hard it presses and what it pays, rising from mission to mission
  float toughness = 1;      // hit points of units and towers, times their kind's
  float bossToughness = 1;  // hit points of the bosses, times their own
  int extraShots = 0;       // shots added to every unit's volley
  float bossFire = 1;       // the bosses' cadence: bursts and salvos come this many times as often
  // The rocket bosses' salvos, in the same way (0: as bossFire). Rockets fly wide and hit a
  // helicopter that dodges as often as one that holds its height, so they wear down skill and
  // rule alike; aimed bullets are what a parked helicopter cannot outlast.
  float rocketFire = 0;
  float bossPace = 0;  // how fast the bosses sweep over the flight area's height (0: they hover)
  int coinValue = 5;   // what a coin picked up is worth
  // ---- the training's particulars
  bool keepsScore = true;
  bool lendsFullKit = false;  // drones and side gun on, whatever the hangar holds
};

// The campaign, by mission number.
extern const std::array<Mission, MISSION_COUNT> MISSIONS;

// Short forms of the steps, for the tables.
namespace steps {
inline constexpr Step Parachutist{StepKind::Parachutist};
inline constexpr Step Obstacles{StepKind::Obstacles};
inline constexpr Step Towers{StepKind::Towers};
inline constexpr Step Burst{StepKind::Burst};
inline constexpr Step WaitBurstInterval{StepKind::WaitBurstInterval};
inline constexpr Step NextRocketBoss{StepKind::NextRocketBoss};
constexpr Step BonusStrip(int index) {
  return {StepKind::BonusStrip, index};
}
constexpr Step BonusStripsFrom(int index) {
  return {StepKind::BonusStripsFrom, index};
}
constexpr Step First(Pool pool) {
  return {StepKind::First, 0, pool};
}
constexpr Step Wait(float seconds) {
  return {StepKind::Wait, 0, Pool::Heli, seconds};
}
}  // namespace steps
