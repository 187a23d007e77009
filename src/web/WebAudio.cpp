#include "web/WebAudio.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace web {

WebAudio::~WebAudio() {
  if (hooked_) sdl_.SetPostMix(nullptr, nullptr);
}

void WebAudio::Open() {
  if (hooked_ || !sdl_.available()) return;
  sdl_.SetPostMix(&WebAudio::PostMix, this);
  hooked_ = true;
}

void WebAudio::PostMix(void* self, uint8_t* stream, int bytes) {
  static_cast<WebAudio*>(self)->mixer_.Mix(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(bytes) / 4);
}

void WebAudio::Sorted(const std::string& clip, bool streamed) {
  sorted_.insert(clip);
  if (streamed) streamed_.insert(clip);
  std::vector<std::pair<int, Waiting>> now;
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    if (it->second.clip != clip) {
      ++it;
      continue;
    }
    now.emplace_back(it->first, it->second);
    it = waiting_.erase(it);
  }
  // An effect's loop is SDL's already: it starts once the clip is registered.
  if (streamed)
    for (const auto& [voice, w] : now) Play(voice, eng::AudioClip{w.clip, 0}, true, w.volume);
}

void WebAudio::Play(int voice, const eng::AudioClip& clip, bool loop, float volume) {
  EndStream(voice);
  waiting_.erase(voice);
  if (loop && streamed_.count(clip.name) && hooked_) {
    sdl_.Stop(voice);
    auto stream = std::make_shared<synth::PcmStream>();
    stream->loop = true;
    stream->capacity = RING_FRAMES;
    stream->frames = RING_FRAMES;  // a loop plays on for ever: only the ring counts
    stream->samples.resize(RING_FRAMES * 2);
    Voice v;
    v.id = nextId_++;
    v.stream = stream;
    worker_.begin(v.id, clip.name);
    mixer_.Play(voice, std::move(stream), volume);
    voices_[voice] = std::move(v);
    Update();
    return;
  }
  if (loop && !sorted_.count(clip.name)) waiting_[voice] = {clip.name, volume};
  sdl_.Play(voice, clip, loop, volume);  // a loop not sorted yet waits there too, silent
}

void WebAudio::EndStream(int voice) {
  auto it = voices_.find(voice);
  if (it == voices_.end()) return;
  mixer_.Stop(voice);
  worker_.end(it->second.id);
  voices_.erase(it);
}

void WebAudio::Stop(int voice) {
  waiting_.erase(voice);
  EndStream(voice);
  sdl_.Stop(voice);
}

bool WebAudio::IsPlaying(int voice) const {
  return voices_.count(voice) != 0 || waiting_.count(voice) != 0 || sdl_.IsPlaying(voice);
}

void WebAudio::SetPaused(bool paused) {
  mixer_.SetPaused(paused);
  sdl_.SetPaused(paused);
}

void WebAudio::Arrived(int id, const int16_t* samples, size_t frames) {
  for (auto& [voice, v] : voices_) {
    if (v.id != id) continue;
    // Nothing at all: the worker could not stream it (a broken recipe, said on the console).
    // It plays on silent, and nobody asks again every frame.
    if (frames == 0) return;
    v.asked = false;
    synth::PcmStream& s = *v.stream;
    const size_t written = s.written.load(std::memory_order_relaxed);
    const size_t played = s.played.load(std::memory_order_acquire);
    // Never over frames not played yet (a ring asked for no more than it holds).
    frames = std::min(frames, s.capacity - std::min(s.capacity, written - played));
    for (size_t done = 0; done < frames;) {
      const size_t at = (written + done) % s.capacity;
      const size_t n = std::min(frames - done, s.capacity - at);
      std::copy(samples + 2 * done, samples + 2 * (done + n), &s.samples[2 * at]);
      done += n;
    }
    s.written.store(written + frames, std::memory_order_release);
    framesArrived_ += frames;
    for (size_t i = 0; i < 2 * frames; ++i) loudest_ = std::max(loudest_, std::abs(static_cast<int>(samples[i])));
    return;
  }
}

void WebAudio::Update() {
  for (auto& [voice, v] : voices_) {
    if (v.asked) continue;
    const synth::PcmStream& s = *v.stream;
    const size_t lead = s.written.load(std::memory_order_relaxed) - s.played.load(std::memory_order_acquire);
    if (lead >= LEAD_FRAMES) continue;
    v.asked = true;
    worker_.more(v.id, CHUNK_FRAMES);
  }
}

}  // namespace web
