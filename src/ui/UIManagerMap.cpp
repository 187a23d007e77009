// The mission map: which markers show the unlocked picture, and choosing a mission.
#include <cstddef>

#include "game/GameConstants.h"
#include "game/GameController.h"
#include "game/Prefs.h"
#include "ui/SoundManager.h"
#include "ui/UIManager.h"

using namespace eng;

namespace {
bool Unlocked(const Preferences& prefs, int mission) {
  return prefs.GetInt(LevelKey(GameConstants::UNLOCKED_LEVEL, mission), 0) == 1;
}
}  // namespace

void UIManager::CheckMap() {
  const Preferences& prefs = PrefsOf(*this);
  // Markers only ever turn to the unlocked picture: a locked one keeps the picture the scene
  // gave it.
  for (std::size_t k = levelAnim.size(); k-- > 0;) {
    if (!levelAnim[k] || !Unlocked(prefs, static_cast<int>(k) + 1)) continue;
    if (auto* img = levelAnim[k]->gameObject->GetComponent<Image>()) img->sprite = unlockedLevel;
  }
}

void UIManager::ChooseMission_Onclick(int level) {
  Preferences& prefs = PrefsOf(*this);
  SoundManager* sm = SoundManager::Of(scene());
  if (Unlocked(prefs, level)) {
    for (std::size_t k = levelAnim.size(); k-- > 0;) {
      if (!levelAnim[k]) continue;
      if (static_cast<long long>(k) + 1 == level)
        levelAnim[k]->Play();
      else
        levelAnim[k]->Stop();
    }
    // Remembered at once, so the map preselects it next time even if the player never flies.
    prefs.SetInt(GameConstants::LAST_LEVEL, level);
    if (auto* gc = GameController::Of(scene())) gc->SelectMission(level);
    if (sm) sm->levelMapSelect.Play();
  } else {
    // The notice names the mission to win first; its wording lives in the scene.
    if (lvlNeedUnlock) lvlNeedUnlock->text = IntText(static_cast<int>(static_cast<long long>(level) - 1));
    if (unlockNotify) unlockNotify->SetActive(true);
    if (sm) sm->needToUnlock.Play();
  }
}
