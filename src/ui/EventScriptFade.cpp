#include "scenery/EventScript.h"
#include "ui/SoundManager.h"
#include "ui/UIManager.h"

// The fade overlay's animation calls this once per activation, at the moment the overlay
// covers the whole screen. Every raised flag is served, always in the same order, so a
// handler that raised two (home, then map) still ends on the screen that came last.
void EventScript::FadeScreen() {
  UIManager* ui = UIManager::Of(scene());
  SoundManager* sm = SoundManager::Of(scene());
  if (ui) {
    // Each flag goes down before its switch, so a switch that asks for another fade raises
    // a fresh flag for the next pass instead of being swallowed by this one.
    if (ui->ToHome) {
      if (sm) {
        sm->mapTheme.Stop();
        sm->menuTheme.Play();
      }
      ui->ToHome = false;
      ui->SwitchToHome();
    }
    if (ui->ToOptions) {
      ui->ToOptions = false;
      ui->SwitchToOptions();
    }
    if (ui->ToTutorials) {
      ui->ToTutorials = false;
      ui->SwitchToTutorials();
    }
    if (ui->ToGame) {
      if (sm) {
        sm->mapTheme.Stop();
        sm->menuTheme.Stop();
      }
      ui->ToGame = false;
      ui->SwitchToGame();
    }
    if (ui->ToMap) {
      // The map is never paused: leaving a paused mission lands here too.
      scene().time.timeScale = 1;
      const bool fromMenuTheme =
          (ui->homeScreen && ui->homeScreen->activeSelf()) || (ui->overScreen && ui->overScreen->activeSelf());
      if (fromMenuTheme && sm) sm->menuTheme.Stop();
      ui->ToMap = false;
      ui->SwitchToMap();
    }
    if (ui->ToHangar) {
      ui->ToHangar = false;
      ui->SwitchToHangar();
    }
    if (ui->ToOver) {
      if (sm) sm->menuTheme.Play();
      ui->ToOver = false;
      ui->SwitchToGameOver();
    }
  }
  gameObject->SetActive(false);
}
