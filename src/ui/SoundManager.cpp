#include "ui/SoundManager.h"

#include "game/GameConstants.h"
#include "game/Prefs.h"

using namespace eng;

bool SoundSource::GateOpen() const {
  // The settings live in the scene's store; a source is asked through its bank, or through its
  // own object when it was never put in a bank.
  const Component* via = (owner_ && owner_->gameObject) ? owner_ : nullptr;
  if (!via && ptr() && ptr()->gameObject) via = ptr();
  const char* key = isMusic ? GameConstants::MUSIC : GameConstants::SOUND;
  if (!via) return true;  // no store to ask: the defaults, both on
  return PrefsOf(*via).GetInt(key, 1) == 1;
}

void SoundSource::Play() {
  if (GateOpen()) PlayUngated();
}

void SoundSource::Stop() {
  if (GateOpen()) StopUngated();
}

bool SoundSource::isPlaying() const {
  return ptr() && ptr()->gameObject && ptr()->isPlaying();
}

void SoundSource::PlayUngated() {
  if (AudioSource* s = ptr(); s && s->gameObject) s->Play();
}

void SoundSource::StopUngated() {
  if (AudioSource* s = ptr(); s && s->gameObject) s->Stop();
}

SoundManager::SoundManager() {
  SoundSource* all[] = {&menuTheme,
                        &mapTheme,
                        &click,
                        &gameplayTheme,
                        &playerExplode,
                        &chopGoingLoop,
                        &enemyShootSinger,
                        &enemyShootSpread,
                        &enemyShootRocket,
                        &rescue,
                        &getCoin,
                        &explodeTower,
                        &enemySmallExplode,
                        &enemyMediumExplode,
                        &shootHitEnemy,
                        &victory,
                        &levelMapSelect,
                        &needToUnlock,
                        &nextStep,
                        &hangarUpdate,
                        &takeDamage,
                        &playerShoot,
                        &lowHealth,
                        &missionFailed};
  for (SoundSource* s : all) s->owner_ = this;
  // The three themes answer to the music setting; everything else is an effect.
  menuTheme.isMusic = true;
  mapTheme.isMusic = true;
  gameplayTheme.isMusic = true;
}

void SoundManager::Start() {
  if (!IsTheOne()) return;
  menuTheme.Play();  // the gate makes this "only if music is on"
}
