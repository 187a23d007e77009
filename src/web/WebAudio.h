#pragma once
// The game's sound in the browser: the desktop's mixer (SdlAudio) plays the effects, and the music loops are
// streamed from the synthesiser's worker while they play, a chunk at a time a few seconds ahead
// of what is heard. A theme is a minute long: whole it would be 11 MB to render before it could
// start, to hand over and to keep; planning one on the main thread alone costs a slow phone
// three frames.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "engine/Audio.h"
#include "platform/sdl/SdlAudio.h"
#include "synth/Synth.h"

namespace web {

class WebAudio : public eng::AudioBackend {
 public:
  // How a stream is asked of the worker: begin rendering `clip` as stream `id`, send up to
  // `frames` more frames of it (they come back through Arrived), forget it.
  struct Worker {
    std::function<void(int id, const std::string& clip)> begin;
    std::function<void(int id, int frames)> more;
    std::function<void(int id)> end;
  };
  static constexpr size_t RING_FRAMES = 4 * eng::SdlAudio::SAMPLE_RATE;  // all that is held of a theme
  static constexpr size_t LEAD_FRAMES = 3 * eng::SdlAudio::SAMPLE_RATE;  // more is asked for below this
  static constexpr int CHUNK_FRAMES = eng::SdlAudio::SAMPLE_RATE / 2;    // the most one answer brings

  WebAudio(eng::SdlAudio& sdl, Worker worker) : sdl_(sdl), worker_(std::move(worker)) {}
  ~WebAudio() override;
  WebAudio(const WebAudio&) = delete;
  WebAudio& operator=(const WebAudio&) = delete;

  // Mixes the streams in after the effects (SdlAudio's post-mix hook); once the device is open.
  void Open();
  // What the worker found a clip to be: a music loop is streamed; anything else is SDL's, as a
  // registered clip. A loop asked for before its kind was known starts now.
  void Sorted(const std::string& clip, bool streamed);
  // A chunk of stream `id` (interleaved stereo); a stream stopped meanwhile drops it.
  void Arrived(int id, const int16_t* samples, size_t frames);
  // Each frame: asks for more of every stream whose lead runs short.
  void Update();
  size_t streams() const { return voices_.size(); }
  // Frames of music that arrived, and the loudest sample among them: what a test can hear.
  size_t framesArrived() const { return framesArrived_; }
  int loudest() const { return loudest_; }

  int NewVoice() override { return sdl_.NewVoice(); }
  void Play(int voice, const eng::AudioClip& clip, bool loop, float volume) override;
  void Stop(int voice) override;
  bool IsPlaying(int voice) const override;
  void SetPaused(bool paused) override;

 private:
  struct Voice {
    int id = 0;
    std::shared_ptr<synth::PcmStream> stream;
    bool asked = false;  // a request is on its way
  };
  struct Waiting {
    std::string clip;
    float volume;
  };
  static void PostMix(void* self, uint8_t* stream, int bytes);
  void EndStream(int voice);

  eng::SdlAudio& sdl_;
  Worker worker_;
  eng::MusicMixer mixer_;
  bool hooked_ = false;
  std::unordered_set<std::string> streamed_, sorted_;
  std::unordered_map<int, Voice> voices_;     // voice -> the stream it plays
  std::unordered_map<int, Waiting> waiting_;  // loops asked for before their kind was known
  int nextId_ = 1;
  size_t framesArrived_ = 0;
  int loudest_ = 0;
};

}  // namespace web
