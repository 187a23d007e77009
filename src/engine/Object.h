#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/Math.h"
#include "engine/Routine.h"

namespace eng {

class Scene;
class GameObject;
class Collider2D;

// Position, rotation (degrees about z) and scale relative to the parent.
struct Transform {
  Vector3 localPosition;
  float localRotation = 0;
  Vector3 localScale{1, 1, 1};

  GameObject* owner = nullptr;
  Vector3 position() const;  // world
  void SetPosition(Vector3 world);
  float rotation() const;  // world, degrees
  void SetRotation(float worldDegrees);
  Vector3 lossyScale() const;
  // All three world values in one walk up the parents (each of the above walks on its own).
  void World(Vector3& position, float& rotation, Vector3& lossyScale) const;
};

class Component;

// A registry of one kind of component in the order they were attached, with a bit per member
// that is set while its object is active in the scene. A pass over the live members skips idle
// pool members 64 at a time instead of visiting each; members leave by leaving a hole, which
// Compact closes at a quiet moment (the end of a tick).
class LiveList {
 public:
  void Add(Component* c, bool live);
  void Remove(Component* c);
  void SetLive(Component* c, bool live);
  void Compact();
  size_t size() const { return items_.size(); }  // holes included
  Component* at(size_t i) const { return items_[i]; }
  // Calls f on every live member, in order; a member switched on during the pass is met if it
  // comes later, one switched off is not. Only the members present when the pass began.
  template <class F>
  void ForEachLive(F&& f) const;
  // The live members as they are now, in order, appended to `out` (nothing of theirs is read),
  // but for those marked in `skip`.
  void GatherLive(std::vector<Component*>& out, const std::vector<uint64_t>* skip = nullptr) const;
  // A set of members as bits by their place, `words()` long.
  size_t words() const { return live_.size(); }
  static bool Marked(const std::vector<uint64_t>& bits, const Component* c);
  static void Mark(std::vector<uint64_t>& bits, const Component* c);

 private:
  bool IsLive(size_t i) const { return (live_[i / 64] >> (i % 64)) & 1; }
  // With thousands of members a pass waits on memory, not on arithmetic: the members a few
  // steps ahead, and their objects, are asked for early (idle ones are not: nobody reads them).
  void PrefetchAhead(size_t i) const;
  std::vector<Component*> items_;
  std::vector<uint64_t> live_;
  size_t holes_ = 0;
};

// A component starts on a cache line of its own: the passes of a tick read the first bytes of
// thousands of them (a body's velocity, a collider's shape, a behaviour's flags), and one that
// straddled two lines would cost two trips to memory instead of one.
class alignas(64) Component {
 public:
  virtual ~Component() = default;
  GameObject* gameObject = nullptr;
  Scene& scene() const;
  Transform& transform() const;

 protected:
  friend class GameObject;
  friend class Scene;
  // Engine components (colliders, particles, animation...) react to their object entering or
  // leaving the scene here; behaviours use the lifecycle below instead.
  virtual void OnActivated() {}
  virtual void OnDeactivated() {}
  virtual void OnAttached() {}
  virtual void OnDetached() {}

 private:
  friend class LiveList;
  LiveList* list_ = nullptr;  // the registry this component is in, if any
  uint32_t slot_ = 0;         // small, so that a collider's whole shape fits in its first line
};

// A game behaviour: lifecycle hooks, per-frame call, trigger contacts and timed routines.
class Behaviour : public Component {
 public:
  // Lifecycle, in the order the engine calls them.
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnTriggerEnter2D(Collider2D& other) { (void)other; }

  // Public operations bound by name (animation events, scene bindings). Derived classes test
  // their own names and fall back to their base class.
  virtual bool Invoke(std::string_view operation) {
    (void)operation;
    return false;
  }

  // Timed routines.
  void StartRoutine(Routine routine, std::string_view name = {});
  bool StartRoutine(std::string_view name);  // resolved by MakeRoutine, most derived first
  void StopRoutine(std::string_view name);
  void StopAllRoutines();
  int RunningRoutines() const { return routineCount_; }

  bool isAwake() const { return awake_; }
  bool isStarted() const { return started_; }

 protected:
  // Named routines: a class returns its own routine for a name it knows, else asks its base.
  virtual std::optional<Routine> MakeRoutine(std::string_view name) {
    (void)name;
    return std::nullopt;
  }

