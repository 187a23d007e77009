#pragma once
// Sound through SDL_mixer: every voice its own mixer channel, clips registered from PCM.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/Audio.h"

struct Mix_Chunk;

namespace eng {

class SdlAudio : public AudioBackend {
 public:
  static constexpr int SAMPLE_RATE = 44100;
  SdlAudio() = default;
  ~SdlAudio() override;
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  // False when there is no sound device: the game then plays on silently. Says why once.
  bool Open();
  void Close();
  bool available() const { return open_; }

  // Copies the samples; a clip registered again under the same name replaces the old one.
  void RegisterClip(const std::string& name, const int16_t* interleavedStereo44100, size_t frames);
  // Takes the samples over instead: no second copy of a clip lives anywhere.
  void RegisterClip(const std::string& name, std::vector<int16_t>&& interleavedStereo44100);
  bool HasClip(const std::string& name) const { return clips_.count(name) != 0; }
  // The clips are on their way: effects played before they arrive are silent without a warning.
  void ExpectClips(bool expected) { clipsExpected_ = expected; }

  int NewVoice() override;
  void Play(int voice, const AudioClip& clip, bool loop, float volume) override;
  void Stop(int voice) override;
  bool IsPlaying(int voice) const override;
  void SetPaused(bool paused) override;
  bool paused() const { return paused_; }

  std::function<void(const std::string&)> onLog;  // stderr when unset

 private:
  struct Clip {
    std::vector<int16_t> pcm;
    Mix_Chunk* chunk = nullptr;
  };
  void Warn(const std::string& line);
  void EnsureChannels(int count);
  std::unordered_map<std::string, std::unique_ptr<Clip>> clips_;
  // Loops asked for before their clip arrived (the synthesiser is still at work): they start
  // when it does, so the menu theme is heard from the first seconds.
  struct PendingLoop {
    std::string clip;
    float volume;
  };
  std::unordered_map<int, PendingLoop> pendingLoops_;
  std::set<std::string> warned_;
  bool clipsExpected_ = false;
  int voices_ = 0, channels_ = 0;
  bool open_ = false, subsystem_ = false, paused_ = false;
};

}  // namespace eng
