#pragma once
#include "engine/Engine.h"

class SoundManager;

// One named source of the sound bank. Every play and stop goes through the gate: music only
// while "music" reads 1, effects only while "sound" reads 1, both read at the moment of use.
class SoundSource {
 public:
  eng::AudioSource* source = nullptr;  // set in the scene
  bool isMusic = false;
  void Play();
  void Stop();
  bool isPlaying() const;
  // The music toggle's own play and stop of the menu theme are the only ungated calls.
  void PlayUngated();
  void StopUngated();
  bool GateOpen() const;

 private:
  friend class SoundManager;
  const eng::Component* owner_ = nullptr;
};

class SoundManager : public eng::Behaviour {
 public:
  static SoundManager* Instance;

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

  SoundManager();
  void Awake() override;
  void Start() override;
  void OnDestroy() override;
};
