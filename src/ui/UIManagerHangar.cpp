// The hangar: armour and gun bought with coins, drones with diamonds; the free supply drop; and
// currency codes.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "game/Economy.h"
#include "game/GameConstants.h"
#include "game/Prefs.h"
#include "player/PlayerController.h"
#include "ui/SoundManager.h"
#include "ui/UIManager.h"

using namespace eng;

namespace {

void Show(GameObject* o, bool value) {
  if (o) o->SetActive(value);
}
void Write(Text* label, const std::string& s) {
  if (label) label->text = s;
}

// One step of a trail. A save edited by hand can hold a level the scene has no image for:
// that step simply isn't drawn.
void MarkStep(const std::vector<Image*>& trail, long long index, const Sprite* spr) {
  if (index < 0 || static_cast<unsigned long long>(index) >= trail.size()) return;
  if (Image* img = trail[static_cast<std::size_t>(index)]) {
    img->sprite = spr;
    img->SetNativeSize();
  }
}

// The first `bought` images show bought steps, the rest empty ones.
void DrawTrail(const std::vector<Image*>& trail, long long bought, const Sprite* upgraded, const Sprite* empty) {
  for (std::size_t k = trail.size(); k-- > 0;)
    MarkStep(trail, static_cast<long long>(k), static_cast<long long>(k) < bought ? upgraded : empty);
}

using economy::Upgrade;

int CoinLevel(const Preferences& prefs, const char* key) {
  return economy::LevelOf(Upgrade::Armor, prefs.GetInt(key, 1));
}
int DroneLevel(const Preferences& prefs) {
  return economy::LevelOf(Upgrade::Drones, prefs.GetInt(GameConstants::DRONES_LEVEL, 0));
}

// A code credits at most this much: an absurd amount of digits must not make a balance infinite.
constexpr float MAX_PURCHASE = 1e6f;

float CoinPrice(int level) {
  return economy::PriceOf(Upgrade::Armor, level);
}
float DiamondPrice(int level) {
  return economy::PriceOf(Upgrade::Drones, level);
}

constexpr int COIN_STEP = static_cast<int>(economy::COIN_STEP_PRICE);
constexpr int DRONE_STEP = static_cast<int>(economy::DRONE_STEP_PRICE);

// Price labels after a purchase are whole numbers; 64-bit maths keeps an odd saved level from
// overflowing before the label wraps it.
std::string Price(int level, int unit) {
  return IntText(static_cast<int>(static_cast<long long>(level) * unit));
}

}  // namespace

// ---- the opening display

void UIManager::CheckUpgradedArmorLvl() {
  const int l = CoinLevel(PrefsOf(*this), GameConstants::ARMOR_LEVEL);
  Write(armorPriceTxt, FloatText(CoinPrice(l)));  // shown even at the limit
  DrawTrail(armorTrail, static_cast<long long>(l) - 1, upgradedSpr, emptySpr);
  Show(hangarAirframe1, l >= 3 && l <= 5);
  Show(hangarAirframe2, l >= 6 && l <= 9);
  Show(hangarAirframe3, l >= 10);
}

void UIManager::CheckUpgradedGunLvl() {
  const int l = CoinLevel(PrefsOf(*this), GameConstants::PLAYER_GUN_LEVEL);
  Write(mainGunPriceTxt, FloatText(CoinPrice(l)));
  DrawTrail(mainGunTrail, static_cast<long long>(l) - 1, upgradedSpr, emptySpr);
  Show(normalSideGun, l >= 2 && l <= 6);
  Show(upgradedSideGun, l >= 7);
  Show(mainGun, l >= 8);
}

void UIManager::CheckUpgradedDronesLvl() {
  const int l = DroneLevel(PrefsOf(*this));
  Write(dronesPriceTxt, FloatText(DiamondPrice(l)));
  DrawTrail(dronesTrail, l, upgradedSpr, emptySpr);
  Show(drones1, l >= 1);
  Show(drones2, l == 10);
}

// ---- buying

