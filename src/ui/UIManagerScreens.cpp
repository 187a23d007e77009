// The screen flow: start of the menus, the switches the fade performs, and every button of
// the home, tutorial, map, hangar and pause screens.
#include <cstddef>

#include "game/GameConstants.h"
#include "game/GameController.h"
#include "game/Prefs.h"
#include "player/PlayerController.h"
#include "ui/SoundManager.h"
#include "ui/UIManager.h"

using namespace eng;

namespace {

void Show(GameObject* o, bool value) {
  if (o) o->SetActive(value);
}

void Click(const Scene& scene) {
  if (auto* sm = SoundManager::Of(scene)) sm->click.Play();
}

// A tutorial page by number; a page number the scene (or anything else) gets wrong just has
// no page.
GameObject* Page(const std::vector<GameObject*>& pages, int n) {
  if (n < 0 || static_cast<std::size_t>(n) >= pages.size()) return nullptr;
  return pages[static_cast<std::size_t>(n)];
}

}  // namespace

void UIManager::Start() {
  // Mission 1 is open on every start, so even a wiped or hand-edited save has a way in.
  PrefsOf(*this).SetInt(LevelKey(GameConstants::UNLOCKED_LEVEL, 1), 1);
  CheckMusicAndSound();
  CheckScreenShake();
}

// ---- the switches, performed by the fade

// Every raised flag is served, always in the same order, so a handler that raised two (home,
// then map) still ends on the screen that came last.
void UIManager::SwitchScreens() {
  SoundManager* sm = SoundManager::Of(scene());
  // Each flag goes down before its switch, so a switch that asks for another fade raises a
  // fresh flag for the next pass instead of being swallowed by this one.
  if (ToHome) {
    if (sm) {
      sm->mapTheme.Stop();
      sm->menuTheme.Play();
    }
    ToHome = false;
    SwitchToHome();
  }
  if (ToOptions) {
    ToOptions = false;
    SwitchToOptions();
  }
  if (ToTutorials) {
    ToTutorials = false;
    SwitchToTutorials();
  }
  if (ToGame) {
    if (sm) {
      sm->mapTheme.Stop();
      sm->menuTheme.Stop();
    }
    ToGame = false;
    SwitchToGame();
  }
  if (ToMap) {
    // The map is never paused: leaving a paused mission lands here too.
    scene().time.timeScale = 1;
    const bool fromMenuTheme = (homeScreen && homeScreen->activeSelf()) || (overScreen && overScreen->activeSelf());
    if (fromMenuTheme && sm) sm->menuTheme.Stop();
    ToMap = false;
    SwitchToMap();
  }
  if (ToHangar) {
    ToHangar = false;
    SwitchToHangar();
  }
  if (ToOver) {
    if (sm) sm->menuTheme.Play();
    ToOver = false;
    SwitchToGameOver();
  }
}

void UIManager::SwitchToHome() {
  Show(mapScreen, false);
  Show(optionsScreen, false);
  Show(tutorialsScreen, false);  // the tutorial opened from the home screen returns here
  Show(homeScreen, true);
}

void UIManager::SwitchToOptions() {
  Show(homeScreen, false);
  Show(optionsScreen, true);
}

void UIManager::SwitchToTutorials() {
  Show(homeScreen, false);
  Show(mapScreen, false);
  Show(Page(tutorials, 0), true);
  Show(tutorialsScreen, true);
}

void UIManager::SwitchToGame() {
  Preferences& prefs = PrefsOf(*this);
  GameController* gc = GameController::Of(scene());
  if (prefs.GetInt(GameConstants::FIRST_TIME_PLAY, 1) == 1) {
    // The very first flight is the training mission, straight from the tutorial pages. The
    // helicopter already dressed itself when it first ran, and the training has no rotor loop.
    prefs.SetInt(GameConstants::FIRST_TIME_PLAY, 0);
    Show(tutorialsScreen, false);
    Show(inGame, true);
    if (coinText) coinText->text = "0";  // a training flown again must not show the last run
    if (scoreText) scoreText->text = "0";
    if (gc) gc->SelectMission(TRAINING_MISSION);
  } else {
    Show(hangar, false);
    Show(inGame, true);
    if (coinText) coinText->text = "0";
    if (scoreText) scoreText->text = "0";
    if (auto* player = PlayerController::Of(scene())) player->SetUp();
    if (auto* sm = SoundManager::Of(scene())) sm->chopGoingLoop.Play();
  }
  if (gc) gc->DressScenery();
}

void UIManager::SwitchToMap() {
  if (auto* sm = SoundManager::Of(scene())) {
    // The map has its own theme: whichever screen led here (the tutorial pages too), the menu
    // theme does not play on under it.
    if (sm->menuTheme.isPlaying()) sm->menuTheme.Stop();
    if (!sm->mapTheme.isPlaying()) sm->mapTheme.Play();  // coming back from the hangar keeps it going
  }
  Show(homeScreen, false);
  Show(tutorialsScreen, false);
  Show(overScreen, false);
  Show(hangar, false);
  Show(mapScreen, true);
  CheckMap();
  // Preselect the mission chosen last. A save edited by hand may name a mission without a
  // marker: then no marker animates, but the number is still the one the player will fly.
  // One that is not open (older versions remembered missions started from the command line)
  // gives way to mission 1, so FLY! never starts a locked mission.
  Preferences& prefs = PrefsOf(*this);
  int last = prefs.GetInt(GameConstants::LAST_LEVEL, 1);
  if (last >= 1 && last <= LAST_MISSION && prefs.GetInt(LevelKey(GameConstants::UNLOCKED_LEVEL, last), 0) != 1)
    last = 1;
  if (last >= 1 && static_cast<std::size_t>(last) <= levelAnim.size())
    if (Animation* marker = levelAnim[static_cast<std::size_t>(last - 1)]) marker->Play();
  if (auto* gc = GameController::Of(scene())) gc->SelectMission(last);
}

