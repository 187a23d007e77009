#include "platform/sdl/SdlAudio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace eng {

namespace {
constexpr int FIRST_CHANNELS = 32;
constexpr int BUFFER_FRAMES = 1024;  // about 23 ms: short enough for shots to feel immediate
}  // namespace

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
  return true;
}

void SdlAudio::Close() {
  if (open_) {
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
  auto it = clips_.find(clip.name);
  if (it == clips_.end() || !it->second->chunk) {
    if (loop && it == clips_.end())
      pendingLoops_[voice] = {clip.name, volume};
    else if (it != clips_.end() || !clipsExpected_)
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
  if (open_ && voice >= 0 && voice < channels_) Mix_HaltChannel(voice);
}

bool SdlAudio::IsPlaying(int voice) const {
  if (pendingLoops_.count(voice)) return true;
  return open_ && voice >= 0 && voice < channels_ && Mix_Playing(voice) != 0;
}

void SdlAudio::SetPaused(bool paused) {
  paused_ = paused;
  if (!open_) return;
  if (paused)
    Mix_Pause(-1);
  else
    Mix_Resume(-1);
}

}  // namespace eng
