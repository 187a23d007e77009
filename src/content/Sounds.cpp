// The sound bank: 24 sources; the clips themselves are synthesised by the app from the
// recipes in assets/sound (headless runs keep only their lengths).
#include "content/Game.h"
#include "ui/SoundManager.h"

using namespace eng;

// Builds one scene object that carries the sound manager and the audio sources it plays through. A
// local table pairs each of the manager's slots with a clip name, a nominal length and playback
// settings. The loop then turns every row into its own audio source and hooks it into the row's
// slot, so a new sound needs a slot in the manager and a row here.
void Game::BuildSounds() {
  GameObject* o = scene.CreateObject("SoundBank");
  auto* sm = o->AddComponent<SoundManager>();
  sound = sm;
  struct Entry {
    // Points into the manager created above; the table is const, but the slot it points at can
    // still be written.
    SoundSource* slot;
    const char* name;
    float length;  // nominal, seconds
    // Kept apart from loop because chopGoingLoop repeats without being music.
    bool music;
    bool loop;
    float volume;
  };
  // Rows are filled by position, so swapping the two bools would still compile and change the
  // behaviour.
  const Entry entries[] = {
      {&sm->menuTheme, "menuTheme", 64.6f, true, true, 0.9f},
      {&sm->mapTheme, "mapTheme", 65.5f, true, true, 0.9f},
      {&sm->click, "click", 0.05f, false, false, 1},
      {&sm->gameplayTheme, "gameplayTheme", 64.0f, true, true, 0.85f},
      {&sm->playerExplode, "playerExplode", 2.2f, false, false, 1},
      {&sm->chopGoingLoop, "chopGoingLoop", 1.2f, false, true, 0.7f},
      {&sm->enemyShootSinger, "enemyShootSinger", 0.12f, false, false, 0.8f},
      {&sm->enemyShootSpread, "enemyShootSpread", 0.23f, false, false, 0.8f},
      {&sm->enemyShootRocket, "enemyShootRocket", 0.75f, false, false, 0.9f},
      {&sm->rescue, "rescue", 0.88f, false, false, 1},
      {&sm->getCoin, "getCoin", 0.39f, false, false, 0.9f},
      {&sm->explodeTower, "explodeTower", 0.77f, false, false, 1},
      {&sm->enemySmallExplode, "enemySmallExplode", 0.4f, false, false, 1},
      {&sm->enemyMediumExplode, "enemyMediumExplode", 1.6f, false, false, 1},
      {&sm->shootHitEnemy, "shootHitEnemy", 0.06f, false, false, 0.7f},
      {&sm->victory, "victory", 3.3f, false, false, 1},
      {&sm->levelMapSelect, "levelMapSelect", 0.43f, false, false, 1},
      {&sm->needToUnlock, "needToUnlock", 0.26f, false, false, 1},
      {&sm->nextStep, "nextStep", 0.14f, false, false, 1},
      {&sm->hangarUpdate, "hangarUpdate", 0.45f, false, false, 1},
      {&sm->takeDamage, "takeDamage", 0.22f, false, false, 0.9f},
      {&sm->playerShoot, "playerShoot", 0.06f, false, false, 1},
      {&sm->lowHealth, "lowHealth", 0.53f, false, false, 0.9f},
      {&sm->missionFailed, "missionFailed", 3.56f, false, false, 1},
  };
  for (const Entry& e : entries) {
    // One source per row, since clip, loop and volume are set on the source itself.
    auto* src = o->AddComponent<AudioSource>();
    src->clip = clips.Get(e.name, e.length);
    src->loop = e.loop;
    src->volume = e.volume;
    e.slot->source = src;
    e.slot->isMusic = e.music;
  }
}
