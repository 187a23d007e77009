#include "platform/sdl/SdlAudio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace eng {

namespace {
constexpr int FIRST_CHANNELS = 32;
constexpr int BUFFER_FRAMES = 1024;  // about 23 ms: short enough for shots to feel immediate
// Synthesis works in slices of this many frames (about 46 ms of sound, well under a millisecond
// of work on a desktop), checking its time budget between them.
constexpr size_t SLICE_FRAMES = 2048;
// Music is rendered this far ahead of what is heard at most: all that is held of a theme.
constexpr size_t MUSIC_RING_FRAMES = size_t{3} * SdlAudio::SAMPLE_RATE;
// Music less than this far ahead is rendered before anything else; then the effects get their
// turn, then the music again up to its ring.
constexpr size_t MUSIC_LEAD_FRAMES = SdlAudio::SAMPLE_RATE;
}  // namespace

// ---- music voices

void MusicMixer::Play(int voice, std::shared_ptr<synth::PcmStream> stream, float volume) {
  Voice v;
  v.stream = std::move(stream);
  v.pos = v.stream->played.load(std::memory_order_relaxed);
  v.gain = static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * 32768.0f));
  std::lock_guard<std::mutex> lock(mutex_);
  voices_[voice] = std::move(v);
}

void MusicMixer::Stop(int voice) {
  std::shared_ptr<synth::PcmStream> released;  // let go outside the lock
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = voices_.find(voice);
  if (it == voices_.end()) return;
  released = std::move(it->second.stream);
  voices_.erase(it);
}

bool MusicMixer::Playing(int voice) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return voices_.count(voice) != 0;
}

void MusicMixer::SetPaused(bool paused) {
  std::lock_guard<std::mutex> lock(mutex_);
  paused_ = paused;
}

void MusicMixer::Mix(int16_t* out, size_t frames) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (paused_) return;
  for (auto it = voices_.begin(); it != voices_.end();) {
    Voice& v = it->second;
    synth::PcmStream& s = *v.stream;
    const size_t written = s.written.load(std::memory_order_acquire);
    const size_t end = s.loop ? written : std::min(written, s.frames);
    size_t i = 0;
    // Frames not written yet are waited for, silent: the synthesiser is late, not the music lost.
    while (i < frames && v.pos < end) {
      const size_t at = v.pos % s.capacity;
      const size_t n = std::min({frames - i, end - v.pos, s.capacity - at});
      const int16_t* src = &s.samples[2 * at];
      for (size_t k = 0; k < 2 * n; ++k) {
        const int mixed = out[2 * i + k] + ((src[k] * v.gain) >> 15);
        out[2 * i + k] = static_cast<int16_t>(std::clamp(mixed, -32768, 32767));
      }
      i += n;
      v.pos += n;
    }
    s.played.store(v.pos, std::memory_order_release);
    it = !s.loop && v.pos >= s.frames ? voices_.erase(it) : std::next(it);
  }
}

// ---- the device

SdlAudio::~SdlAudio() {
  Close();
}

void SdlAudio::Warn(const std::string& line) {
  if (!warned_.insert(line).second) return;
  if (onLog)
    onLog(line);
  else
    std::fprintf(stderr, "%s\n", line.c_str());
}

void SdlAudio::MusicHook(void* self, uint8_t* stream, int bytes) {
  // SDL_mixer has cleared the buffer; the effect channels are mixed on top afterwards.
  static_cast<SdlAudio*>(self)->music_.Mix(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(bytes) / 4);
}

bool SdlAudio::Open() {
  if (open_) return true;
  if (!subsystem_) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      Warn(std::string("no sound device, playing silently: ") + SDL_GetError());
      return false;
    }
    subsystem_ = true;
  }
  // No format changes allowed: the clips are 44.1 kHz stereo 16-bit and SDL converts for the device.
  if (Mix_OpenAudioDevice(SAMPLE_RATE, AUDIO_S16SYS, 2, BUFFER_FRAMES, nullptr, 0) != 0) {
    Warn(std::string("no sound device, playing silently: ") + Mix_GetError());
    return false;
  }
  open_ = true;
  channels_ = 0;
  EnsureChannels(std::max(FIRST_CHANNELS, voices_));
  for (auto& [name, c] : clips_)
    if (!c->chunk)
      c->chunk = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(c->pcm.data()), static_cast<Uint32>(c->pcm.size() * 2));
  Mix_HookMusic(&SdlAudio::MusicHook, this);
  return true;
}

