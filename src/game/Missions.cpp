// The campaign. Each mission's events are keyed by the main stream's enemy count: when that
// many have come, the event's steps run in order (a waiting step holds the stream).
#include "game/Missions.h"

namespace {

using namespace steps;

constexpr WaveEvent JUNGLE_EVENTS[] = {
    {1, {BonusStrip(0)}},  // a first reward within seconds of the first touch
    {3, {Parachutist}},
    {8, {Parachutist, BonusStripsFrom(1)}},
    {13, {Parachutist, WaitBurstInterval, First(Pool::Heli), Wait(1), BonusStrip(0)}},
    {15, {Parachutist, Obstacles}},
    {16, {WaitBurstInterval, First(Pool::Heli)}},
    {19, {Parachutist, BonusStrip(0)}},
};

constexpr WaveEvent DESERT_EVENTS[] = {
    {4, {Parachutist, BonusStrip(0)}},
    {5, {Burst}},
    {9, {Parachutist, BonusStrip(0), BonusStrip(1)}},
    {11, {Parachutist, BonusStrip(2), BonusStrip(3)}},
    {14, {Burst}},
    {16, {Parachutist, BonusStrip(0), Towers}},
    {18, {Burst}},
    {19, {Parachutist, Obstacles}},
};

constexpr WaveEvent DEEP_JUNGLE_EVENTS[] = {
    {4, {Parachutist, BonusStrip(0)}},
    {5, {Burst}},
    {8, {Parachutist, BonusStrip(0)}},
    {11, {Parachutist, BonusStrip(1), BonusStrip(2)}},
    {14, {Burst}},
    {16, {Parachutist, BonusStrip(0), Towers}},
    {18, {Parachutist, First(Pool::Vehicle), WaitBurstInterval, First(Pool::Jet)}},
    {19, {Obstacles, Wait(2)}},
    {24, {First(Pool::Vehicle)}},
};

constexpr WaveEvent SNOW_EVENTS[] = {
    {4, {Parachutist, BonusStrip(0), BonusStrip(1)}},
    {5, {Burst}},
    {8, {Parachutist, BonusStrip(0)}},
    {11, {Parachutist, BonusStrip(0), Towers}},
    {14, {Burst}},
    {16, {Parachutist, Obstacles, Wait(2)}},
    {18, {Parachutist, First(Pool::Jet), WaitBurstInterval, First(Pool::Vehicle)}},
    {19, {First(Pool::Vehicle)}},
    {24, {Obstacles, Wait(2)}},
};

constexpr WaveEvent CITY_EVENTS[] = {
    {3, {Parachutist, BonusStrip(0)}},
    {5, {Burst}},
    {7, {Parachutist, BonusStrip(0)}},
    {11, {Parachutist, BonusStrip(0), Towers}},
    {14, {Burst}},
    {16, {Parachutist, Obstacles, Wait(2)}},
    {18, {Parachutist, First(Pool::Jet), WaitBurstInterval, First(Pool::Vehicle)}},
    {19, {First(Pool::Vehicle)}},
    {24, {Obstacles, Wait(2)}},
};

constexpr WaveEvent FORTRESS_EVENTS[] = {
    {4, {Parachutist, BonusStrip(0)}},
    {5, {Burst}},
    {8, {Parachutist, BonusStrip(0)}},
    {10, {NextRocketBoss, Wait(3)}},
    {11, {Parachutist, BonusStrip(0), Towers}},
    {14, {Burst}},
    {16, {Parachutist, Obstacles, Wait(2)}},
    {18,
     {Parachutist, BonusStrip(0), WaitBurstInterval, First(Pool::Vehicle), WaitBurstInterval, First(Pool::Vehicle)}},
    {24, {Obstacles, Wait(2)}},
};

}  // namespace

