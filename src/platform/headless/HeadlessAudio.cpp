#include "platform/headless/HeadlessAudio.h"

namespace eng {

int HeadlessAudio::NewVoice() {
  voices_.emplace_back();
  return static_cast<int>(voices_.size() - 1);
}

void HeadlessAudio::Play(int voice, const AudioClip& clip, bool loop, float) {
  if (voice < 0 || voice >= static_cast<int>(voices_.size())) return;
  voices_[voice] = {&clip, loop, true, Now()};
  events.push_back({clip.name, true, Now()});
}

void HeadlessAudio::Stop(int voice) {
  if (voice < 0 || voice >= static_cast<int>(voices_.size())) return;
  Voice& v = voices_[voice];
  events.push_back({v.clip ? v.clip->name : std::string(), false, Now()});
  v.playing = false;
}

bool HeadlessAudio::IsPlaying(int voice) const {
  if (voice < 0 || voice >= static_cast<int>(voices_.size())) return false;
  const Voice& v = voices_[voice];
  if (!v.playing || !v.clip) return false;
  return v.loop || Now() - v.start < v.clip->length;
}

int HeadlessAudio::Plays(const std::string& clip) const {
  int n = 0;
  for (auto& e : events) n += e.play && e.clip == clip;
  return n;
}
int HeadlessAudio::Stops(const std::string& clip) const {
  int n = 0;
  for (auto& e : events) n += !e.play && e.clip == clip;
  return n;
}
bool HeadlessAudio::Playing(const std::string& clip) const {
  for (size_t i = 0; i < voices_.size(); ++i)
    if (voices_[i].clip && voices_[i].clip->name == clip && IsPlaying(static_cast<int>(i))) return true;
  return false;
}

}  // namespace eng