void SdlAudio::Close() {
  if (open_) {
    Mix_HookMusic(nullptr, nullptr);
    Mix_HaltChannel(-1);
    for (auto& [name, c] : clips_)
      if (c->chunk) Mix_FreeChunk(c->chunk), c->chunk = nullptr;
    Mix_CloseAudio();
    open_ = false;
  }
  if (subsystem_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_ = false;
  }
}

void SdlAudio::EnsureChannels(int count) {
  if (!open_ || count <= channels_) return;
  int n = std::max(channels_, FIRST_CHANNELS);
  while (n < count) n *= 2;
  channels_ = Mix_AllocateChannels(n);
}

void SdlAudio::RegisterClip(const std::string& name, const int16_t* samples, size_t frames) {
  std::vector<int16_t> pcm;
  if (samples && frames) pcm.assign(samples, samples + frames * 2);
  RegisterClip(name, std::move(pcm));
}

void SdlAudio::RegisterClip(const std::string& name, std::vector<int16_t>&& samples) {
  auto clip = std::make_unique<Clip>();
  clip->pcm = std::move(samples);
  clip->pcm.resize(clip->pcm.size() & ~size_t{1});  // whole stereo frames only
  if (auto it = clips_.find(name); it != clips_.end() && it->second->chunk && open_)
    Mix_FreeChunk(it->second->chunk);  // halts any channel still playing it
  if (open_ && !clip->pcm.empty())
    clip->chunk =
        Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(clip->pcm.data()), static_cast<Uint32>(clip->pcm.size() * 2));
  clips_[name] = std::move(clip);
  for (auto it = pendingLoops_.begin(); it != pendingLoops_.end();) {
    if (it->second.clip != name) {
      ++it;
      continue;
    }
    const int voice = it->first;
    const float volume = it->second.volume;
    it = pendingLoops_.erase(it);
    Play(voice, AudioClip{name, 0}, true, volume);
  }
}

int SdlAudio::NewVoice() {
  const int v = voices_++;
  EnsureChannels(voices_);
  return v;
}

void SdlAudio::Play(int voice, const AudioClip& clip, bool loop, float volume) {
  if (!open_ || voice < 0 || voice >= channels_) return;
  pendingLoops_.erase(voice);
  DropMusic(voice);
  auto it = clips_.find(clip.name);
  if (it == clips_.end() || !it->second->chunk) {
    if (loop && it == clips_.end())
      pendingLoops_[voice] = {clip.name, volume};  // a theme starts rendering at the next Synthesise
    else if (it != clips_.end() || !(clipsExpected_ || synthNames_.count(clip.name)))
      Warn("sound clip not registered: " + clip.name);
    return;
  }
  Mix_HaltChannel(voice);  // Play restarts from the beginning
  Mix_Volume(voice, static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME)));
  if (Mix_PlayChannel(voice, it->second->chunk, loop ? -1 : 0) < 0) return;
  if (paused_) Mix_Pause(voice);  // a sound started in the background waits with the rest
}

void SdlAudio::Stop(int voice) {
  pendingLoops_.erase(voice);
  DropMusic(voice);
  if (open_ && voice >= 0 && voice < channels_) Mix_HaltChannel(voice);
}

bool SdlAudio::IsPlaying(int voice) const {
  if (pendingLoops_.count(voice) || music_.Playing(voice)) return true;
  return open_ && voice >= 0 && voice < channels_ && Mix_Playing(voice) != 0;
}

void SdlAudio::SetPaused(bool paused) {
  paused_ = paused;
  music_.SetPaused(paused);
  if (!open_) return;
  if (paused)
    Mix_Pause(-1);
  else
    Mix_Resume(-1);
}

// ---- synthesis

void SdlAudio::SynthesiseFrom(const std::string& assetsDir, const std::vector<std::string>& names) {
  assetsDir_ = assetsDir;
  synthNames_ = std::set<std::string>(names.begin(), names.end());
  effectsToDo_ = names;
  nextEffect_ = 0;
  clipsExpected_ = true;
}

