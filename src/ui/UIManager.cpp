#include "ui/UIManager.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "engine/FloatChars.h"
#include "game/GameConstants.h"
#include "game/GameController.h"
#include "game/Prefs.h"

using namespace eng;

void UIManager::SetPlayerHP(int HP, int originalHP) {
  if (!hpBar) return;
  // Overfilled armour shows as a longer bar, so the fill is deliberately not capped at 1.
  // A zero full value would give an infinite bar; it shows empty instead.
  const float fill = (HP > 0 && originalHP != 0) ? static_cast<float>(HP) / static_cast<float>(originalHP) : 0.0f;
  hpBar->transform.localScale = Vector3{fill, 1, 1};
}

void UIManager::AddParachutist(int amount) {
  if (rescueText) rescueText->text = IntText(amount) + "/5";
}

void UIManager::GameOver() {
  // Coins of the run are banked whether the mission was won or lost, and once per mission:
  // an end reached twice (a death, then a victory) must not pay twice or fade twice.
  GameController* gc = GameController::Of(scene());
  if (gc && gc->coinsBanked) return;
  if (gc) gc->coinsBanked = true;
  Preferences& prefs = PrefsOf(*this);
  const float runCoins = gc ? gc->coins : 0.0f;
  prefs.SetFloat(GameConstants::COIN, prefs.GetFloat(GameConstants::COIN, 0) + runCoins);
  RequestSwitch(ToOver);
}

void UIManager::RequestSwitch(bool& flag) {
  if (fadeScreen) fadeScreen->SetActive(true);
  flag = true;
}

std::string IntText(int value) {
  return std::to_string(value);
}

std::string FloatText(float value) {
  char buf[64];
  std::to_chars_result r{};
  if (value == 0) return "0";  // also for -0: a purse never shows a signed zero
  if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15f) {
    // Whole amounts read as plain digits ("2500", never "2.5e+03").
    r = eng::ShortestFloatChars(buf, buf + sizeof buf, value, true);
  } else {
    // Shortest text that reads back as the same 32-bit value ("0.5", "12.25").
    r = eng::ShortestFloatChars(buf, buf + sizeof buf, value);
  }
  if (r.ec != std::errc()) return std::to_string(value);
  return std::string(buf, r.ptr);
}
