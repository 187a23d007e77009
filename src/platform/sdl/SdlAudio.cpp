#include "platform/sdl/SdlAudio.h"

#include <SDL.h>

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
// With nothing to do, the worker looks again this often: the music's rings drain as they play,
// and nobody tells it so. A ring holds three seconds, so a quarter of a second leaves it well
// over two ahead, and the worker wakes four times a second instead of fifty (each wake costs
// more than the sound it renders); anything new to do (a theme asked for, the bank) wakes it at once.
constexpr auto WORKER_NAP = std::chrono::milliseconds(250);
thread_local bool onWorker = false;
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

// ---- effect voices

EffectClip EffectClip::FromStereo(std::vector<int16_t>&& interleaved) {
  EffectClip c;
  c.pcm = std::move(interleaved);
  c.pcm.resize(c.pcm.size() & ~size_t{1});  // whole stereo frames only
  c.frames = c.pcm.size() / 2;
  bool mono = true;
  for (size_t i = 0; i < c.frames && mono; ++i) mono = c.pcm[2 * i] == c.pcm[2 * i + 1];
  if (mono && c.frames > 0) {
    for (size_t i = 0; i < c.frames; ++i) c.pcm[i] = c.pcm[2 * i];
    c.pcm.resize(c.frames);
    c.pcm.shrink_to_fit();
    c.channels = 1;
  }
  return c;
}

void EffectMixer::EnsureChannels(int count) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (count > static_cast<int>(channels_.size())) channels_.resize(static_cast<size_t>(count));
}

int EffectMixer::channels() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(channels_.size());
}

void EffectMixer::Play(int channel, const EffectClip* clip, bool loop, float volume) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (channel < 0 || channel >= static_cast<int>(channels_.size())) return;
  Channel& c = channels_[static_cast<size_t>(channel)];
  c.clip = clip && clip->frames > 0 ? clip : nullptr;
  c.pos = 0;
  c.loop = loop;
  c.volume = static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MAX_VOLUME));
}

void EffectMixer::Stop(int channel) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (channel >= 0 && channel < static_cast<int>(channels_.size()))
    channels_[static_cast<size_t>(channel)].clip = nullptr;
}

void EffectMixer::StopClip(const EffectClip* clip) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (Channel& c : channels_)
    if (c.clip == clip) c.clip = nullptr;
}

bool EffectMixer::Playing(int channel) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return channel >= 0 && channel < static_cast<int>(channels_.size()) &&
         channels_[static_cast<size_t>(channel)].clip != nullptr;
}

void EffectMixer::SetPaused(bool paused) {
  std::lock_guard<std::mutex> lock(mutex_);
  paused_ = paused;
}

void EffectMixer::Mix(int16_t* out, size_t frames) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (paused_) return;
  auto add = [](int16_t& to, int sample, int volume) {
    to = static_cast<int16_t>(std::clamp(to + sample * volume / MAX_VOLUME, -32768, 32767));
  };
  for (Channel& c : channels_) {
    size_t i = 0;
    while (c.clip && i < frames) {
      const EffectClip& clip = *c.clip;
      const size_t n = std::min(frames - i, clip.frames - c.pos);
      const int16_t* src = clip.pcm.data() + c.pos * static_cast<size_t>(clip.channels);
      int16_t* dst = out + 2 * i;
      if (clip.channels == 1) {
        for (size_t k = 0; k < n; ++k) {
          add(dst[2 * k], src[k], c.volume);
          add(dst[2 * k + 1], src[k], c.volume);
        }
      } else {
        for (size_t k = 0; k < 2 * n; ++k) add(dst[k], src[k], c.volume);
      }
      i += n;
      c.pos += n;
      if (c.pos == clip.frames) {
        c.pos = 0;  // a loop goes on within the same buffer
        if (!c.loop) c.clip = nullptr;
      }
    }
  }
}

// ---- the device

SdlAudio::~SdlAudio() {
  Close();
}

void SdlAudio::Warn(const std::string& line) {
  if (!warned_.insert(line).second) return;
  if (onWorker) {  // whoever listens is told on their own thread
    toSay_.push_back(line);
    hasToSay_.store(true, std::memory_order_release);
    return;
  }
  Say(line);
}

