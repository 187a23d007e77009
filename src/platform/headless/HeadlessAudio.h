#pragma once
#include <functional>
#include <string>
#include <vector>

#include "engine/Audio.h"

namespace eng {

// No sound device: keeps each voice's playing state by its clip's length and records every
// play and stop, so tests can assert what a player would have heard.
class HeadlessAudio : public AudioBackend {
 public:
  struct Event {
    std::string clip;
    bool play;  // false: stop
    double time;
  };
  explicit HeadlessAudio(std::function<double()> clock = nullptr) : clock_(std::move(clock)) {}
  void SetClock(std::function<double()> clock) { clock_ = std::move(clock); }

  int NewVoice() override;
  void Play(int voice, const AudioClip& clip, bool loop, float volume) override;
  void Stop(int voice) override;
  bool IsPlaying(int voice) const override;

  // Tests read what was heard; a long headless run must not keep every sound forever, so the
  // oldest half is dropped once the log reaches this size (the counts then cover the rest).
  size_t maxEvents = 100000;
  std::vector<Event> events;
  int Plays(const std::string& clip) const;
  int Stops(const std::string& clip) const;
  bool Playing(const std::string& clip) const;  // any voice playing that clip now
  void Clear() { events.clear(); }

 private:
  struct Voice {
    const AudioClip* clip = nullptr;
    bool loop = false;
    bool playing = false;
    double start = 0;
  };
  double Now() const { return clock_ ? clock_() : 0; }
  void Record(const std::string& clip, bool play);
  std::function<double()> clock_;
  std::vector<Voice> voices_;
};

}  // namespace eng
