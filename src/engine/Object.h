#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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
};

class Component {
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

class GameObject {
 public:
  GameObject(Scene& scene, std::string name);
  ~GameObject();
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  std::string name;
  std::string tag = "Untagged";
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
    Attach(std::move(c));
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
  void Attach(std::unique_ptr<Component> c);
  void Propagate(bool newActive);
  void CollectChange(bool newActive, std::vector<GameObject*>& out);

  Scene* scene_;
  uint64_t id_;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;
  bool notified_ = false;  // behaviours have been told the current activeInHierarchy_
  bool pendingDestroy_ = false;
  GameObject* parent_ = nullptr;
  std::vector<GameObject*> children_;
  std::vector<std::unique_ptr<Component>> components_;
};

}  // namespace eng
