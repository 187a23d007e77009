#pragma once
// Sound through SDL_mixer: every effect voice its own mixer channel, clips registered from PCM.
// Music is played by a mixer of our own on SDL_mixer's music hook, from streams that are still
// being synthesised, and the synthesiser itself runs here a slice at a time (Synthesise), so no
// thread is needed for any of it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/Audio.h"
#include "synth/Synth.h"

struct Mix_Chunk;

namespace eng {

// The music voices: each plays its own stream from its start, reads only the frames that are
// written (it waits, silent, when it catches up with the synthesiser) and tells the stream how
// far it has played, so the synthesiser may write on behind it. Mix runs on the device's thread,
// the rest on the main thread.
class MusicMixer {
 public:
  void Play(int voice, std::shared_ptr<synth::PcmStream> stream, float volume);
  void Stop(int voice);
  bool Playing(int voice) const;
  void SetPaused(bool paused);
  // Adds `frames` frames of the music onto `out` (interleaved stereo) and moves the voices on.
  void Mix(int16_t* out, size_t frames);

 private:
  struct Voice {
    std::shared_ptr<synth::PcmStream> stream;
    size_t pos = 0;
    int gain = 0;  // of 32768
  };
  mutable std::mutex mutex_;
  std::unordered_map<int, Voice> voices_;
  bool paused_ = false;
};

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
  // The clips are on their way: effects played before they arrive are silent without a warning.
  void ExpectClips(bool expected) { clipsExpected_ = expected; }

  // The clips are synthesised here from their recipes in `assetsDir`: every effect once, in the
  // order given and kept; a music loop while a voice plays it, a few seconds ahead of what is
  // heard, so no theme is ever held whole. Nothing happens until Synthesise.
  void SynthesiseFrom(const std::string& assetsDir, const std::vector<std::string>& names);
  // Synthesises for about `budgetSeconds` (at least one slice when anything is left); false when
  // nothing is left to do for now.
  bool Synthesise(double budgetSeconds);
  // Effects still to render, plus music asked for and not started yet.
  size_t ClipsLeft() const;
  // Bytes held for the music being played: its rings and the synthesiser's working memory.
  size_t MusicBytes() const;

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
  struct MusicJob {
    int voice = -1;  // the one voice playing it
    synth::ClipRender render;
    std::shared_ptr<synth::PcmStream> stream;
  };
  static void MusicHook(void* self, uint8_t* stream, int bytes);
  void Warn(const std::string& line);
  void EnsureChannels(int count);
  bool SynthesiseSlice();
  void DropMusic(int voice);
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

  MusicMixer music_;
  std::vector<MusicJob> musicJobs_;  // the music being played, one render for each voice
  std::string assetsDir_;
  std::set<std::string> synthNames_, musicNames_, effectLoops_;
  std::vector<std::string> effectsToDo_;  // in the order to render them
  size_t nextEffect_ = 0;
  std::unique_ptr<synth::ClipRender> effect_;  // the effect being rendered
  std::string effectName_;
};

}  // namespace eng
