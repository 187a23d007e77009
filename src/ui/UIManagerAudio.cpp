// The music and sound check boxes of the options screen.
#include "game/GameConstants.h"
#include "game/Prefs.h"
#include "ui/SoundManager.h"
#include "ui/UIManager.h"

using namespace eng;

void UIManager::CheckMusicAndSound() {
  const Preferences& prefs = PrefsOf(*this);
  if (musicCheckBox) musicCheckBox->sprite = prefs.GetInt(GameConstants::MUSIC, 1) == 1 ? checkSpr : uncheckSpr;
  if (soundCheckBox) soundCheckBox->sprite = prefs.GetInt(GameConstants::SOUND, 1) == 1 ? checkSpr : uncheckSpr;
}

// Both toggles go by what the box shows; the start of the menus makes box and setting agree.
void UIManager::MusicBtn_Onclick() {
  if (!musicCheckBox) return;
  Preferences& prefs = PrefsOf(*this);
  SoundManager* sm = SoundManager::Of(scene());
  if (musicCheckBox->sprite == checkSpr) {
    musicCheckBox->sprite = uncheckSpr;
    prefs.SetInt(GameConstants::MUSIC, 0);
    // The toggle itself is the one place the menu theme moves whatever the setting says.
    if (sm) sm->menuTheme.StopUngated();
  } else {
    musicCheckBox->sprite = checkSpr;
    prefs.SetInt(GameConstants::MUSIC, 1);
    if (sm) sm->menuTheme.PlayUngated();
  }
  if (sm) sm->click.Play();
}

void UIManager::SoundBtn_Onclick() {
  if (!soundCheckBox) return;
  Preferences& prefs = PrefsOf(*this);
  if (soundCheckBox->sprite == checkSpr) {
    soundCheckBox->sprite = uncheckSpr;
    prefs.SetInt(GameConstants::SOUND, 0);  // switching effects off is silent
  } else {
    soundCheckBox->sprite = checkSpr;
    prefs.SetInt(GameConstants::SOUND, 1);
    if (auto* sm = SoundManager::Of(scene())) sm->click.Play();  // the first sound of the new setting
  }
}
