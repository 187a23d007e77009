/*
 * Turns saved levels, medals and times into prices, purchase verdicts and diamond rewards. The
 * rules are pure functions of their arguments; PayVictory, ReadSupplyDrop and OpenSupplyDrop wrap
 * them with reads and writes of the preferences, and both payouts reach the diamond balance
 * through Credit. Time comes in as an argument, so the drop rules run without a real clock.
 */
#include "game/Economy.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <string>

#include "game/GameConstants.h"

namespace economy {

int LevelOf(Upgrade upgrade, int savedLevel) {
  return std::max(savedLevel, upgrade == Upgrade::Drones ? 0 : 1);
}

float PriceOf(Upgrade upgrade, int level) {
  // Raised first, so a saved gun level of 0 costs 1000 like level 1, and drones at -3 cost 1 like
  // level 0.
  level = LevelOf(upgrade, level);
  if (upgrade != Upgrade::Drones) return static_cast<float>(level) * COIN_STEP_PRICE;
  return level == 0 ? FIRST_DRONE_PRICE : static_cast<float>(level) * DRONE_STEP_PRICE;
}

PurchaseCheck CheckPurchase(int level, int limit, float price, float balance) {
  if (level >= limit) return {Verdict::AtLimit, price, 0};
  // A price that is not a positive number would hand out the step for nothing (or pay for it):
  // such a step is not for sale, as at the limit.
  if (!(price > 0) || !std::isfinite(price)) return {Verdict::AtLimit, price, 0};
  // Negated so that a NaN balance, which fails every comparison, lands here and lacks the whole
  // price.
  if (!(balance >= price)) {
    const float missing = std::isfinite(balance) && balance > 0 ? price - balance : price;
    return {Verdict::NotEnough, price, missing};
  }
  return {Verdict::Buy, price, 0};
}

Medals MedalsOf(const eng::Preferences& prefs, int mission) {
  auto held = [&](const char* prefix) { return prefs.GetInt(LevelKey(prefix, mission), 0) == 1; };
  return {held(GameConstants::KILL_BOSS_MEDAL), held(GameConstants::RESCUE_MEDAL),
          held(GameConstants::KILL_ALL_ENEMY_MEDAL)};
}

VictoryReward RewardFor(int mission, Medals before, Medals after) {
  VictoryReward r;
  if (mission < 1) return r;
  r.firstWin = after.boss && !before.boss;
  r.newMedals = (after.boss && !before.boss) + (after.rescue && !before.rescue) + (after.killAll && !before.killAll);
  // A first win with all three medals pays 30 + 3 x 10 = 60; a replay that adds just the rescue
  // medal pays 10.
  r.diamonds = (r.firstWin ? FIRST_WIN_DIAMONDS : 0) + r.newMedals * FIRST_MEDAL_DIAMONDS;
  return r;
}

namespace {
void Credit(eng::Preferences& prefs, int diamonds) {
  if (diamonds <= 0) return;
  prefs.SetFloat(GameConstants::DIAMOND, prefs.GetFloat(GameConstants::DIAMOND, 0) + static_cast<float>(diamonds));
}
}  // namespace

VictoryReward PayVictory(eng::Preferences& prefs, int mission, Medals before) {
  const VictoryReward r = RewardFor(mission, before, MedalsOf(prefs, mission));
  Credit(prefs, r.diamonds);
  return r;
}

SupplyDrop SupplyDropAt(int savedMinute, std::int64_t now) {
  SupplyDrop d;
  if (savedMinute <= 0) {  // never taken
    d.ready = true;
    return d;
  }
  // Plain division rounds toward zero: -61 would give minute -1, this gives -2.
  const std::int64_t nowMinute = now >= 0 ? now / 60 : -((59 - now) / 60);  // rounded down
  std::int64_t last = savedMinute;
  // Kept at 1 or more, since a stored 0 would read as never taken and make the crate ready.
  if (last > nowMinute) last = std::max<std::int64_t>(nowMinute, 1);
  d.lastDropMinute = static_cast<int>(std::min<std::int64_t>(last, INT_MAX));
  const std::int64_t due = last * 60 + SUPPLY_DROP_INTERVAL;
  d.ready = now >= due;
  d.secondsLeft = d.ready ? 0 : due - now;
  return d;
}

SupplyDrop ReadSupplyDrop(eng::Preferences& prefs, std::int64_t now) {
  static const std::string key = GameConstants::LAST_SUPPLY_DROP;
  const int saved = prefs.GetInt(key, 0);
  const SupplyDrop d = SupplyDropAt(saved, now);
  // Without the write-back, each read would restart the full wait until the clock passed the saved
  // minute.
  if (saved > 0 && d.lastDropMinute != saved) prefs.SetInt(key, d.lastDropMinute);
  return d;
}

int OpenSupplyDrop(eng::Preferences& prefs, std::int64_t now) {
  if (!ReadSupplyDrop(prefs, now).ready) return 0;
  // Dropping the seconds can shorten the next wait by up to 59 of them.
  const std::int64_t minute = std::clamp<std::int64_t>(now / 60, 1, INT_MAX);
  prefs.SetInt(GameConstants::LAST_SUPPLY_DROP, static_cast<int>(minute));
  Credit(prefs, SUPPLY_DROP_DIAMONDS);
  return SUPPLY_DROP_DIAMONDS;
}

std::int64_t DeviceClock() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace economy
