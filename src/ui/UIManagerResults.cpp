// The results screen after a mission: totals, figures, best score, the mission's medals and the
// diamonds a victory paid.
#include "game/GameConstants.h"
#include "game/GameController.h"
#include "game/Prefs.h"
#include "player/PlayerController.h"
#include "ui/UIManager.h"

using namespace eng;

namespace {
void Show(GameObject* o, bool value) {
  if (o) o->SetActive(value);
}
void Write(Text* label, const std::string& s) {
  if (label) label->text = s;
}
void ShowMedal(Image* medal, bool earned, const Sprite* earnedSpr, const Sprite* starSpr) {
  if (!medal) return;
  medal->sprite = earned ? earnedSpr : starSpr;
  medal->SetNativeSize();
}
}  // namespace

// "+40 DIAMONDS FOR THE FIRST WIN AND 1 NEW MEDAL", "+10 DIAMONDS FOR 1 NEW MEDAL": the boss
// medal comes with every win, so a first win always brings that one at least. Built by
// appending (GCC 12 warns wrongly about chains of string +), once per results screen.
void UIManager::ShowReward(const economy::VictoryReward& reward) {
  if (!rewardLine) return;
  Show(rewardLine->gameObject, reward.diamonds > 0);
  if (reward.diamonds <= 0) return;
  std::string s = "+";
  s += IntText(reward.diamonds);
  s += reward.diamonds == 1 ? " DIAMOND FOR" : " DIAMONDS FOR";
  if (reward.firstWin) s += " THE FIRST WIN";
  if (reward.newMedals > 0) {
    if (reward.firstWin) s += " AND";
    s += " ";
    s += IntText(reward.newMedals);
    s += reward.newMedals == 1 ? " NEW MEDAL" : " NEW MEDALS";
  }
  rewardLine->text = s;
}

void UIManager::SwitchToGameOver() {
  Show(inGame, false);
  Show(victory, false);
  Show(overScreen, true);
  Preferences& prefs = PrefsOf(*this);
  // The run's coins were credited by the hand-off, so this total already includes them.
  Write(totalCoinInOver, FloatText(prefs.GetFloat(GameConstants::COIN, 0)));
  Write(totalDiamondInOver, FloatText(prefs.GetFloat(GameConstants::DIAMOND, 0)));

  if (GameController* gc = GameController::Of(scene())) {
    if (gc->mapLevel != 0) {
      Write(enemyKillBonus, IntText(gc->enemyScore));
      Write(bossBonus, IntText(gc->bossScore));
      Write(rescueBonus, IntText(gc->rescueScore));
      const int s = static_cast<int>(static_cast<long long>(gc->enemyScore) + gc->bossScore + gc->rescueScore);
      Write(score, IntText(s));
      // One best score for all missions; an equal score is no new best and writes nothing.
      if (prefs.GetInt(GameConstants::BEST_SCORE, 0) < s) prefs.SetInt(GameConstants::BEST_SCORE, s);
      Write(bestScore, IntText(prefs.GetInt(GameConstants::BEST_SCORE, 0)));
      CheckMedal();
      ShowReward(gc->reward);
      Show(notifyLevel_0, false);
      Show(notifyNormalLevel, true);
    } else {
      // The training mission has its own panel only (the headline and the medals belong to
      // the map missions' panel) and leaves the scores alone.
      Show(notifyNormalLevel, false);
      Show(notifyLevel_0, true);
    }
  }

  const bool dead = PlayerController::Of(scene()) && PlayerController::Of(scene())->dead;
  // A won mission reads the same here as on the in-game victory banner.
  Write(missionResult, dead ? "MISSION FAILED!" : "MISSION COMPLETE");
}

void UIManager::CheckMedal() {
  GameController* gc = GameController::Of(scene());
  if (!gc) return;
  const Preferences& prefs = PrefsOf(*this);
  const int m = gc->mapLevel;
  // Medals stay earned: a failed run in a mission won before still shows its old medals.
  ShowMedal(killBossMedal, prefs.GetInt(LevelKey(GameConstants::KILL_BOSS_MEDAL, m), 0) == 1, killBossSpr, starSpr);
  ShowMedal(rescueMedal, prefs.GetInt(LevelKey(GameConstants::RESCUE_MEDAL, m), 0) == 1, rescueSpr, starSpr);
  ShowMedal(killAllMedal, prefs.GetInt(LevelKey(GameConstants::KILL_ALL_ENEMY_MEDAL, m), 0) == 1, killAllSpr, starSpr);
}