void UIManager::SwitchToHangar() {
  Show(mapScreen, false);
  Show(hangar, true);
  Preferences& prefs = PrefsOf(*this);
  if (totalCoinInHangar) totalCoinInHangar->text = FloatText(prefs.GetFloat(GameConstants::COIN, 0));
  if (totalDiamondInHangar) totalDiamondInHangar->text = FloatText(prefs.GetFloat(GameConstants::DIAMOND, 0));
  CheckUpgradedArmorLvl();
  CheckUpgradedGunLvl();
  CheckUpgradedDronesLvl();
}

// ---- buttons

void UIManager::BackToMap() {
  RequestSwitch(ToMap);
  Click(scene());
}

void UIManager::TapToStart() {
  if (PrefsOf(*this).GetInt(GameConstants::FIRST_TIME_PLAY, 1) == 1)
    RequestSwitch(ToTutorials);
  else
    RequestSwitch(ToMap);
}

void UIManager::TapTutorial(int page) {
  if (auto* sm = SoundManager::Of(scene())) sm->nextStep.Play();
  Show(Page(tutorials, page), false);
  if (static_cast<long long>(page) < static_cast<long long>(tutorials.size()) - 1) {
    Show(Page(tutorials, page + 1), true);
  } else {
    // Past the last page the tutorial counts as seen, however it was opened. On the first run
    // the player goes on to the map; otherwise it was opened from the home screen and goes back.
    Preferences& prefs = PrefsOf(*this);
    const bool firstRun = prefs.GetInt(GameConstants::FIRST_TIME_PLAY, 1) == 1;
    prefs.SetInt(GameConstants::FIRST_TIME_PLAY, 0);
    RequestSwitch(firstRun ? ToMap : ToHome);
  }
}

void UIManager::OKBtn_Onclick() {
  RequestSwitch(ToMap);
  // Only until the fade: the map then preselects the mission chosen last.
  if (auto* gc = GameController::Of(scene())) gc->SelectMission(1);
}

void UIManager::OKBtn_OnclickPrivacy() {
  Show(privacyPolicyScreen, false);
}

void UIManager::HomeBtn_Onclick() {
  RequestSwitch(ToHome);
  Click(scene());
}

void UIManager::TutorialBtn_Onclick() {
  RequestSwitch(ToTutorials);
  Click(scene());
}

void UIManager::OKBtn2_Onclick() {
  Show(unlockNotify, false);
  Click(scene());
}

void UIManager::Play() {
  RequestSwitch(ToHangar);
  Click(scene());
}

void UIManager::Done() {
  RequestSwitch(ToGame);
  Click(scene());
}

void UIManager::OptionBtn_Onclick() {
  RequestSwitch(ToOptions);
  Click(scene());
}

void UIManager::BackBtn2_Onclick() {
  RequestSwitch(ToHome);
  Click(scene());
}

void UIManager::OpenPopup_Onclick(GameObject* popup) {
  Show(popup, true);
  Click(scene());
}

void UIManager::ExitPopup_Onclick(GameObject* popup) {
  Show(popup, false);
  Click(scene());
}

// The pause holds game time only; the music goes on under the pause menu.
void UIManager::CheckScreenShake() {
  if (shakeCheckBox)
    shakeCheckBox->sprite = PrefsOf(*this).GetInt(GameConstants::SCREEN_SHAKE, 1) == 1 ? checkSpr : uncheckSpr;
}

void UIManager::ShakeBtn_Onclick() {
  if (!shakeCheckBox) return;
  const bool on = shakeCheckBox->sprite != checkSpr;
  shakeCheckBox->sprite = on ? checkSpr : uncheckSpr;
  PrefsOf(*this).SetInt(GameConstants::SCREEN_SHAKE, on ? 1 : 0);
  Click(scene());
}

void UIManager::Pause(GameObject* pauseMenu) {
  Show(pauseMenu, true);
  scene().time.timeScale = 0;
}

void UIManager::Resume(GameObject* pauseMenu) {
  Show(pauseMenu, false);
  scene().time.timeScale = 1;
}

// Leaving from the pause menu abandons the run: nothing is credited and no results screen.
void UIManager::ExitMission(GameObject* pauseMenu) {
  if (auto* sm = SoundManager::Of(scene())) {
    sm->chopGoingLoop.Stop();
    sm->gameplayTheme.Stop();
  }
  if (auto* player = PlayerController::Of(scene())) {
    player->StopRoutine("Shoot");
    if (player->rigid2D) player->rigid2D->constraints = RigidbodyConstraints2D::FreezePosition;
  }
  if (auto* gc = GameController::Of(scene())) gc->EndMission(MissionResult::Left);
  Show(pauseMenu, false);
  Show(inGame, false);
  scene().time.timeScale = 1;
  BackToMap();
}

void UIManager::QuitGame() {
  Show(homeScreen, false);
  Show(ExitPanel, true);
}

// The store page is a fixed setting: nothing the player or a save holds goes into the address.
void UIManager::RateUs() {
  Click(scene());
  // Say so when nothing opened the page (no browser, or a desktop without one set up), rather
  // than leave the tap unanswered.
  if (!scene().OpenURL(rateUsUrl) && rateUsFailed) {
    rateUsFailed->SetActive(false);
    rateUsFailed->SetActive(true);  // from the start again, if it was still showing
  }
}

void UIManager::ExitYes() {
  scene().Quit();
}

void UIManager::ExitNo() {
  Show(homeScreen, true);
  Show(ExitPanel, false);
}
