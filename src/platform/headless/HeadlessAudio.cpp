/*
 * Simulates playback without a device: a voice is an index into a list that only grows, and
 * whether it sounds is worked out from the clock when asked. Plays and stops on valid voices also
 * go into an event log.
 */
#include "platform/headless/HeadlessAudio.h"

namespace eng {

int HeadlessAudio::NewVoice() {
  voices_.emplace_back();
  return static_cast<int>(voices_.size() - 1);
}

void HeadlessAudio::Play(int voice, const AudioClip& clip, bool loop, float) {
  if (voice < 0 || voice >= static_cast<int>(voices_.size())) return;
  // Only the clip's address is kept, so the clip must outlive its use here.
  voices_[voice] = {&clip, loop, true, Now()};
  Record(clip.name, true);
}

void HeadlessAudio::Stop(int voice) {
  if (voice < 0 || voice >= static_cast<int>(voices_.size())) return;
  Voice& v = voices_[voice];
  Record(v.clip ? v.clip->name : std::string(), false);
  v.playing = false;
}

void HeadlessAudio::Record(const std::string& clip, bool play) {
  // Trims before adding: at 100000 entries the oldest 50000 go; a limit of 0 turns trimming off.
  if (maxEvents > 0 && events.size() >= maxEvents)
    events.erase(events.begin(), events.begin() + static_cast<long>(events.size() / 2));
  events.push_back({clip, play, Now()});
}

bool HeadlessAudio::IsPlaying(int voice) const {
  if (voice < 0 || voice >= static_cast<int>(voices_.size())) return false;
  const Voice& v = voices_[voice];
  if (!v.playing || !v.clip) return false;
  // A 2 s clip started at 10 plays until just before 12; a loop lasts until stopped or replaced.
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
