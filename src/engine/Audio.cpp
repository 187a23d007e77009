/*
 * Passes play, stop and state queries to the scene's audio backend, taking a voice at the first
 * play and keeping it; without a backend, calls do nothing.
 */
#include "engine/Audio.h"

#include "engine/Scene.h"

namespace eng {

int AudioSource::Voice() const {
  if (voice_ < 0 && scene().audio) voice_ = scene().audio->NewVoice();
  return voice_;
}

void AudioSource::Play() {
  AudioBackend* a = scene().audio;
  if (!a || !clip) return;
  a->Play(Voice(), *clip, loop, volume);
}

void AudioSource::Stop() {
  AudioBackend* a = scene().audio;
  if (!a || voice_ < 0) return;
  a->Stop(voice_);
}

bool AudioSource::isPlaying() const {
  AudioBackend* a = scene().audio;
  if (!a || voice_ < 0) return false;
  return a->IsPlaying(voice_);
}

}  // namespace eng
