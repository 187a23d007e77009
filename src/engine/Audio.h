#pragma once
#include <string>

#include "engine/Object.h"

namespace eng {

struct AudioClip {
  std::string name;
  float length = 1;  // seconds
};

// What the platform's mixer offers: one voice per source.
class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  virtual int NewVoice() = 0;
  virtual void Play(int voice, const AudioClip& clip, bool loop, float volume) = 0;
  virtual void Stop(int voice) = 0;
  virtual bool IsPlaying(int voice) const = 0;
  virtual void SetPaused(bool paused) { (void)paused; }
};

class AudioSource : public Component {
 public:
  const AudioClip* clip = nullptr;
  bool loop = false;
  float volume = 1;
  void Play();  // from the beginning, also when already playing
  void Stop();
  bool isPlaying() const;

 private:
  mutable int voice_ = -1;
  int Voice() const;
};

}  // namespace eng
