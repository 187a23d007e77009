#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/Object.h"

namespace eng {

struct Keyframe {
  float time;
  float value;
};

struct AnimationEvent {
  float time;
  std::string function;  // an operation of the object's behaviours, called through Invoke
};

// Tracks are optional; an empty track leaves its property alone. Offsets are relative to the
// pose the object had when the animation first played.
struct AnimationClip {
  std::string name;
  float length = 1;
  bool loop = false;
  std::vector<Keyframe> posX, posY, scaleX, scaleY, alpha, rotation;
  std::vector<AnimationEvent> events;
};

class Animation : public Component {
 public:
  std::vector<std::shared_ptr<const AnimationClip>> clips;  // clips[0] is the default
  bool playAutomatically = true;                            // play the default clip whenever the object is activated
  bool unscaledTime = false;                                // keep running while the game is paused

  void Play();
  bool Play(const std::string& clipName);
  void Stop();  // stops and restores the rest pose
  bool isPlaying() const { return playing_; }
  const AnimationClip* current() const { return current_; }
  float time() const { return time_; }
  void Advance(float dt);

 protected:
  void OnAttached() override;
  void OnDetached() override;
  void OnActivated() override;
  void OnDeactivated() override;

 private:
  void Apply();
  void CaptureRest();
  void RestoreRest();
  const AnimationClip* current_ = nullptr;
  float time_ = 0;
  bool playing_ = false;
  bool restCaptured_ = false;
  Vector3 restPos_, restScale_{1, 1, 1};
  float restRot_ = 0, restAlpha_ = 1;
};

float Sample(const std::vector<Keyframe>& track, float t);

}  // namespace eng
