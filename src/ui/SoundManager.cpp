// STUB: to be written.
#include "ui/SoundManager.h"
SoundManager* SoundManager::Instance = nullptr;
void SoundSource::Play() {}
void SoundSource::Stop() {}
bool SoundSource::isPlaying() const { return false; }
void SoundSource::PlayUngated() {}
void SoundSource::StopUngated() {}
bool SoundSource::GateOpen() const { return false; }
SoundManager::SoundManager() {}
void SoundManager::Awake() {}
void SoundManager::Start() {}
void SoundManager::OnDestroy() { if (Instance == this) Instance = nullptr; }
