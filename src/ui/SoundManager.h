#pragma once
#include "engine/Engine.h"

class SoundManager;
class UIManager;

// One named source of the sound bank. Every play and stop goes through the gate: music only
// while "music" reads 1, effects only while "sound" reads 1, both read at the moment of use.
class SoundSource {
 public:
  // The scene hands the bank its engine source with `bank.click.source = audioSource;`. The
  // bank never hands a playable source back out (reading gives a const view), so nothing can
  // play or stop a bank sound around the gate.
  class Binding {
   public:
    Binding& operator=(eng::AudioSource* s) {
      ptr_ = s;
      return *this;
    }
    explicit operator bool() const { return ptr_ != nullptr; }
    const eng::AudioSource* get() const { return ptr_; }
    const eng::AudioSource* operator->() const { return ptr_; }

   private:
    friend class SoundSource;
    eng::AudioSource* ptr_ = nullptr;
  };

  Binding source;  // set in the scene
  bool isMusic = false;
  void Play();
  void Stop();
  bool isPlaying() const;
  bool GateOpen() const;

 private:
  friend class SoundManager;
  // The music toggle's own play and stop of the menu theme are the only ungated calls, so only
  // the menu controller (whose MusicBtn_Onclick is that toggle) may reach them.
  friend class UIManager;
  void PlayUngated();
  void StopUngated();
  eng::AudioSource* ptr() const { return source.ptr_; }
  const eng::Component* owner_ = nullptr;
};

class SoundManager : public eng::SceneSingleton<SoundManager> {
 public:
  SoundSource menuTheme;
  SoundSource mapTheme;
  SoundSource click;
  SoundSource gameplayTheme;
  SoundSource playerExplode;
  SoundSource chopGoingLoop;
  SoundSource enemyShootSinger;
  SoundSource enemyShootSpread;
  SoundSource enemyShootRocket;
  SoundSource rescue;
  SoundSource getCoin;
  SoundSource explodeTower;
  SoundSource enemySmallExplode;
  SoundSource enemyMediumExplode;
  SoundSource shootHitEnemy;
  SoundSource victory;
  SoundSource levelMapSelect;
  SoundSource needToUnlock;
  SoundSource nextStep;
  SoundSource hangarUpdate;
  SoundSource takeDamage;
  // Beyond the classic bank: the player's own gun, the low hit points warning and a failed mission.
  SoundSource playerShoot;
  SoundSource lowHealth;
  SoundSource missionFailed;

  SoundManager();
  SoundManager(const SoundManager&) = delete;
  SoundManager& operator=(const SoundManager&) = delete;
  void Start() override;
};
