#include "engine/Object.h"

#include <algorithm>
#include <cmath>

#include "engine/Scene.h"

namespace eng {

namespace {
// Counter-clockwise about z, leaving z alone: (1, 0) by 90 degrees gives about (0, 1). The early
// return keeps unrotated values free of rounding.
Vector3 Rotate(Vector3 v, float degrees) {
  if (degrees == 0) return v;
  const float r = degrees * DEG2RAD;
  const float c = std::cos(r), s = std::sin(r);
  return {v.x * c - v.y * s, v.x * s + v.y * c, v.z};
}
}  // namespace

// One walk from the root down; every value is computed as position(), rotation() and
// lossyScale() would each compute it, to the last bit.
void Transform::World(Vector3& pos, float& rot, Vector3& scale) const {
  const GameObject* p = owner ? owner->parent() : nullptr;
  if (!p) {
    pos = localPosition, rot = localRotation, scale = localScale;
    return;
  }
  Vector3 pp, ps;
  float pr;
  p->transform.World(pp, pr, ps);
  // Parent scale first, then its rotation, then its place. With a parent at (10, 0), turned 90
  // degrees and scaled by 2, local (1, 0) becomes (2, 0), then (0, 2), then world (10, 2).
  const Vector3 scaled{localPosition.x * ps.x, localPosition.y * ps.y, localPosition.z * ps.z};
  pos = pp + Rotate(scaled, pr);
  rot = pr + localRotation;
  scale = {ps.x * localScale.x, ps.y * localScale.y, ps.z * localScale.z};
}

Vector3 Transform::position() const {
  const GameObject* p = owner ? owner->parent() : nullptr;
  if (!p) return localPosition;
  Vector3 pp, ps;
  float pr;
  p->transform.World(pp, pr, ps);
  const Vector3 scaled{localPosition.x * ps.x, localPosition.y * ps.y, localPosition.z * ps.z};
  return pp + Rotate(scaled, pr);
}

void Transform::SetPosition(Vector3 world) {
  const GameObject* p = owner ? owner->parent() : nullptr;
  if (!p) {
    localPosition = world;
    return;
  }
  Vector3 pp, ps;
  float pr;
  p->transform.World(pp, pr, ps);
  // Undoes the steps of position() in reverse: world (10, 2) under a parent at (10, 0), turned 90
  // degrees and scaled by 2, becomes (0, 2), then (2, 0), then local (1, 0).
  const Vector3 d = Rotate(world - pp, -pr);
  // A parent scale of zero flattens that axis, so no local value could reach the wanted place; 0
  // is stored instead of an infinity or NaN.
  localPosition = {ps.x != 0 ? d.x / ps.x : 0, ps.y != 0 ? d.y / ps.y : 0, ps.z != 0 ? d.z / ps.z : 0};
}

float Transform::rotation() const {
  const GameObject* p = owner ? owner->parent() : nullptr;
  return p ? p->transform.rotation() + localRotation : localRotation;
}

void Transform::SetRotation(float worldDegrees) {
  const GameObject* p = owner ? owner->parent() : nullptr;
  localRotation = p ? worldDegrees - p->transform.rotation() : worldDegrees;
}

Vector3 Transform::lossyScale() const {
  const GameObject* p = owner ? owner->parent() : nullptr;
  if (!p) return localScale;
  const Vector3 ps = p->transform.lossyScale();
  return {ps.x * localScale.x, ps.y * localScale.y, ps.z * localScale.z};
}

// A component is in one list at most, and a second Add is ignored, even with another `live` value.
void LiveList::Add(Component* c, bool live) {
  if (c->list_) return;
  c->list_ = this;
  c->slot_ = static_cast<uint32_t>(items_.size());
  items_.push_back(c);
  // Each word holds 64 members, so the 65th adds a second one. It must exist before SetLive writes
  // the new member's bit.
  if (items_.size() > live_.size() * 64) live_.push_back(0);
  SetLive(c, live);
}

void LiveList::Remove(Component* c) {
  if (c->list_ != this) return;
  SetLive(c, false);
  // Leaves a hole rather than erasing, because the other members' slots are indices into this
  // array and a pass may be walking it.
  items_[c->slot_] = nullptr;
  c->list_ = nullptr;
  ++holes_;
}

void LiveList::SetLive(Component* c, bool live) {
  // Slot 70, for example, is bit 6 of word 1.
  const uint64_t bit = uint64_t{1} << (c->slot_ % 64);
  uint64_t& word = live_[c->slot_ / 64];
  word = live ? word | bit : word & ~bit;
}

bool LiveList::Marked(const std::vector<uint64_t>& bits, const Component* c) {
  return (bits[c->slot_ / 64] >> (c->slot_ % 64)) & 1;
}
void LiveList::Mark(std::vector<uint64_t>& bits, const Component* c) {
  bits[c->slot_ / 64] |= uint64_t{1} << (c->slot_ % 64);
}

void LiveList::GatherLive(std::vector<Component*>& out, const std::vector<uint64_t>* skip) const {
  const size_t n = items_.size();
  for (size_t w = 0; w * 64 < n; ++w)
    for (uint64_t bits = live_[w] & (skip ? ~(*skip)[w] : ~uint64_t{0}); bits; bits &= bits - 1) {
      const size_t i = w * 64 + static_cast<size_t>(__builtin_ctzll(bits));
      if (i < n && items_[i]) out.push_back(items_[i]);
    }
}

// Closes the holes and keeps the order: A, hole, C becomes A, C, and C's slot goes from 2 to 1.
// Indices and bit sets made with Mark before this no longer match the members.
void LiveList::Compact() {
  if (holes_ == 0) return;
  holes_ = 0;
  std::vector<uint64_t> live(live_.size(), 0);
  size_t keep = 0;
  for (size_t i = 0; i < items_.size(); ++i) {
    Component* c = items_[i];
    if (!c) continue;
    if ((live_[i / 64] >> (i % 64)) & 1) live[keep / 64] |= uint64_t{1} << (keep % 64);
    c->slot_ = static_cast<uint32_t>(keep);
    items_[keep++] = c;
  }
  items_.resize(keep);
  // Rounded up to whole words: 64 members need one, 65 need two.
  live.resize((keep + 63) / 64);
  live_.swap(live);
}

Scene& Component::scene() const {
  return gameObject->scene();
}
Transform& Component::transform() const {
  return gameObject->transform;
}

void Behaviour::StartRoutine(Routine routine, std::string_view name) {
  if (!routine) return;
  // Like any engine, a routine cannot start on an object that is out of the scene.
  if (!gameObject->activeInHierarchy() || gameObject->pendingDestroy()) return;
  scene().StartRoutine(this, std::move(routine), name);
}

// True means that the name was known, not that the routine runs: an inactive object still refuses
// it.
bool Behaviour::StartRoutine(std::string_view name) {
  std::optional<Routine> r = MakeRoutine(name);
  if (!r) return false;
  StartRoutine(std::move(*r), name);
  return true;
}

void Behaviour::StopRoutine(std::string_view name) {
  if (routineCount_ > 0) scene().StopRoutines(this, name, false);
}

void Behaviour::StopAllRoutines() {
  if (routineCount_ > 0) scene().StopRoutines(this, {}, true);
}

GameObject::GameObject(Scene& scene, std::string n) : scene_(&scene), name(std::move(n)), id_(0) {
  // Without an owner a transform counts as having no parent, and its local values are taken as
  // world values.
  transform.owner = this;
}

GameObject::~GameObject() = default;

void GameObject::SetActive(bool value) {
  if (activeSelf_ == value) return;
  activeSelf_ = value;
  if (scene_->building()) return;  // the build's end settles activation
  // An object without a parent counts as under an active one. Under an inactive parent, switching
  // on changes only the object's own flag.
  const bool parentActive = parent_ ? parent_->activeInHierarchy_ : true;
  Propagate(parentActive && value);
}

void GameObject::CollectChange(bool newActive, std::vector<GameObject*>& out) {
  if (activeInHierarchy_ == newActive) return;
  // An object awaiting destruction can be switched off but not on again, and its children are not
  // reached either.
  if (newActive && pendingDestroy_) return;
  activeInHierarchy_ = newActive;
  // The registry bits change together with the flag, before any behaviour is told, so a pass
  // started from a callback sees the new state.
  for (auto& c : components_)
    if (c->list_) c->list_->SetLive(c.get(), newActive);
  out.push_back(this);
  // Switching on leaves out children that are off themselves, with all below them.
  for (GameObject* ch : children_)
    if (!newActive || ch->activeSelf_) ch->CollectChange(newActive, out);
}

// The whole subtree changes state first, then its behaviours are told in pre-order, so that a
// behaviour looking at its children while it wakes up sees them as they now are. A callback
// may toggle objects of the same subtree; whoever has not been told yet is told the state it
// ends up in, once.
void GameObject::Propagate(bool newActive) {
  if (activeInHierarchy_ == newActive) return;
  std::vector<GameObject*>& list = scene_->activationScratch_;
  // The scratch list is shared with nested calls made by callbacks. Each call works from its own
  // base and cuts the list back to it, and indices stay valid if the list grows and moves.
  const size_t base = list.size();
  CollectChange(newActive, list);
  for (size_t i = base; i < list.size(); ++i) {
    GameObject* o = list[i];
    // If A and B are switched on and A's callback switches B off, the nested call finds that B was
    // never told it was on, and this loop then finds it off, so B hears nothing.
    if (o->activeInHierarchy_ != newActive || o->notified_ == newActive) continue;
    // Set before the call, so that an object switching itself off in its own callback is still
    // told of that.
    o->notified_ = newActive;
    if (newActive)
      scene_->Activate(o);
    else
      scene_->Deactivate(o);
  }
  list.resize(base);
}

void GameObject::SetParent(GameObject* newParent, bool keepWorldPosition) {
  if (newParent == parent_ || newParent == this) return;
  // Read before the links change, since both depend on the old parent. World scale is not kept: it
  // follows the new parent.
  const Vector3 world = transform.position();
  const float rot = transform.rotation();
  if (parent_) {
    auto& sib = parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    parent_->hasChildren_ = !sib.empty();
  }
  parent_ = newParent;
  if (parent_) parent_->children_.push_back(this), parent_->hasChildren_ = true;
  if (keepWorldPosition) {
    transform.SetPosition(world);
    transform.SetRotation(rot);
  }
  if (!scene_->building()) {
    const bool parentActive = parent_ ? parent_->activeInHierarchy_ : true;
    // Moving between an active and an inactive parent switches the whole subtree, with the usual
    // callbacks.
    Propagate(parentActive && activeSelf_);
  }
}

// The first match in child order wins when names repeat.
GameObject* GameObject::Child(std::string_view childName) const {
  for (auto* c : children_)
    if (c->name == childName) return c;
  return nullptr;
}

void GameObject::GetDescendants(std::vector<GameObject*>& out) const {
  for (auto* c : children_) {
    out.push_back(c);
    c->GetDescendants(out);
  }
}

void GameObject::Attach(std::unique_ptr<Component> c, bool updates) {
  Component* raw = c.get();
  raw->gameObject = this;
  components_.push_back(std::move(c));
  raw->OnAttached();
  if (auto* b = dynamic_cast<Behaviour*>(raw); b && updates) scene_->RegisterBehaviour(b);
  if (!scene_->building() && activeInHierarchy_) {
    raw->OnActivated();
    if (auto* b = dynamic_cast<Behaviour*>(raw)) {
      b->awake_ = true;
      b->Awake();
      if (activeInHierarchy_ && !pendingDestroy_) {
        b->OnEnable();
        // Started and updated from the next tick on, as one that arrives with its object is.
        if (!b->started_ && !b->queuedForStart_) {
          b->queuedForStart_ = true;
          scene_->pendingStart_.push_back(b);
        }
      }
    }
  }
}

}  // namespace eng