 private:
  friend class Scene;
  friend class GameObject;
  bool awake_ = false;
  bool started_ = false;
  bool queuedForStart_ = false;
  int routineCount_ = 0;
};

template <class F>
void LiveList::ForEachLive(F&& f) const {
  const size_t n = items_.size();
  const size_t words = (n + 63) / 64;
  for (size_t w = 0; w < words; ++w) {
    uint64_t seen = 0;  // bits of this word already visited
    for (;;) {
      uint64_t bits = live_[w] & ~seen;
      if (w == words - 1 && n % 64 != 0) bits &= (uint64_t{1} << (n % 64)) - 1;
      if (!bits) break;
      const int b = __builtin_ctzll(bits);
      seen |= (uint64_t{2} << b) - 1;  // this bit and every lower one
      const size_t i = w * 64 + static_cast<size_t>(b);
      PrefetchAhead(i);
      if (Component* c = items_[i]) f(c);
    }
  }
}

inline void LiveList::PrefetchAhead(size_t i) const {
  constexpr size_t AHEAD = 16;
  const size_t n = items_.size();
  if (i + AHEAD < n && IsLive(i + AHEAD)) __builtin_prefetch(items_[i + AHEAD]);
  if (i + AHEAD / 2 < n && IsLive(i + AHEAD / 2))
    if (const Component* c = items_[i + AHEAD / 2]) __builtin_prefetch(c->gameObject);
}

// What every pass of a tick reads of an object (its place, its parent, whether it is in the
// scene) comes first, and an object starts on a cache line of its own, so that a pass over
// thousands of them touches one line per object rather than two or three.
class alignas(64) GameObject {
  friend class Rigidbody2D;

 public:
  GameObject(Scene& scene, std::string name);
  ~GameObject();
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  Transform transform;

  Scene& scene() const { return *scene_; }
  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool value);
  bool CompareTag(std::string_view t) const { return tag == t; }
  bool pendingDestroy() const { return pendingDestroy_; }

  GameObject* parent() const { return parent_; }
  const std::vector<GameObject*>& children() const { return children_; }
  void SetParent(GameObject* newParent, bool keepWorldPosition = true);
  GameObject* Child(std::string_view childName) const;  // direct child by name
  // Every object below this one in pre-order (this object excluded).
  void GetDescendants(std::vector<GameObject*>& out) const;

  template <class T, class... Args>
  T* AddComponent(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = c.get();
    Attach(std::move(c), Updates<T>());
    return raw;
  }
  template <class T>
  T* GetComponent() const {
    for (auto& c : components_)
      if (auto* p = dynamic_cast<T*>(c.get())) return p;
    return nullptr;
  }
  template <class T>
  T* GetComponentInParent() const {
    for (const GameObject* o = this; o; o = o->parent_)
      if (auto* p = o->GetComponent<T>()) return p;
    return nullptr;
  }
  // Self first, then pre-order; inactive objects only when asked.
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    CollectInChildren<T>(this, includeInactive, out);
    return out;
  }
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (auto* p = GetComponent<T>()) return p;
    for (auto* ch : children_)
      if (auto* p = ch->GetComponentInChildren<T>(includeInactive)) return p;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  uint64_t id() const { return id_; }

 private:
  friend class Scene;
  template <class T>
  static void CollectInChildren(const GameObject* o, bool includeInactive, std::vector<T*>& out) {
    if (!includeInactive && !o->activeInHierarchy_) return;
    for (auto& c : o->components_)
      if (auto* p = dynamic_cast<T*>(c.get())) out.push_back(p);
    for (auto* ch : o->children_) CollectInChildren<T>(ch, includeInactive, out);
  }
  // Whether the per-frame pass has anything to call on a T: a behaviour whose class (or a base
  // between it and Behaviour) has an Update of its own. The others are never visited by it.
  template <class T>
  static constexpr bool Updates() {
    if constexpr (std::is_base_of_v<Behaviour, T>)
      return !std::is_same_v<decltype(&T::Update), void (Behaviour::*)()>;
    else
      return false;
  }
  void Attach(std::unique_ptr<Component> c, bool updates);
  void Propagate(bool newActive);
  void CollectChange(bool newActive, std::vector<GameObject*>& out);

  // The rest of the first cache line, after the transform.
  GameObject* parent_ = nullptr;
  Scene* scene_;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;
  bool notified_ = false;  // behaviours have been told the current activeInHierarchy_
  bool pendingDestroy_ = false;
  bool hasChildren_ = false;
  uint8_t bodyCount_ = 0;  // rigid bodies on this object

 public:
  std::string name;
  std::string tag = "Untagged";

 private:
  uint64_t id_;
  std::vector<GameObject*> children_;
  std::vector<std::unique_ptr<Component>> components_;
};

}  // namespace eng