void UIManager::UpgradeBtn_Onclick(const std::string& type) {
  // Every press is answered: a purchase with the upgrade sound, a refusal with the refusal
  // sound and the scene's own sign of what is missing.
  const Preferences& prefs = PrefsOf(*this);
  const char* levelKey = type == "ARMOR"    ? GameConstants::ARMOR_LEVEL
                         : type == "GUN"    ? GameConstants::PLAYER_GUN_LEVEL
                         : type == "DRONES" ? GameConstants::DRONES_LEVEL
                                            : nullptr;
  if (!levelKey) return;
  const int defaultLevel = type == "DRONES" ? 0 : 1;
  const int before = prefs.GetInt(levelKey, defaultLevel);
  const float balanceBefore = prefs.GetFloat(type == "DRONES" ? GameConstants::DIAMOND : GameConstants::COIN, 0);
  if (type == "ARMOR")
    UpgradeArmor();
  else if (type == "GUN")
    UpgradeGun();
  else
    UpgradeDrones();
  SoundManager* sm = SoundManager::Of(scene());
  if (prefs.GetInt(levelKey, defaultLevel) != before) {
    if (sm) sm->hangarUpdate.Play();
    return;
  }
  PlayerController* player = PlayerController::Of(scene());
  const int limit = !player           ? before
                    : type == "ARMOR" ? player->maxUpgradedArmorLvl
                    : type == "GUN"   ? player->maxUpgradedGunLvl
                                      : player->maxUpgradedDronesLvl;
  const Upgrade upgrade = type == "ARMOR" ? Upgrade::Armor : type == "GUN" ? Upgrade::Gun : Upgrade::Drones;
  const int level = economy::LevelOf(upgrade, before);
  const float missing = economy::CheckPurchase(level, limit, economy::PriceOf(upgrade, level), balanceBefore).missing;
  if (sm) sm->needToUnlock.Play();
  if (onUpgradeRefused) onUpgradeRefused(type, missing);
}

void UIManager::UpgradeArmor() {
  PlayerController* player = PlayerController::Of(scene());
  if (!player) return;  // no helicopter, no limit to check against: sell nothing
  Preferences& prefs = PrefsOf(*this);
  int l = CoinLevel(prefs, GameConstants::ARMOR_LEVEL);
  const float c = prefs.GetFloat(GameConstants::COIN, 0);
  const float p = CoinPrice(l);
  const economy::Verdict verdict = economy::CheckPurchase(l, player->maxUpgradedArmorLvl, p, c).verdict;
  if (verdict == economy::Verdict::AtLimit) return;
  if (verdict == economy::Verdict::Buy) {
    prefs.SetFloat(GameConstants::COIN, c - p);
    Write(totalCoinInHangar, FloatText(c - p));
    prefs.SetInt(GameConstants::ARMOR_LEVEL, l + 1);
    MarkStep(armorTrail, static_cast<long long>(l) - 1, upgradedSpr);
    Write(armorPriceTxt, Price(l + 1, COIN_STEP));
    ++l;
  }
  // The airframe preview here runs one level behind the opening display's bounds, and also
  // after a refusal; the next opening of the hangar draws all three afresh.
  if (l >= 4 && l <= 6) {
    Show(hangarAirframe1, true);
    Show(hangarAirframe2, false);
  } else if (l >= 7 && l <= 10) {
    Show(hangarAirframe1, false);
    Show(hangarAirframe2, true);
  } else if (l >= 11) {
    Show(hangarAirframe2, false);
    Show(hangarAirframe3, true);
  } else {
    Show(hangarAirframe2, false);
  }
}

void UIManager::UpgradeGun() {
  PlayerController* player = PlayerController::Of(scene());
  if (!player) return;
  Preferences& prefs = PrefsOf(*this);
  const int l = CoinLevel(prefs, GameConstants::PLAYER_GUN_LEVEL);
  const float c = prefs.GetFloat(GameConstants::COIN, 0);
  const float p = CoinPrice(l);
  if (economy::CheckPurchase(l, player->maxUpgradedGunLvl, p, c).verdict != economy::Verdict::Buy) return;
  prefs.SetFloat(GameConstants::COIN, c - p);
  Write(totalCoinInHangar, FloatText(c - p));
  MarkStep(mainGunTrail, static_cast<long long>(l) - 1, upgradedSpr);
  prefs.SetInt(GameConstants::PLAYER_GUN_LEVEL, l + 1);
  Write(mainGunPriceTxt, Price(l + 1, COIN_STEP));
  // By the level before the step: 2 brings the side gun, 7 its upgrade in its place, 8 the
  // main gun.
  if (l == 6) {
    Show(upgradedSideGun, true);
    Show(normalSideGun, false);
  } else if (l == 1) {
    Show(normalSideGun, true);
  } else if (l == 7) {
    Show(mainGun, true);
  }
}