size_t SdlAudio::ClipsLeft() const {
  if (!open_) return 0;
  size_t left = effect_ ? 1 : 0;
  for (size_t i = nextEffect_; i < effectsToDo_.size(); ++i) left += musicNames_.count(effectsToDo_[i]) ? 0 : 1;
  for (const auto& [voice, loop] : pendingLoops_) left += synthNames_.count(loop.clip) && !clips_.count(loop.clip);
  return left;
}

size_t SdlAudio::MusicBytes() const {
  size_t bytes = 0;
  for (const MusicJob& j : musicJobs_)
    bytes += j.stream->samples.capacity() * sizeof(int16_t) + j.render.ScratchBytes();
  return bytes;
}

// Music nobody listens to any more is not worth its memory or its work.
void SdlAudio::DropMusic(int voice) {
  music_.Stop(voice);
  musicJobs_.erase(
      std::remove_if(musicJobs_.begin(), musicJobs_.end(), [voice](const MusicJob& j) { return j.voice == voice; }),
      musicJobs_.end());
}

// One slice of the most needed work; false when there is none.
bool SdlAudio::SynthesiseSlice() {
  // A theme asked for starts rendering at once, one render for each voice playing it.
  for (auto it = pendingLoops_.begin(); it != pendingLoops_.end();) {
    const std::string name = it->second.clip;
    if (!synthNames_.count(name) || clips_.count(name) || effectLoops_.count(name)) {
      ++it;
      continue;
    }
    MusicJob job;
    std::string error;
    if (!job.render.Begin(name, assetsDir_, error)) {
      Warn("sound: " + error);
      synthNames_.erase(name);
      ++it;
      continue;
    }
    if (!job.render.Music() || !job.render.Loop()) {  // an effect that loops: its turn comes with the effects
      effectLoops_.insert(name);
      ++it;
      continue;
    }
    musicNames_.insert(name);
    job.render.RenderAhead(MUSIC_RING_FRAMES);
    job.voice = it->first;
    job.stream = job.render.Stream();
    music_.Play(job.voice, job.stream, it->second.volume);
    musicJobs_.push_back(std::move(job));
    it = pendingLoops_.erase(it);
  }

  auto lead = [](const MusicJob& j) {
    return j.stream->written.load(std::memory_order_relaxed) - j.stream->played.load(std::memory_order_acquire);
  };
  for (MusicJob& j : musicJobs_)
    if (lead(j) < MUSIC_LEAD_FRAMES && j.render.Render(SLICE_FRAMES) > 0) return true;
  // The effects, one after another, each whole before it is handed to the mixer.
  while (!effect_ && nextEffect_ < effectsToDo_.size()) {
    const std::string& name = effectsToDo_[nextEffect_++];
    if (musicNames_.count(name)) continue;
    auto job = std::make_unique<synth::ClipRender>();
    std::string error;
    if (!job->Begin(name, assetsDir_, error)) {
      Warn("sound: " + error);
      continue;
    }
    if (job->Music() && job->Loop()) {  // music is rendered while it is played
      musicNames_.insert(name);
      return true;  // planning a theme is a slice's worth of work: the budget is checked again
    }
    effect_ = std::move(job);
    effectName_ = name;
  }
  if (effect_) {
    effect_->Render(SLICE_FRAMES);
    if (effect_->Done()) {
      synth::Pcm pcm;
      std::string error;
      if (effect_->Take(pcm, error))
        RegisterClip(effectName_, std::move(pcm.samples));
      else
        Warn("sound: " + error);
      effect_.reset();
      if (nextEffect_ == effectsToDo_.size()) clipsExpected_ = false;
    }
    return true;
  }
  // Then the music as far ahead as its ring allows.
  for (MusicJob& j : musicJobs_)
    if (j.render.Render(SLICE_FRAMES) > 0) return true;
  return false;
}

bool SdlAudio::Synthesise(double budgetSeconds) {
  if (!open_) return false;  // nothing would ever be heard: no work, no memory
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(budgetSeconds));
  bool more = SynthesiseSlice();
  while (more && Clock::now() < end) more = SynthesiseSlice();
  return more;
}

}  // namespace eng