void SdlAudio::Say(const std::string& line) const {
  if (onLog)
    onLog(line);
  else
    std::fprintf(stderr, "%s\n", line.c_str());
}

void SdlAudio::Callback(void* self, uint8_t* stream, int bytes) {
  // SDL hands over a buffer of whatever was there before: silence first, then the music, the
  // effects on top, then whoever listens after.
  SdlAudio& a = *static_cast<SdlAudio*>(self);
  std::fill(stream, stream + bytes, uint8_t{0});
  const size_t frames = static_cast<size_t>(bytes) / 4;
  auto* samples = reinterpret_cast<int16_t*>(stream);
  a.music_.Mix(samples, frames);
  a.effects_.Mix(samples, frames);
  if (a.postMix_) a.postMix_(a.postMixUser_, stream, bytes);
}

void SdlAudio::SetPostMix(PostMix mix, void* user) {
  if (device_) SDL_LockAudioDevice(device_);
  postMix_ = mix;
  postMixUser_ = user;
  if (device_) SDL_UnlockAudioDevice(device_);
}

size_t SdlAudio::EffectBytes() const {
  const auto hold = Hold();
  size_t bytes = 0;
  for (const auto& [name, c] : clips_) bytes += c->pcm.capacity() * sizeof(int16_t);
  return bytes;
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
  SDL_AudioSpec want{};
  want.freq = SAMPLE_RATE;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = BUFFER_FRAMES;
  want.callback = &SdlAudio::Callback;
  want.userdata = this;
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (device_ == 0) {
    Warn(std::string("no sound device, playing silently: ") + SDL_GetError());
    return false;
  }
  open_ = true;
  EnsureChannels(std::max(FIRST_CHANNELS, voices_));
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void SdlAudio::Close() {
  StopWorker();
  if (open_) {
    SDL_CloseAudioDevice(device_);  // waits for the callback: nothing plays after this
    device_ = 0;
    for (int v = 0; v < effects_.channels(); ++v) effects_.Stop(v);
    open_ = false;
  }
  if (subsystem_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_ = false;
  }
}

void SdlAudio::EnsureChannels(int count) {
  const int have = effects_.channels();
  if (!open_ || count <= have) return;
  int n = std::max(have, FIRST_CHANNELS);
  while (n < count) n *= 2;
  effects_.EnsureChannels(n);
}

void SdlAudio::RegisterClip(const std::string& name, const int16_t* samples, size_t frames) {
  std::vector<int16_t> pcm;
  if (samples && frames) pcm.assign(samples, samples + frames * 2);
  RegisterClip(name, std::move(pcm));
}

void SdlAudio::RegisterClip(const std::string& name, std::vector<int16_t>&& samples) {
  const auto hold = Hold();
  auto clip = std::make_unique<EffectClip>(EffectClip::FromStereo(std::move(samples)));
  if (auto it = clips_.find(name); it != clips_.end()) {
    effects_.StopClip(it->second.get());  // the old samples go: nothing may still be reading them
    it->second = std::move(clip);
  } else {
    clips_.emplace(name, std::move(clip));
  }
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
  if (!open_ || voice < 0 || voice >= effects_.channels()) return;
  const auto hold = Hold();
  pendingLoops_.erase(voice);
  DropMusic(voice);
  auto it = clips_.find(clip.name);
  if (it == clips_.end() || it->second->frames == 0) {
    if ((loop || musicNames_.count(clip.name)) && it == clips_.end()) {
      pendingLoops_[voice] = {clip.name, volume};  // music starts rendering at the next Synthesise
      wake_.notify_one();
    } else if (it != clips_.end() || !(clipsExpected_ || synthNames_.count(clip.name)))
      Warn("sound clip not registered: " + clip.name);
    return;
  }
  // From the beginning; a sound started in the background waits with the rest (the mixer is
  // paused as a whole).
  effects_.Play(voice, it->second.get(), loop, volume);
}

void SdlAudio::Stop(int voice) {
  const auto hold = Hold();
  pendingLoops_.erase(voice);
  DropMusic(voice);
  effects_.Stop(voice);
}

bool SdlAudio::IsPlaying(int voice) const {
  const auto hold = Hold();
  if (pendingLoops_.count(voice) || music_.Playing(voice)) return true;
  return open_ && effects_.Playing(voice);
}

void SdlAudio::SetPaused(bool paused) {
  paused_ = paused;
  music_.SetPaused(paused);
  effects_.SetPaused(paused);
}

// ---- synthesis

void SdlAudio::SynthesiseFrom(const std::string& assetsDir, const std::vector<std::string>& names) {
  const auto hold = Hold();
  assetsDir_ = assetsDir;
  synthNames_ = std::set<std::string>(names.begin(), names.end());
  effectsToDo_ = names;
  nextEffect_ = 0;
  clipsExpected_ = true;
  wake_.notify_one();
}

size_t SdlAudio::ClipsLeft() const {
  if (!open_) return 0;
  const auto hold = Hold();
  size_t left = effect_ ? 1 : 0;
  for (size_t i = nextEffect_; i < effectsToDo_.size(); ++i) left += musicNames_.count(effectsToDo_[i]) ? 0 : 1;
  for (const auto& [voice, loop] : pendingLoops_) left += synthNames_.count(loop.clip) && !clips_.count(loop.clip);
  return left;
}

size_t SdlAudio::MusicBytes() const {
  const auto hold = Hold();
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
    if (!job.render.Music()) {  // an effect that loops: its turn comes with the effects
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

  // A piece played to its end lets its ring go.
  musicJobs_.erase(std::remove_if(musicJobs_.begin(), musicJobs_.end(),
                                  [this](const MusicJob& j) { return j.render.Done() && !music_.Playing(j.voice); }),
                   musicJobs_.end());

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
    if (job->Music()) {  // music is rendered while it is played, loops and one-shots alike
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
#ifndef __EMSCRIPTEN__
  if (aside_) {
    // Started with the first call, not before: the first frame's art has the cores to itself.
    if (!worker_.joinable()) {
      stopWorker_ = false;
      worker_ = std::thread([this] { Work(); });
    }
    // Without waiting for the worker's slice: a frame's loop never waits for sound.
    if (hasToSay_.load(std::memory_order_acquire)) SayWarnings();
    return workLeft_.load(std::memory_order_relaxed);
  }
#endif
  const auto hold = Hold();
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(budgetSeconds));
  bool more = SynthesiseSlice();
  while (more && Clock::now() < end) more = SynthesiseSlice();
  return more;
}

std::unique_lock<std::recursive_mutex> SdlAudio::Hold() const {
  waiting_.fetch_add(1, std::memory_order_relaxed);
  std::unique_lock<std::recursive_mutex> lock(state_);
  waiting_.fetch_sub(1, std::memory_order_relaxed);
  return lock;
}

void SdlAudio::SynthesiseAside(bool aside) {
#ifndef __EMSCRIPTEN__
  if (!aside) StopWorker();
  aside_ = aside;
#else
  (void)aside;  // no threads: the caller's slices it is
#endif
}

void SdlAudio::SayWarnings() {
  std::vector<std::string> lines;
  {
    const auto hold = Hold();
    lines.swap(toSay_);
    hasToSay_.store(false, std::memory_order_relaxed);
  }
  for (const std::string& line : lines) Say(line);
}

void SdlAudio::StopWorker() {
#ifndef __EMSCRIPTEN__
  if (!worker_.joinable()) return;
  {
    const auto hold = Hold();
    stopWorker_ = true;
  }
  wake_.notify_one();
  worker_.join();
  worker_ = std::thread();
  SayWarnings();
#endif
}

// The worker: slice after slice while there is work, a nap when there is none. Between two
// slices it lets go of the state, and waits for a caller that wants it to have had its turn.
void SdlAudio::Work() {
#ifndef __EMSCRIPTEN__
  onWorker = true;
  std::unique_lock<std::recursive_mutex> lock(state_);
  while (!stopWorker_) {
    const bool more = SynthesiseSlice();
    workLeft_.store(effect_ || nextEffect_ < effectsToDo_.size() || !pendingLoops_.empty(), std::memory_order_relaxed);
    if (!more) {
      wake_.wait_for(lock, WORKER_NAP);
      continue;
    }
    lock.unlock();
    while (waiting_.load(std::memory_order_relaxed) > 0) std::this_thread::yield();
    lock.lock();
  }
#endif
}

}  // namespace eng