// Designated fields left out keep Mission's defaults (five parachutists, a score kept, ...).
// From mission to mission the streams come faster, units and bosses take more to bring down and
// fire more, the bosses sweep faster, and a coin is worth more, so that each mission pays more
// per minute than the one before. Mission 5 fires hardest of all: its bosses fight with only
// their escort about them, and a helicopter that holds one height must not outlast them. Their
// salvos of rockets, which hit a dodging helicopter as often as a parked one, come at half the
// pace of their aimed bullets, which only hit one that stays put. Mission 6 runs its stream
// beside five bosses, so its bosses are less tough than mission 5's.
constinit const std::array<Mission, MISSION_COUNT> MISSIONS = {{
    {
        // the training: a short script over the fortress, with its bonus strips
        .sceneryOf = 6,
        .mainPool = Pool::Heli,
        .mainInterval = 1.6f,
        .burstPool = Pool::Jet,
        .burstInterval = 1.5f,
        .cycleLength = 6,
        .parachutists = 0,
        .finale = Finale::Training,
        .bigBossHP = 10000,  // the big boss is there to be seen, not beaten
        .keepsScore = false,
        .lendsFullKit = true,
    },
    {
        .look = "jungle",
        .sceneryOf = 1,
        .bonusStrips = 4,
        .obstacles = 2,
        .mainPool = Pool::Jet,
        .mainInterval = 3.3f,
        .burstPool = Pool::Heli,
        .burstInterval = 2.0f,
        .cycleLength = 21,
        .events = JUNGLE_EVENTS,
        .boss = RocketBoss::First,
        .bossWait = 4.5f,
        .toughness = 1,
        .bossToughness = 1,
        .extraShots = 0,
        .bossFire = 1,
        .bossPace = 0.35f,
        .coinValue = 5,
    },
    {
        .look = "desert",
        .sceneryOf = 2,
        .bonusStrips = 4,
        .obstacles = 2,
        .towers = 2,
        .mainPool = Pool::Jet,
        .mainInterval = 2.9f,
        .burstPool = Pool::Heli,
        .burstSize = 3,
        .burstInterval = 1.3f,
        .cycleLength = 25,
        .events = DESERT_EVENTS,
        .boss = RocketBoss::First,
        .escortPace = 2.5f,
        .toughness = 1.1f,
        .bossToughness = 1.15f,
        .extraShots = 0,
        .bossFire = 1.35f,
        .bossPace = 0.4f,
        .coinValue = 7,
    },
    {
        .look = "jungle2",
        .sceneryOf = 3,
        .bonusStrips = 4,
        .obstacles = 3,
        .towers = 2,
        .mainPool = Pool::Heli,
        .mainInterval = 2.55f,
        .burstPool = Pool::Jet,
        .burstSize = 3,
        .burstInterval = 1.2f,
        .cycleLength = 26,
        .events = DEEP_JUNGLE_EVENTS,
        .boss = RocketBoss::Second,
        .escortPace = 2.2f,
        .toughness = 1.2f,
        .bossToughness = 1.3f,
        .extraShots = 1,
        .bossFire = 1.7f,
        .bossPace = 0.45f,
        .coinValue = 10,
    },
    {
        .look = "snow",
        .sceneryOf = 4,
        .bonusStrips = 3,
        .obstacles = 3,
        .towers = 2,
        .mainPool = Pool::Heli,
        .mainInterval = 2.2f,
        .burstPool = Pool::Vehicle,
        .burstSize = 2,
        .burstInterval = 2.0f,
        .cycleLength = 35,
        .events = SNOW_EVENTS,
        .boss = RocketBoss::Second,
        .escortPace = 2,
        .toughness = 1.3f,
        .bossToughness = 1.55f,
        .extraShots = 1,
        .bossFire = 2.1f,
        .bossPace = 0.5f,
        .coinValue = 19,
    },
    {
        .look = "city",
        .sceneryOf = 5,
        .bonusStrips = 3,
        .obstacles = 3,
        .towers = 2,
        .mainPool = Pool::Heli,
        .mainInterval = 1.8f,
        .burstPool = Pool::Vehicle,
        .burstSize = 3,
        .burstInterval = 1.8f,
        .cycleLength = 26,
        .secondCycleLength = 9,
        .events = CITY_EVENTS,
        .parachutistsStopWhenAllHome = true,
        .finale = Finale::BossThenSecondBoss,
        .escortPace = 1.3f,
        .toughness = 1.5f,
        .bossToughness = 1.9f,
        .extraShots = 3,
        .bossFire = 2.8f,
        .rocketFire = 1.4f,
        .bossPace = 0.55f,
        .coinValue = 19,
    },
    {
        .look = "fortress",
        .sceneryOf = 6,
        .bonusStrips = 3,
        .obstacles = 3,
        .towers = 2,
        .mainPool = Pool::Heli,
        .mainInterval = 1.9f,
        .burstPool = Pool::Vehicle,
        .burstSize = 4,
        .burstInterval = 1.6f,
        .cycleLength = 26,
        .events = FORTRESS_EVENTS,
        .parachutistsStopWhenAllHome = true,
        .finale = Finale::TwinsThenBigBoss,
        .toughness = 1.4f,
        .bossToughness = 0.95f,
        .extraShots = 3,
        .bossFire = 2.2f,
        .bossPace = 0.6f,
        .coinValue = 20,
    },
}};
