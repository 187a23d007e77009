#pragma once
// Sound straight on SDL's audio device, mixed here: every effect voice a channel of its own, clips
// registered from PCM, and music from streams that are still being synthesised. The synthesiser
// itself runs here a slice at a time (Synthesise), so no thread is needed for any of it; where
// there are threads it may run on one of its own instead (SynthesiseAside). SDL_mixer
// is not used: its decoders (MIDI, tracker, MP3, Ogg, FLAC...) cost the process a dozen
// libraries, megabytes and milliseconds at every launch, and the game only ever mixes PCM.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>
#ifndef __EMSCRIPTEN__
#include <thread>
#endif

#include "engine/Audio.h"
#include "synth/Synth.h"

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

// A clip as the effects mixer holds it: 16-bit, and mono when both sides are the same (most
// effects are centred), which halves it and sounds exactly the same.
struct EffectClip {
  std::vector<int16_t> pcm;  // interleaved when stereo
  int channels = 2;
  size_t frames = 0;
  // Takes stereo samples over, keeping one side when the other is the same sample for sample.
  static EffectClip FromStereo(std::vector<int16_t>&& interleaved);
};

// The effect voices: one channel each, summed in voice order onto what is already in the buffer
// (the music), each sum clipped, each sample scaled by its volume in 128ths, as SDL's own
// mixing does, so the effects sound as they did through SDL_mixer. Mix runs on the device's
// thread, the rest on the main thread; a clip must outlive every channel playing it (StopClip).
class EffectMixer {
 public:
  static constexpr int MAX_VOLUME = 128;
  void EnsureChannels(int count);  // never shrinks; allocates only here
  int channels() const;
  void Play(int channel, const EffectClip* clip, bool loop, float volume);
  void Stop(int channel);
  void StopClip(const EffectClip* clip);  // every channel playing it
  bool Playing(int channel) const;        // also while paused
  void SetPaused(bool paused);
  void Mix(int16_t* out, size_t frames);

 private:
  struct Channel {
    const EffectClip* clip = nullptr;
    size_t pos = 0;
    bool loop = false;
    int volume = 0;  // of MAX_VOLUME
  };
  mutable std::mutex mutex_;
  std::vector<Channel> channels_;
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
  // order given and kept; music (the themes, and the jingles played once) while a voice plays it,
  // a few seconds ahead of what is heard, so no piece of music is ever held whole. Nothing
  // happens until Synthesise.
  void SynthesiseFrom(const std::string& assetsDir, const std::vector<std::string>& names);
  // Synthesises for about `budgetSeconds` (at least one slice when anything is left); false when
  // nothing is left to do for now.
  // With a worker synthesising aside, it does no work: it only passes on what the worker had to
  // say and tells whether anything is left.
  bool Synthesise(double budgetSeconds);
  // From the next Synthesise on, the synthesiser runs on a thread of its own, so that a frame
  // never waits for sound (the first seconds' bank of effects took up to 6 ms of each frame).
  // Where there are no threads (the browser) it stays on the caller's, a slice at a time.
  void SynthesiseAside(bool aside);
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

  // Called on the device's thread with every buffer once the music and the effects are in it
  // (interleaved stereo 16-bit, `bytes` long); null to stop.
  using PostMix = void (*)(void* user, uint8_t* stream, int bytes);
  void SetPostMix(PostMix mix, void* user);
  // Bytes of effect PCM held.
  size_t EffectBytes() const;

  std::function<void(const std::string&)> onLog;  // stderr when unset

 private:
  struct MusicJob {
    int voice = -1;  // the one voice playing it
    synth::ClipRender render;
    std::shared_ptr<synth::PcmStream> stream;
  };
  static void Callback(void* self, uint8_t* stream, int bytes);
  void Warn(const std::string& line);
  void SayWarnings();                       // what the worker had to say, on the caller's thread
  void Say(const std::string& line) const;  // to whoever listens, or the terminal
  // The synthesiser's state is shared with the worker, which holds it for a slice at a time; a
  // caller waiting for it is let in between two slices.
  std::unique_lock<std::recursive_mutex> Hold() const;
  void StopWorker();
  void Work();
  void EnsureChannels(int count);
  bool SynthesiseSlice();
  void DropMusic(int voice);
  std::unordered_map<std::string, std::unique_ptr<EffectClip>> clips_;
  // Loops asked for before their clip arrived (the synthesiser is still at work): they start
  // when it does, so the menu theme is heard from the first seconds.
  struct PendingLoop {
    std::string clip;
    float volume;
  };
  std::unordered_map<int, PendingLoop> pendingLoops_;
  std::set<std::string> warned_;
  bool clipsExpected_ = false;
  int voices_ = 0;
  bool open_ = false, subsystem_ = false, paused_ = false;
  uint32_t device_ = 0;

  MusicMixer music_;
  EffectMixer effects_;
  PostMix postMix_ = nullptr;
  void* postMixUser_ = nullptr;
  std::vector<MusicJob> musicJobs_;  // the music being played, one render for each voice
  std::string assetsDir_;
  std::set<std::string> synthNames_, musicNames_, effectLoops_;
  std::vector<std::string> effectsToDo_;  // in the order to render them
  size_t nextEffect_ = 0;
  std::unique_ptr<synth::ClipRender> effect_;  // the effect being rendered
  std::string effectName_;

  mutable std::recursive_mutex state_;
  mutable std::atomic<int> waiting_{0};  // callers waiting for state_
  bool aside_ = false, stopWorker_ = false;
  std::condition_variable_any wake_;
  std::vector<std::string> toSay_;  // warnings from the worker
  std::atomic<bool> hasToSay_{false}, workLeft_{true};
#ifndef __EMSCRIPTEN__
  std::thread worker_;
#endif
};

}  // namespace eng
