#pragma once
// What the player earns and what an upgrade costs, as plain rules with no scene behind them:
// the diamonds that first medals and first wins pay, the free supply drop and its daily clock,
// and the check every upgrade purchase passes. The amounts live here together, so that the
// economy is tuned in one place.
#include <cstdint>

#include "engine/Preferences.h"

namespace economy {

// ---- what play pays in diamonds (drones are their only use: steps of 1, 10, 20 ... 90, so 451
// in all; a campaign won with every medal pays 6 x 60 = 360 of them, the daily drop the rest)
inline constexpr int FIRST_WIN_DIAMONDS = 30;    // a map mission won for the first time
inline constexpr int FIRST_MEDAL_DIAMONDS = 10;  // each medal of a map mission, the first time it is earned
inline constexpr int SUPPLY_DROP_DIAMONDS = 10;  // the free crate, once a day
inline constexpr std::int64_t SUPPLY_DROP_INTERVAL = std::int64_t{24} * 3600;  // seconds between two drops

// ---- what the hangar charges
inline constexpr float COIN_STEP_PRICE = 1000;  // armour and gun: level x this
inline constexpr float DRONE_STEP_PRICE = 10;   // drones: level x this ...
inline constexpr float FIRST_DRONE_PRICE = 1;   // ... but the first drone costs next to nothing

enum class Upgrade { Armor, Gun, Drones };

// The level a saved value stands for: below the first step (a tool or an old save may have
// written one) it is the first step, so that no price comes out negative or zero.
int LevelOf(Upgrade upgrade, int savedLevel);
// Price of the step after `level`, as a 32-bit float like the balances it is paid from; always
// at least FIRST_DRONE_PRICE, whatever the level.
float PriceOf(Upgrade upgrade, int level);

// Whether a step can be bought: below the limit, at a positive price, from a balance that
// covers it. `missing` is what the balance lacks (0 when bought or at the limit).
enum class Verdict { Buy, AtLimit, NotEnough };
struct PurchaseCheck {
  Verdict verdict;
  float price;
  float missing;
};
PurchaseCheck CheckPurchase(int level, int limit, float price, float balance);

// ---- first medals and first wins
struct Medals {
  bool boss = false, rescue = false, killAll = false;
};
Medals MedalsOf(const eng::Preferences& prefs, int mission);

struct VictoryReward {
  int diamonds = 0;
  bool firstWin = false;
  int newMedals = 0;
};
// What a victory pays, from the medals the mission held before it and holds after it. The boss
// medal comes with every win, so its first time is the mission's first win. Only the map
// missions pay: the training mission's medals are never shown.
VictoryReward RewardFor(int mission, Medals before, Medals after);
// Pays the reward of the victory just written (medals now in the store, `before` taken just
// ahead of writing them) into the diamond balance, and returns it.
VictoryReward PayVictory(eng::Preferences& prefs, int mission, Medals before);

// ---- the daily supply drop
// The last drop is saved as whole minutes since 1970 (an int lasts for thousands of years that
// way); 0 is "never". The next drop is due SUPPLY_DROP_INTERVAL after the last. A last drop
// that lies in the future (the clock was moved back, or was far ahead when it was taken) is
// taken as now: it grants nothing, and the wait is never longer than one interval.
struct SupplyDrop {
  bool ready = false;
  std::int64_t secondsLeft = 0;  // until the next drop; 0 when ready
  int lastDropMinute = 0;        // the saved time, after a future one is brought back to now
};
SupplyDrop SupplyDropAt(int savedMinute, std::int64_t now);
// Reads the crate at `now` (seconds since 1970), writing back a last drop from the future as now.
SupplyDrop ReadSupplyDrop(eng::Preferences& prefs, std::int64_t now);
// Opens the crate: when a drop is due, credits its diamonds, notes the time and returns the
// amount; otherwise changes nothing and returns 0.
int OpenSupplyDrop(eng::Preferences& prefs, std::int64_t now);

// The device's clock, in seconds since 1970.
std::int64_t DeviceClock();

}  // namespace economy
