/*
 * Plays keyframed clips on an object by laying sampled tracks over a rest pose. Play captures that
 * pose and shows the first frame; each Advance then moves the time, applies the tracks and fires
 * the events passed on the way. Stopping a running clip puts the rest pose back, whereas a clip
 * that reaches its end leaves its last pose standing.
 */
#include "engine/Animation.h"

#include <algorithm>

#include "engine/Scene.h"

namespace eng {

// Keys must be in ascending time. Between (0, 0) and (2, 10), t = 0.5 gives 2.5; outside the track
// the nearest end value holds.
float Sample(const std::vector<Keyframe>& track, float t) {
  if (track.empty()) return 0;
  if (t <= track.front().time) return track.front().value;
  for (size_t i = 1; i < track.size(); ++i) {
    if (t <= track[i].time) {
      const Keyframe& a = track[i - 1];
      const Keyframe& b = track[i];
      const float span = b.time - a.time;
      const float u = span > 0 ? (t - a.time) / span : 1.0f;
      return a.value + (b.value - a.value) * u;
    }
  }
  return track.back().value;
}

void Animation::OnAttached() {
  scene().animations.push_back(this);
}
void Animation::OnDetached() {
  auto& v = scene().animations;
  // The scene's list holds a plain pointer, which would dangle if it stayed after the component is
  // gone.
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
}
void Animation::OnActivated() {
  if (playAutomatically && !clips.empty()) Play();
}
void Animation::OnDeactivated() {
  if (playing_) Stop();
}

namespace {
float* AlphaOf(GameObject* o) {
  if (auto* g = o->GetComponent<Graphic>()) return &g->color.a;
  if (auto* s = o->GetComponent<SpriteRenderer>()) return &s->color.a;
  if (auto* cg = o->GetComponent<CanvasGroup>()) return &cg->alpha;
  return nullptr;
}
}  // namespace

void Animation::CaptureRest() {
  // Captured only once: taking the pose again after a clip has moved the object would make the
  // offsets pile up from play to play.
  if (restCaptured_) return;
  restCaptured_ = true;
  restPos_ = gameObject->transform.localPosition;
  restScale_ = gameObject->transform.localScale;
  restRot_ = gameObject->transform.localRotation;
  if (float* a = AlphaOf(gameObject)) restAlpha_ = *a;
}

void Animation::RestoreRest() {
  if (!restCaptured_ || !current_) return;
  Transform& t = gameObject->transform;
  // Only properties the current clip drives are put back, so changes made elsewhere to the others
  // survive.
  if (!current_->posX.empty()) t.localPosition.x = restPos_.x;
  if (!current_->posY.empty()) t.localPosition.y = restPos_.y;
  if (!current_->scaleX.empty()) t.localScale.x = restScale_.x;
  if (!current_->scaleY.empty()) t.localScale.y = restScale_.y;
  if (!current_->rotation.empty()) t.localRotation = restRot_;
  if (!current_->alpha.empty())
    if (float* a = AlphaOf(gameObject)) *a = restAlpha_;
}

void Animation::Play() {
  if (!clips.empty()) Play(clips[0]->name);
}

bool Animation::Play(const std::string& clipName) {
  for (auto& c : clips) {
    if (c->name != clipName) continue;
    // Must come before current_ changes, since RestoreRest reads the old clip's tracks. Otherwise
    // a property the new clip doesn't drive would stay where the old one left it.
    if (playing_) RestoreRest();
    CaptureRest();
    current_ = c.get();
    time_ = 0;
    playing_ = true;
    Apply();
    // Events placed at the very start fire on the first advance.
    return true;
  }
  return false;
}

void Animation::Stop() {
  if (!playing_) return;
  RestoreRest();
  playing_ = false;
}

// Position and rotation add to the rest pose, scale and alpha multiply it: a sample of 0.5 turns a
// rest x of 4 into 4.5 and a rest scale of 2 into 1.
void Animation::Apply() {
  const AnimationClip& c = *current_;
  Transform& t = gameObject->transform;
  if (!c.posX.empty()) t.localPosition.x = restPos_.x + Sample(c.posX, time_);
  if (!c.posY.empty()) t.localPosition.y = restPos_.y + Sample(c.posY, time_);
  if (!c.scaleX.empty()) t.localScale.x = restScale_.x * Sample(c.scaleX, time_);
  if (!c.scaleY.empty()) t.localScale.y = restScale_.y * Sample(c.scaleY, time_);
  if (!c.rotation.empty()) t.localRotation = restRot_ + Sample(c.rotation, time_);
  if (!c.alpha.empty())
    if (float* a = AlphaOf(gameObject)) *a = restAlpha_ * Sample(c.alpha, time_);
}

void Animation::Advance(float dt) {
  if (!playing_ || !current_) return;
  const AnimationClip* clip = current_;
  const float from = time_;
  float to = time_ + dt;
  bool finished = false;
  bool wrapped = false;
  if (to >= clip->length) {
    // A looping clip of length 0 ends like a one-shot, which keeps the division below from
    // dividing by zero.
    if (clip->loop && clip->length > 0) {
      wrapped = true;
    } else {
      to = clip->length;
      finished = true;
    }
  }
  if (!wrapped) {
    time_ = to;
  } else {
    // Drops the whole rounds: length 2 and to = 4.5 leave 0.5.
    time_ = to - clip->length * static_cast<float>(static_cast<int>(to / clip->length));
  }
  Apply();
  // Cleared before the events, so that a clip started by one of them stays playing.
  if (finished) playing_ = false;
  // Events last: one may switch the object off or start another clip.
  const uint64_t myId = gameObject->id();
  auto fire = [&](float lo, float hi, bool includeLo) {
    for (const AnimationEvent& e : clip->events) {
      // The lower bound is normally left out, so an event on the border of two steps isn't fired
      // by both.
      const bool inside = (includeLo ? e.time >= lo : e.time > lo) && e.time <= hi;
      if (!inside) continue;
      const size_t n = gameObject->components().size();
      // The size is checked again each time because an invoked function may remove components;
      // ones added meanwhile are not called for this event.
      for (size_t i = 0; i < n && i < gameObject->components().size(); ++i)
        if (auto* b = dynamic_cast<Behaviour*>(gameObject->components()[i].get()))
          if (b->isAwake()) b->Invoke(e.function);
      if (!gameObject->activeInHierarchy() || gameObject->id() != myId || current_ != clip) return false;
    }
    return true;
  };
  const bool start = from == 0;
  if (!wrapped) {
    fire(from, to, start);
  } else if (fire(from, clip->length, start)) {
    // With length 2, a step from 1.9 to 2.1 fires the events after 1.9 up to 2, then those from 0
    // to 0.1.
    fire(0, time_, true);
  }
}

}  // namespace eng
