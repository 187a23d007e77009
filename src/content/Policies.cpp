/*
 * Turns the texts of run options into rule pilots and hangar levels, and flies and shops through a
 * whole campaign without a player. ParsePilot fills a PilotChoice, and UseRule wraps it in a
 * RulePilot that the autopilot's steer callback asks at each view it builds. Campaign hangs two
 * more callbacks on the autopilot, for the next mission and the next purchase, both working from
 * the saved progress. Reported gathers the flights, AfterTick freezes the figures once armour and
 * gun are full, and Summary prints them, so a flight must be reported before the tick check that
 * should count it.
 */
#include "content/Policies.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "content/Autopilot.h"
#include "content/Game.h"
#include "content/SceneBehaviours.h"
#include "content/Tuning.h"
#include "engine/Preferences.h"
#include "game/GameConstants.h"
#include "game/GameController.h"
#include "player/PlayerController.h"
#include "ui/UIManager.h"

using CC = GameConstants;

namespace {

template <class T>
bool Whole(std::string_view text, T& out) {
  T v{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return false;
  out = v;
  return true;
}

bool Number(std::string_view text, double& out) {
  // strtod wants a terminated string, and takes "nan", "inf" and hex: refused here.
  if (text.empty() || text.size() > 32 || text.find_first_not_of("0123456789.") != std::string_view::npos) return false;
  // The view may lie inside a longer text, as the 2 in "rhythm:2:0.5" does, hence the copy.
  // "1.2.3" and "." get past the character test, but strtod stops short on both and the end test
  // turns them away.
  const std::string s(text);
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

// "name:a:b" split at its colons.
std::vector<std::string_view> Fields(std::string_view text) {
  // Holds at least one field even for an empty text, so callers may read f[0] unchecked. A
  // trailing colon adds an empty field: "hold:" has two, which ParsePilot refuses. The views must
  // not outlive the text.
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    const size_t colon = text.find(':', start);
    out.push_back(text.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
    if (colon == std::string_view::npos) return out;
    start = colon + 1;
  }
}

}  // namespace

bool ParsePilot(const std::string& text, PilotChoice& out) {
  using K = PilotChoice::Kind;
  const std::vector<std::string_view> f = Fields(text);
  PilotChoice c;
  if (f.size() == 1) {
    if (f[0] == "expert")
      c.kind = K::Expert;
    else if (f[0] == "novice")
      c.kind = K::Novice;
    else if (f[0] == "none")
      c.kind = K::None;
    else if (f[0] == "hold")
      c.kind = K::Hold;
    else
      return false;
  } else if (f[0] == "rhythm" && f.size() == 3) {
    c.kind = K::Rhythm;
    if (!Number(f[1], c.period) || !Number(f[2], c.press)) return false;
    if (!(c.press > 0 && c.press < c.period && c.period <= 60)) return false;
  } else if (f[0] == "random" && f.size() == 2) {
    c.kind = K::Random;
    if (!Whole(f[1], c.seed)) return false;
  } else if (f[0] == "height" && f.size() == 2) {
    c.kind = K::Height;
    double v = 0;
    if (!Number(f[1], v) || v > 1) return false;
    c.fraction = static_cast<float>(v);
  } else {
    return false;
  }
  out = c;
  return true;
}

RulePilot::RulePilot(const PilotChoice& choice) : choice_(choice), random_(choice.seed) {}

bool RulePilot::Hold(const FlightView& v) {
  using K = PilotChoice::Kind;
  // After tick 500, a call for 501 goes on with the flight and one for 800 starts afresh. So does
  // a second call for the same tick, so ask once a tick. Reseeding gives each flight the same
  // random taps.
  if (!flying_ || v.tick != last_ + 1) {
    flying_ = true;
    start_ = v.tick;
    random_.Seed(choice_.seed);
    randomHeld_ = false;
  }
  last_ = v.tick;
  const uint64_t ticks = v.tick - start_;
  switch (choice_.kind) {
    case K::None:
      return false;
    case K::Hold:
      return true;
    case K::Rhythm: {
      // With period 2 and press 0.5 at 1/60 s a tick, the touch is held for about the first 30 of
      // each 120 ticks. Time comes from the tick count, not a running sum, so rounding errors
      // don't pile up.
      const double t = static_cast<double>(ticks) * v.dt;
      return std::fmod(t, choice_.period) < choice_.press;
    }
    case K::Random:
      if (ticks % RANDOM_STEP_TICKS == 0) randomHeld_ = (random_.Next() & 1u) != 0;
      return randomHeld_;
    case K::Height: {
      const float target = v.floor + (v.ceiling - v.floor) * choice_.fraction;
      // With floor -3, ceiling 5 and fraction 0.5 the target is 1. At height 0.8 and climbing at
      // 2, 0.8 + 2 * 0.15 = 1.1, so the touch is let go before the target is reached, which keeps
      // the overshoot small.
      return v.y + v.vy * HEIGHT_LOOKAHEAD_SECONDS < target;
    }
    default:
      return false;
  }
}

void UseRule(Game& game, Autopilot& pilot, const PilotChoice& choice) {
  if (!choice.IsRule()) return;
  // The lambda owns its RulePilot, and is mutable because Hold changes it. It refers to game,
  // which must outlive the callback. Without a player the view keeps the defaults of FlightView.
  pilot.steer = [&game, rule = RulePilot(choice)]() mutable {
    FlightView v;
    v.tick = game.scene.time.tick;
    v.dt = game.scene.time.fixedDeltaTime;
    if (PlayerController* p = game.player) {
      v.y = p->gameObject->transform.position().y;
      if (p->rigid2D) v.vy = p->rigid2D->velocity.y;
      if (auto* limits = p->gameObject->GetComponent<HeightLimits>()) {
        v.floor = limits->floor;
        v.ceiling = limits->ceiling;
      }
    }
    return rule.Hold(v);
  };
}

bool ParseUpgradePreset(const std::string& text, UpgradePreset& out) {
  if (text == "fresh")
    out = UpgradePreset::Fresh;
  else if (text == "middle")
    out = UpgradePreset::Middle;
  else if (text == "max")
    out = UpgradePreset::Max;
  else
    return false;
  return true;
}

UpgradeLevels LevelsOf(UpgradePreset preset) {
  switch (preset) {
    case UpgradePreset::Middle:
      return {5, 4, 5};
    case UpgradePreset::Max:
      return {tuning::MAX_ARMOR, tuning::MAX_GUN, tuning::MAX_DRONES};
    default:
      return {1, 1, 0};
  }
}

void ApplyUpgrades(eng::Preferences& prefs, UpgradePreset preset) {
  ApplyUpgrades(prefs, LevelsOf(preset));
}

void ApplyUpgrades(eng::Preferences& prefs, const UpgradeLevels& l) {
  prefs.SetInt(CC::ARMOR_LEVEL, l.armor);
  prefs.SetInt(CC::PLAYER_GUN_LEVEL, l.gun);
  prefs.SetInt(CC::DRONES_LEVEL, l.drones);
}

bool ParseUpgrades(const std::string& text, UpgradeLevels& out) {
  UpgradePreset preset{};
  if (ParseUpgradePreset(text, preset)) {
    out = LevelsOf(preset);
    return true;
  }
  // Exactly three plain decimal numbers: no sign, no spaces, nothing after the last.
  int levels[3] = {0, 0, 0};
  size_t at = 0;
  for (int k = 0; k < 3; ++k) {
    if (k > 0) {
      if (at >= text.size() || text[at] != ':') return false;
      ++at;
    }
    const size_t start = at;
    // Three digits at most keep a level below 1000, so the sum can't overflow. A fourth digit
    // stays unread and fails the colon or end test.
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 3)
      levels[k] = levels[k] * 10 + (text[at++] - '0');
    if (at == start) return false;
  }
  if (at != text.size()) return false;
  const UpgradeLevels l{levels[0], levels[1], levels[2]};
  if (l.armor < 1 || l.armor > tuning::MAX_ARMOR || l.gun < 1 || l.gun > tuning::MAX_GUN || l.drones < 0 ||
      l.drones > tuning::MAX_DRONES)
    return false;
  out = l;
  return true;
}

// ---------------------------------------------------------------- the campaign

int ChooseUpgrade(const std::vector<UpgradeOffer>& offers, float coins, float diamonds) {
  // Goes by open, not by price: a gun step that is still too dear keeps coins from going to
  // drones.
  bool armourAndGunDone = true;
  for (const UpgradeOffer& o : offers)
    if (o.armourOrGun && o.open) armourAndGunDone = false;
  auto affordable = [&](const UpgradeOffer& o) {
    return o.open && std::isfinite(o.price) && o.price >= 0 && o.price <= (o.coins ? coins : diamonds);
  };
  int best = -1;
  for (size_t i = 0; i < offers.size(); ++i) {
    const UpgradeOffer& o = offers[i];
    if (!o.armourOrGun || !affordable(o)) continue;
    // The strict comparison keeps the earlier offer on equal prices, so the caller's order settles
    // ties. With 250 coins, armour at 300 and gun at 200, the gun is chosen.
    if (best < 0 || o.price < offers[static_cast<size_t>(best)].price) best = static_cast<int>(i);
  }
  if (best >= 0) return best;
  // Armour and gun come first: drones never take a coin those still need.
  for (size_t i = 0; i < offers.size(); ++i) {
    const UpgradeOffer& o = offers[i];
    if (o.armourOrGun || !affordable(o)) continue;
    if (!o.coins || armourAndGunDone) return static_cast<int>(i);
  }
  return -1;
}

Campaign::Campaign(Game& game) : game_(game) {}

void Campaign::SetUp(Autopilot& pilot) {
  pilot.chooseMission = [this] { return NextMission(); };
  pilot.chooseUpgrade = [this] { return NextUpgrade(); };
}

void Campaign::Reported(const std::string& line) {
  // With exceptions off, a line that isn't JSON gives a discarded value, which is no object and is
  // skipped. An object counts as one flown mission, whatever fields it lacks.
  const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
  if (!j.is_object()) return;
  UpgradeLevels upgrades{0, 0, 0};
  if (const auto u = j.find("upgrades"); u != j.end() && u->is_object())
    upgrades = {u->value("armor", 0), u->value("gun", 0), u->value("drones", 0)};
  flown_.push_back({j.value("mission", -1), j.value("result", "") == "victory", j.value("gameSeconds", 0.0),
                    j.value("coinsBanked", 0.0f), upgrades});
}

bool Campaign::AfterTick() {
  // Once set, doneAt_ stays, so flights reported later show up in the list of missions but leave
  // the figures up to the maximum alone.
  if (doneAt_ >= 0) return true;
  if (!Done()) return false;
  doneAt_ = game_.scene.time.time;
  doneAfter_ = static_cast<int>(flown_.size());
  for (const Flown& f : flown_) flightSecondsThen_ += f.seconds;
  return true;
}

bool Campaign::Done() const {
  return game_.prefs.GetInt(CC::ARMOR_LEVEL, 1) >= tuning::MAX_ARMOR &&
         game_.prefs.GetInt(CC::PLAYER_GUN_LEVEL, 1) >= tuning::MAX_GUN;
}

int Campaign::NextMission() const {
  const eng::Preferences& prefs = game_.prefs;
  for (int n = 1; n <= 6; ++n)
    if (prefs.GetInt(LevelKey(CC::UNLOCKED_LEVEL, n), 0) == 1 && prefs.GetInt(LevelKey(CC::KILL_BOSS_MEDAL, n), 0) == 0)
      return n;
  int best = 1;
  // Below any real rate, so that an unlocked mission with no flights on record, at rate 0, can
  // still be picked. On equal rates the lower number stays.
  double bestRate = -1;
  for (int n = 1; n <= 6; ++n) {
    if (prefs.GetInt(LevelKey(CC::UNLOCKED_LEVEL, n), 0) != 1) continue;
    double coins = 0, seconds = 0;
    // Lost flights count as well: 300 coins in 100 s and 100 coins in another 100 s make 400 / 200
    // = 2 a second.
    for (const Flown& f : flown_)
      if (f.mission == n) {
        coins += f.coins;
        seconds += f.seconds;
      }
    const double rate = seconds > 0 ? coins / seconds : 0;
    if (rate > bestRate) {
      bestRate = rate;
      best = n;
    }
  }
  return best;
}

const char* Campaign::NextUpgrade() {
  UIManager* ui = game_.ui;
  PlayerController* p = game_.player;
  if (!ui || !p) return nullptr;
  const eng::Preferences& prefs = game_.prefs;
  const float coins = prefs.GetFloat(CC::COIN, 0), diamonds = prefs.GetFloat(CC::DIAMOND, 0);
  const int armour = prefs.GetInt(CC::ARMOR_LEVEL, 1), gun = prefs.GetInt(CC::PLAYER_GUN_LEVEL, 1),
            drones = prefs.GetInt(CC::DRONES_LEVEL, 0);
  // Packs the levels into one number to compare, 5, 4 and 5 giving 50405. Gun and drones must stay
  // below 100 or they would run into each other.
  const int levels = armour * 10000 + gun * 100 + drones;
  if (levels == lastLevels_ && coins == lastCoins_ && diamonds == lastDiamonds_) return nullptr;  // refused
  // The prices the hangar shows are the prices it asks.
  auto price = [](const eng::Text* t) { return t ? std::strtof(t->text.c_str(), nullptr) : INFINITY; };
  const std::vector<UpgradeOffer> offers = {
      {"ARMORRow", armour < p->maxUpgradedArmorLvl, price(ui->armorPriceTxt), true, true},
      {"GUNRow", gun < p->maxUpgradedGunLvl, price(ui->mainGunPriceTxt), true, true},
      {"DRONESRow", drones < p->maxUpgradedDronesLvl, price(ui->dronesPriceTxt), false, false},
  };
  const int i = ChooseUpgrade(offers, coins, diamonds);
  if (i < 0) return nullptr;
  // Kept only when a row is returned. If the purchase goes through, a level or a balance differs
  // at the next call, and the test above lets the buying go on.
  lastLevels_ = levels;
  lastCoins_ = coins;
  lastDiamonds_ = diamonds;
  return offers[static_cast<size_t>(i)].row;
}

std::string Campaign::Summary() const {
  nlohmann::ordered_json j;
  j["campaign"] = true;
  j["seed"] = game_.options.seed;
  j["reachedMax"] = doneAt_ >= 0;
  if (doneAt_ >= 0) {
    j["missionsToMax"] = doneAfter_;
    j["flightSecondsToMax"] = flightSecondsThen_;
    j["gameSecondsToMax"] = doneAt_;
  } else {
    j["missionsToMax"] = nullptr;
    j["flightSecondsToMax"] = nullptr;
    j["gameSecondsToMax"] = nullptr;
  }
  j["missionsFlown"] = static_cast<int>(flown_.size());
  j["gameSeconds"] = game_.scene.time.time;
  auto& missions = j["missions"] = nlohmann::ordered_json::array();
  for (const Flown& f : flown_)
    missions.push_back({{"mission", f.mission},
                        {"won", f.won},
                        {"seconds", f.seconds},
                        {"coins", f.coins},
                        {"upgrades", {f.upgrades.armor, f.upgrades.gun, f.upgrades.drones}}});
  return j.dump();
}