void UIManager::UpgradeDrones() {
  PlayerController* player = PlayerController::Of(scene());
  if (!player) return;
  Preferences& prefs = PrefsOf(*this);
  const int l = DroneLevel(prefs);
  const float d = prefs.GetFloat(GameConstants::DIAMOND, 0);
  const float p = DiamondPrice(l);
  if (economy::CheckPurchase(l, player->maxUpgradedDronesLvl, p, d).verdict != economy::Verdict::Buy) return;
  prefs.SetFloat(GameConstants::DIAMOND, d - p);
  Write(totalDiamondInHangar, FloatText(d - p));
  prefs.SetInt(GameConstants::DRONES_LEVEL, l + 1);
  MarkStep(dronesTrail, l, upgradedSpr);
  Write(dronesPriceTxt, Price(l + 1, DRONE_STEP));
  Show(drones1, true);
  Show(drones2, l + 1 == 10);
}

// ---- the free supply drop

std::int64_t UIManager::LocalTime() const {
  return localClock ? localClock() : economy::DeviceClock();
}

void UIManager::OpenSupplyDrop() {
  Preferences& prefs = PrefsOf(*this);
  const int got = economy::OpenSupplyDrop(prefs, LocalTime());
  SoundManager* sm = SoundManager::Of(scene());
  if (got > 0) {
    const std::string shown = FloatText(prefs.GetFloat(GameConstants::DIAMOND, 0));
    Write(totalDiamondInOver, shown);
    Write(totalDiamondInHangar, shown);
    Write(totalDiamondInMap, shown);
    if (sm) sm->hangarUpdate.Play();
  } else if (sm) {
    sm->needToUnlock.Play();
  }
  CheckSupplyDrop();
}

void UIManager::CheckSupplyDrop() {
  const economy::SupplyDrop drop = economy::ReadSupplyDrop(PrefsOf(*this), LocalTime());
  Show(supplyDropOpen, drop.ready);
  if (!supplyDropCountdown) return;
  Show(supplyDropCountdown->gameObject, !drop.ready);
  if (drop.secondsLeft == shownDropSeconds) return;
  shownDropSeconds = drop.secondsLeft;
  if (drop.ready) {
    supplyDropCountdown->text.clear();
    return;
  }
  const long long s = drop.secondsLeft;
  char text[48];
  std::snprintf(text, sizeof text, "NEXT DROP IN %lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  supplyDropCountdown->text = text;
}

// A currency code from a shop button: the first run of letters names the currency ("C" coins,
// "D" diamonds), the first run of digits the amount.
void UIManager::Purchase(const std::string& content) {
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  // The first run of characters that are (or are not) digits, or "" when there is none.
  auto firstRun = [&](bool digits) {
    size_t b = 0;
    while (b < content.size() && isDigit(content[b]) != digits) ++b;
    size_t e = b;
    while (e < content.size() && isDigit(content[e]) == digits) ++e;
    return content.substr(b, e - b);
  };
  const std::string amountText = firstRun(true);
  if (amountText.empty()) return;  // no amount, nothing to credit
  const std::string currency = firstRun(false);
  const float amount = std::strtof(amountText.c_str(), nullptr);
  if (!(amount <= MAX_PURCHASE)) return;  // not a code of ours
  Preferences& prefs = PrefsOf(*this);
  if (currency == "C") {
    prefs.SetFloat(GameConstants::COIN, prefs.GetFloat(GameConstants::COIN, 0) + amount);
  } else if (currency == "D") {
    const float total = prefs.GetFloat(GameConstants::DIAMOND, 0) + amount;
    prefs.SetFloat(GameConstants::DIAMOND, total);
    const std::string shown = FloatText(total);
    Write(totalDiamondInOver, shown);
    Write(totalDiamondInHangar, shown);
    Write(totalDiamondInMap, shown);
  }
}
