// What the player earns and pays: the daily supply drop and its clock, the diamonds of first
// wins and first medals, and the checks that keep every purchase from being free or paying out.
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "GameFixture.h"
#include "game/Economy.h"

using namespace economy;
using CC = GameConstants;

namespace {

constexpr std::int64_t T = 1'800'000'000;  // a whole minute, in 2027
constexpr std::int64_t HOUR = 3600, DAY = 24 * HOUR;
// Drops are saved in whole minutes, so seconds are cut off. T divides evenly by 60, which keeps
// the expected seconds below exact.
constexpr int Minute(std::int64_t seconds) {
  return static_cast<int>(seconds / 60);
}

// ---- the daily drop

TEST(SupplyDrop, IsDueADayAfterTheLastAndNeverFromTheFuture) {
  // One saved time and one clock reading, with what SupplyDropAt() must make of them.
  struct Case {
    const char* name;
    int saved;  // minutes since 1970; 0: never
    std::int64_t now;
    bool ready;
    std::int64_t secondsLeft;
    int lastDropMinute;  // after a future time is brought back to now
  };
  // The time left is a day less the time since the drop: 5 hours on, 19 remain. A saved time ahead
  // of the clock is replaced by now, so the wait is one full day at worst, not ten years. INT_MAX
  // minutes is about 129 billion seconds, which needs 64-bit arithmetic.
  const Case cases[] = {
      {"first ever", 0, T, true, 0, 0},
      {"a hand-edited time before 1970 counts as never", -5, T, true, 0, 0},
      {"just taken", Minute(T), T, false, DAY, Minute(T)},
      {"the same day", Minute(T), T + 5 * HOUR, false, 19 * HOUR, Minute(T)},
      {"a second short of a day", Minute(T), T + DAY - 1, false, 1, Minute(T)},
      {"a day later", Minute(T), T + DAY, true, 0, Minute(T)},
      {"a week later: one drop, not seven", Minute(T), T + 7 * DAY, true, 0, Minute(T)},
      {"clock moved back an hour", Minute(T), T - HOUR, false, DAY, Minute(T - HOUR)},
      {"taken ten years ahead, clock back to now", Minute(T + 3650 * DAY), T, false, DAY, Minute(T)},
      {"the largest time a save can hold", INT_MAX, T, false, DAY, Minute(T)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SupplyDrop d = SupplyDropAt(c.saved, c.now);
    EXPECT_EQ(d.ready, c.ready);
    EXPECT_EQ(d.secondsLeft, c.secondsLeft);
    EXPECT_EQ(d.lastDropMinute, c.lastDropMinute);
  }
}

// A player's week with the clock: what each opening of the crate pays, and the balance after.
TEST(SupplyDrop, OpeningPaysOncePerDayWhateverTheClockDoes) {
  struct Step {
    const char* name;
    std::int64_t now;
    int paid;
  };
  // The order matters, since each step meets the time saved by the ones before. After the drop at
  // T + DAY, the clock goes back to T - DAY and that becomes the saved time; T is then a full day
  // later and pays. If the corrected time were not kept, T would still lie before the last drop
  // and the player would stay locked out.
  const Step steps[] = {
      {"first ever", T, SUPPLY_DROP_DIAMONDS},
      {"again at once", T + 1, 0},
      {"the same day", T + 20 * HOUR, 0},
      {"a day later", T + DAY, SUPPLY_DROP_DIAMONDS},
      {"clock back two days", T - DAY, 0},
      {"still back, an hour on", T - DAY + HOUR, 0},
      {"still back, a day on: not locked out", T, SUPPLY_DROP_DIAMONDS},
      {"clock far ahead", T + 400 * DAY, SUPPLY_DROP_DIAMONDS},
      {"back to the true time", T + 2 * DAY, 0},
      {"a day after that", T + 3 * DAY, SUPPLY_DROP_DIAMONDS},
  };
  eng::Preferences prefs;
  // Starting from 3 instead of nothing shows that a drop is added to the balance and doesn't
  // replace it.
  prefs.SetFloat(CC::DIAMOND, 3);
  float balance = 3;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(OpenSupplyDrop(prefs, s.now), s.paid);
    balance += static_cast<float>(s.paid);
    EXPECT_EQ(prefs.GetFloat(CC::DIAMOND, -1), balance);
    EXPECT_FALSE(ReadSupplyDrop(prefs, s.now).ready) << "taken, or not yet due";
  }
}

// ---- first wins and first medals

TEST(VictoryReward, FirstWinsAndFirstMedalsPayOnceEach) {
  // The medals held before and after a victory, and the reward their difference must give.
  struct Case {
    const char* name;
    int mission;
    Medals before, after;
    int diamonds;
    bool firstWin;
    int newMedals;
  };
  const Medals none{}, boss{true, false, false}, all{true, true, true};
  const int WIN = FIRST_WIN_DIAMONDS, MEDAL = FIRST_MEDAL_DIAMONDS;
  // A win counts as the first when the boss medal is new, and each medal gained adds its own
  // payment. With the boss medal already held, gaining the other two pays 2 * MEDAL and no
  // first-win bonus. Mission 0 pays nothing, whatever changes.
  const Case cases[] = {
      {"a first win brings the boss medal", 1, none, boss, WIN + MEDAL, true, 1},
      {"a first win with every medal", 4, none, all, WIN + 3 * MEDAL, true, 3},
      {"won again, nothing new", 4, all, all, 0, false, 0},
      {"won again, the rescue medal at last", 2, boss, {true, true, false}, MEDAL, false, 1},
      {"won again, the other two at last", 6, boss, all, 2 * MEDAL, false, 2},
      {"the training mission pays nothing", 0, none, all, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VictoryReward r = RewardFor(c.mission, c.before, c.after);
    EXPECT_EQ(r.diamonds, c.diamonds);
    EXPECT_EQ(r.firstWin, c.firstWin);
    EXPECT_EQ(r.newMedals, c.newMedals);
  }
}

// The victories of a mission, one after the other, through the controller that writes the medals.
TEST(VictoryReward, AVictoryPaysTheMedalsItEarnsForTheFirstTime) {
  struct Flight {
    const char* name;
    int mission, rescued;
    bool allKilled;
    int paid;
  };
  const int WIN = FIRST_WIN_DIAMONDS, MEDAL = FIRST_MEDAL_DIAMONDS;
  // All flights share one store, so medals written by one are already held in the next. Mission 2
  // gets its boss medal first, the rescue medal once five are rescued, and the last when every
  // enemy is killed: three payments over five flights. Mission 3 starts with none of them.
  const Flight flights[] = {
      {"first win of mission 2, four rescued", 2, 4, false, WIN + MEDAL},
      {"mission 2 again, the same", 2, 4, false, 0},
      {"mission 2 with all five rescued", 2, 5, false, MEDAL},
      {"mission 2 with every medal", 2, 5, true, MEDAL},
      {"mission 2 with every medal again", 2, 5, true, 0},
      {"first win of mission 3, every medal at once", 3, 5, true, WIN + 3 * MEDAL},
      {"the training mission", 0, 5, true, 0},
  };
  gamefix::GameScene g;
  g.prefs.SetFloat(CC::DIAMOND, 7);
  float balance = 7;
  for (const Flight& f : flights) {
    SCOPED_TRACE(f.name);
    g.gc->mapLevel = f.mission;
    g.gc->Reset();
    EXPECT_EQ(g.gc->reward.diamonds, 0) << "a new flight starts with nothing earned";
    g.gc->enemyAmount = 10;
    // Nine of ten killed is one short of the medal for killing all, as four rescued is one short
    // of the rescue medal.
    g.gc->enemiesKilled = f.allKilled ? 10 : 9;
    g.gc->parachutistAmount = f.rescued;
    g.gc->Victory();
    // Checked before any tick runs: the reward is worked out and paid inside Victory() itself.
    EXPECT_EQ(g.gc->reward.diamonds, f.paid);
    balance += static_cast<float>(f.paid);
    EXPECT_EQ(g.prefs.GetFloat(CC::DIAMOND, -1), balance) << "paid as the medals are written";
    g.scene.RunTicks(200);  // the closing sequence and the hand-off
    EXPECT_EQ(g.prefs.GetFloat(CC::DIAMOND, -1), balance) << "and not again at the hand-off";
  }
}

// ---- purchases

TEST(Purchase, NothingIsSoldForFreeOrBelowItsPrice) {
  // Every ordered comparison with NaN is false, so a plain "balance < price" or "price <= 0" would
  // let it through; the cases below pin both sides.
  constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float INF = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    int level, limit;
    float price, balance;
    Verdict verdict;
    float missing;
  };
  // The missing amount is the price less the balance, with a negative or NaN balance counted as 0:
  // 3000 against 2999 lacks 1, but 1000 against -500 lacks 1000, not 1500. AtLimit also stands for
  // a price that can't be charged, and then nothing is reported missing. With an infinite price
  // and balance, comparing the two alone would allow the purchase.
  const Case cases[] = {
      {"exactly enough", 3, 10, 3000, 3000, Verdict::Buy, 0},
      {"a coin short", 3, 10, 3000, 2999, Verdict::NotEnough, 1},
      {"nothing saved", 1, 10, 1000, 0, Verdict::NotEnough, 1000},
      {"a negative balance lacks the whole price", 1, 10, 1000, -500, Verdict::NotEnough, 1000},
      {"a balance that is not a number", 1, 10, 1000, NaN, Verdict::NotEnough, 1000},
      {"at the limit, however rich", 10, 10, 10000, 1e9f, Verdict::AtLimit, 0},
      {"past the limit", 12, 10, 12000, 1e9f, Verdict::AtLimit, 0},
      {"a free step is not for sale", 1, 10, 0, 100, Verdict::AtLimit, 0},
      {"nor one that would pay the player", 1, 10, -1000, 100, Verdict::AtLimit, 0},
      {"nor one of no price at all", 1, 10, NaN, 100, Verdict::AtLimit, 0},
      {"nor one of an endless price", 1, 10, INF, INF, Verdict::AtLimit, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PurchaseCheck check = CheckPurchase(c.level, c.limit, c.price, c.balance);
    EXPECT_EQ(check.verdict, c.verdict);
    EXPECT_EQ(check.missing, c.missing);
  }
}

TEST(Purchase, EveryLevelASaveCanHoldHasAPositivePrice) {
  struct Case {
    Upgrade upgrade;
    int level;
    float price;
  };
  // Armor and Gun cost 1000 times the level, with levels below 1 priced as level 1. Drones cost 10
  // times the level, except that level 0 and below cost 1. INT_MAX times 1000 doesn't fit an int,
  // so the product has to be formed in a wider type or in floating point.
  const Case cases[] = {
      {Upgrade::Armor, 1, 1000},       {Upgrade::Armor, 9, 9000},     {Upgrade::Gun, 7, 7000},
      {Upgrade::Drones, 0, 1},         {Upgrade::Drones, 1, 10},      {Upgrade::Drones, 9, 90},
      {Upgrade::Armor, 0, 1000},       {Upgrade::Gun, -3, 1000},      {Upgrade::Drones, -1, 1},
      {Upgrade::Armor, INT_MIN, 1000}, {Upgrade::Drones, INT_MIN, 1}, {Upgrade::Armor, INT_MAX, 2.147483648e12f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.upgrade)) + " at level " + std::to_string(c.level));
    const float price = PriceOf(c.upgrade, c.level);
    EXPECT_EQ(price, c.price);
    EXPECT_GT(price, 0);
    // Needed beside the check above, because infinity is also greater than 0.
    EXPECT_TRUE(std::isfinite(price));
  }
}

}  // namespace
