/*
 * Owns a scene's objects and routine slots and advances them by fixed ticks, together with input,
 * physics, animation and saving. Objects are created at once, but a build holds back their
 * activation until its outermost EndBuild, and destruction waits for the end of the tick.
 * Activation brings a behaviour its Awake and OnEnable and queues it for Start; Update runs only
 * after that. Routines live in slots that are marked dead when stopped or finished, and
 * CompactRoutines frees their frames once they are not running.
 */
#include "engine/Scene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/Preferences.h"

namespace eng {

// ---------------------------------------------------------------- routine frames
namespace {
// Coroutine frames come in a handful of sizes; recycle them per 64-byte bucket. The pool is the
// one thing scenes share: a frame is allocated before it knows its scene (it is given only its
// size), and what the pool holds is spare memory, not anybody's state, so a frame freed by one
// scene serves any other as well.
struct FramePool {
  static constexpr std::size_t BUCKET = 64;
  static constexpr int BUCKETS = 64;  // frames up to 4 KiB are pooled
  void* heads[BUCKETS] = {};
  void* Get(std::size_t size) {
    // Rounds up to whole buckets: 65 bytes go to bucket 2, a 128-byte block. Put has to reach the
    // same bucket from the same size, or a block would be handed out for frames it cannot hold.
    const std::size_t b = (size + BUCKET - 1) / BUCKET;
    if (b >= BUCKETS) return std::malloc(size);
    if (void* p = heads[b]) {
      // A free block stores the pointer to the next free one in its own first bytes, so the list
      // needs no extra memory.
      heads[b] = *static_cast<void**>(p);
      return p;
    }
    return std::malloc(b * BUCKET);
  }
  void Put(void* p, std::size_t size) {
    const std::size_t b = (size + BUCKET - 1) / BUCKET;
    if (b >= BUCKETS) {
      std::free(p);
      return;
    }
    *static_cast<void**>(p) = heads[b];
    heads[b] = p;
  }
};
FramePool& Frames() {
  static FramePool pool;
  return pool;
}
}  // namespace

void* Routine::promise_type::operator new(std::size_t size) {
  void* p = Frames().Get(size);
  if (!p) std::abort();
  return p;
}
void Routine::promise_type::operator delete(void* p, std::size_t size) noexcept {
  Frames().Put(p, size);
}

void Wait::await_suspend(Routine::Handle h) const noexcept {
  RoutineSlot* s = h.promise().slot;
  Scene& sc = s->owner->scene();
  s->waitStart = sc.time.time;
  // Below zero is reserved for NextFrame, so a negative wait counts as zero; it still resumes no
  // sooner than the next tick because of startedTick.
  s->waitSeconds = seconds < 0 ? 0 : seconds;
  s->startedTick = sc.time.tick;
}

void NextFrame::await_suspend(Routine::Handle h) const noexcept {
  RoutineSlot* s = h.promise().slot;
  Scene& sc = s->owner->scene();
  s->waitSeconds = -1;
  s->startedTick = sc.time.tick;
}

int Scene::InternName(std::string_view name) {
  // Unnamed routines share the id -1; other ids are positions in the list, so names must not be
  // removed or reordered while slots refer to them.
  if (name.empty()) return -1;
  auto& t = routineNames_;
  for (size_t i = 0; i < t.size(); ++i)
    if (t[i] == name) return static_cast<int>(i);
  t.emplace_back(name);
  return static_cast<int>(t.size() - 1);
}

// ---------------------------------------------------------------- scene
Scene::Scene(uint64_t seed) : random(seed) {
  for (auto& m : layerMask_) m = ~0ULL;
  routines_.reserve(256);
  activationScratch_.reserve(256);
  pairs_.reserve(256);
  prevPairs_.reserve(256);
}

Scene::~Scene() {
  destroyingAll_ = true;
  // Routine frames first: they may hold pointers into objects.
  for (auto* s : routines_) {
    if (s->handle) s->handle.destroy();
    delete s;
  }
  routines_.clear();
  for (auto* s : freeSlots_) delete s;
  // All OnDestroy calls come before the first delete, so a handler can still reach other objects.
  for (auto* o : objects_)
    for (auto& c : o->components_)
      if (auto* b = dynamic_cast<Behaviour*>(c.get())) {
        if (b->awake_) b->OnDestroy();
      }
  for (auto* o : objects_) delete o;
}

GameObject* Scene::CreateObject(std::string name, GameObject* parent) {
  auto* o = new GameObject(*this, std::move(name));
  o->id_ = nextId_++;
  objects_.push_back(o);
  if (parent) {
    o->parent_ = parent;
    parent->children_.push_back(o);
    parent->hasChildren_ = true;
  }
  if (building()) {
    built_.push_back(o);
  } else {
    o->activeInHierarchy_ = parent ? parent->activeInHierarchy_ : true;
    o->notified_ = o->activeInHierarchy_;
  }
  return o;
}

void Scene::BeginBuild() {
  ++buildDepth_;
}

void Scene::EndBuild() {
  // Only the outermost EndBuild settles anything; an unmatched call is ignored.
  if (buildDepth_ == 0 || --buildDepth_ > 0) return;
  std::vector<GameObject*> built;
  built.swap(built_);
  // Settle each built subtree from its top; objects built under an existing parent take
  // that parent's state.
  for (GameObject* o : built) {
    if (o->pendingDestroy_) continue;
    GameObject* p = o->parent_;
    const bool topOfBuild = !p || std::find(built.begin(), built.end(), p) == built.end();
    if (!topOfBuild) continue;
    const bool parentActive = p ? p->activeInHierarchy_ : true;
    o->Propagate(parentActive && o->activeSelf_);
  }
}

GameObject* Scene::Clone(const Template& t, Vector3 position) {
  BeginBuild();
  GameObject* root = t.build(*this);
  // Placed before EndBuild, so the root already stands at its position when the subtree is
  // activated.
  root->transform.SetPosition(position);
  root->transform.localRotation = 0;
  EndBuild();
  return root;
}

void Scene::Destroy(GameObject* obj) {
  if (!obj || obj->pendingDestroy_) return;
  // The flag hides the object from the finders and keeps it from being queued twice; the object
  // itself stays valid until FlushDestroys.
  obj->pendingDestroy_ = true;
  pendingDestroy_.push_back(obj);
}

GameObject* Scene::FindWithTag(std::string_view tag) const {
  for (auto* o : objects_)
    if (o->activeInHierarchy_ && !o->pendingDestroy_ && o->tag == tag) return o;
  return nullptr;
}

GameObject* Scene::Find(std::string_view name) const {
  for (auto* o : objects_)
    if (!o->pendingDestroy_ && o->name == name) return o;
  return nullptr;
}

void Scene::RegisterBehaviour(Behaviour* b) {
  behaviours_.Add(b, b->gameObject->activeInHierarchy_);
}

void Scene::Activate(GameObject* obj) {
  const size_t n = obj->components_.size();
  for (size_t i = 0; i < n && i < obj->components_.size(); ++i) {
    Component* c = obj->components_[i].get();
    auto* b = dynamic_cast<Behaviour*>(c);
    if (!b) {
      c->OnActivated();
      continue;
    }
    // An earlier callback may have switched the object off or destroyed it, so this is checked
    // before Awake and again after it.
    if (!obj->activeInHierarchy_ || obj->pendingDestroy_) return;
    if (!b->awake_) {
      b->awake_ = true;
      b->Awake();
      if (!obj->activeInHierarchy_ || obj->pendingDestroy_) return;
    }
    b->OnEnable();
    // Start is left to RunStarts, and the two flags keep a behaviour that is switched off and on
    // again from being queued twice.
    if (!b->started_ && !b->queuedForStart_) {
      b->queuedForStart_ = true;
      pendingStart_.push_back(b);
    }
  }
}

void Scene::Deactivate(GameObject* obj) {
  const size_t n = obj->components_.size();
  for (size_t i = 0; i < n && i < obj->components_.size(); ++i) {
    Component* c = obj->components_[i].get();
    auto* b = dynamic_cast<Behaviour*>(c);
    if (!b) {
      c->OnDeactivated();
      continue;
    }
    if (!b->awake_) continue;
    b->StopAllRoutines();
    b->OnDisable();
  }
}

// ---------------------------------------------------------------- tick
void Scene::Tick() {
  // Only deltaTime and time follow timeScale; at a scale of 0 time stands still while unscaledTime
  // and tick go on.
  time.deltaTime = static_cast<float>(time.fixedDeltaTime * time.timeScale);
  time.time += static_cast<double>(time.deltaTime);
  time.unscaledTime += time.fixedDeltaTime;
  ++time.tick;
  ProcessInput();
  StepPhysics();
  RunStarts();
  RunUpdates();
  ResumeRoutines();
  RunAnimations();
  // Late in the tick, so pointers to objects destroyed during the passes above stay valid until
  // those are over.
  FlushDestroys();
  SavePrefs();
}

void Scene::RunSeconds(double s) {
  // Rounded, as a quotient just under a whole number would otherwise lose a tick: 49.9999 becomes
  // 50.
  const int n = static_cast<int>(std::llround(s / time.fixedDeltaTime));
  RunTicks(n);
}

void Scene::RunStarts() {
  if (pendingStart_.empty()) return;
  // Behaviours queued while starting others wait for the next tick.
  const size_t n = pendingStart_.size();
  // The list is packed in place; keep never passes i, so no unread entry is overwritten. Indexing
  // is used because Start may append and move the storage.
  size_t keep = 0;
  for (size_t i = 0; i < n; ++i) {
    Behaviour* b = pendingStart_[i];
    if (b->started_) continue;
    GameObject* o = b->gameObject;
    if (o->pendingDestroy_) continue;
    if (!o->activeInHierarchy_) {
      pendingStart_[keep++] = b;
      continue;
    }
    b->started_ = true;
    b->queuedForStart_ = false;
    b->Start();
  }
  // Keep the waiting ones and whatever was queued during the pass.
  for (size_t i = n; i < pendingStart_.size(); ++i) pendingStart_[keep++] = pendingStart_[i];
  pendingStart_.resize(keep);
}

void Scene::RunUpdates() {
  // Behaviours added during the pass wait for the next tick.
  behaviours_.ForEachLive([](Component* c) {
    auto* b = static_cast<Behaviour*>(c);
    if (!b->started_) return;
    GameObject* o = b->gameObject;
    if (!o->activeInHierarchy_ || o->pendingDestroy_) return;
    b->Update();
  });
}

void Scene::StartRoutine(Behaviour* owner, Routine r, std::string_view name) {
  RoutineSlot* s;
  if (!freeSlots_.empty()) {
    s = freeSlots_.back();
    freeSlots_.pop_back();
  } else {
    s = new RoutineSlot();
  }
  *s = RoutineSlot{};
  s->handle = r.Release();
  s->current = s->handle;
  s->owner = owner;
  s->nameId = InternName(name);
  // Needed before the first resume: the waits find their slot through the promise, and steps
  // inherit it from there.
  s->handle.promise().slot = s;
  routines_.push_back(s);
  ++owner->routineCount_;
  // Runs at once up to its first wait.
  s->running = true;
  s->current.resume();
  s->running = false;
  // A routine may finish or be stopped before its first wait; either way its frame is left to
  // CompactRoutines.
  if (s->handle.done() || s->dead) {
    s->dead = true;
    routinesDirty_ = true;
  }
}

void Scene::StopRoutines(Behaviour* owner, std::string_view name, bool all) {
  // An empty name gives -1 and so stops the owner's unnamed routines.
  const int id = all ? -1 : InternName(name);
  for (RoutineSlot* s : routines_) {
    if (s->dead || s->owner != owner) continue;
    if (!all && s->nameId != id) continue;
    s->dead = true;  // frames are destroyed later, never while they run
    routinesDirty_ = true;
  }
}

void Scene::ResumeRoutines() {
  const size_t n = routines_.size();  // routines started during the pass wait for the next tick
  for (size_t i = 0; i < n; ++i) {
    RoutineSlot* s = routines_[i];
    if (s->dead) continue;
    // A wait begun in this tick ends in a later one at the earliest, so this pass resumes a
    // routine at most once per tick.
    if (s->startedTick >= time.tick) continue;
    if (s->waitSeconds >= 0) {
      const double elapsed = time.time - s->waitStart;
      // The small tolerance absorbs rounding: five steps of 0.02 may sum to slightly less than a
      // wait of 0.1 and would otherwise cost one more tick.
      if (elapsed + 1e-6 < s->waitSeconds) continue;
    }
    s->running = true;
    // Resumes the innermost step; when that finishes, its final awaiter passes control back to the
    // routine awaiting it.
    s->current.resume();
    s->running = false;
    if (s->handle.done()) {
      s->dead = true;
      routinesDirty_ = true;
    }
  }
  CompactRoutines();
}

// Frees the frames of stopped and finished routines; never one that is running right now.
void Scene::CompactRoutines() {
  if (!routinesDirty_) return;
  routinesDirty_ = false;
  size_t keep = 0;
  for (size_t i = 0; i < routines_.size(); ++i) {
    RoutineSlot* s = routines_[i];
    if (s->dead && !s->running) {
      // Destroying the started routine also destroys a step it is awaiting with co_await Step(),
      // because the temporary that owns the step lives in its frame.
      s->handle.destroy();
      s->handle = nullptr;
      --s->owner->routineCount_;
      freeSlots_.push_back(s);
    } else {
      routines_[keep++] = s;
    }
  }
  routines_.resize(keep);
}

void Scene::RunAnimations() {
  const float dt = time.deltaTime;
  const float udt = static_cast<float>(time.fixedDeltaTime);
  for (size_t i = 0; i < animations.size(); ++i) {
    Animation* a = animations[i];
    if (!a->isPlaying() || !a->gameObject->activeInHierarchy()) continue;
    a->Advance(a->unscaledTime ? udt : dt);
  }
  particleSystems.ForEachLive([dt](Component* c) {
    auto* p = static_cast<ParticleSystem*>(c);
    if (p->gameObject->activeInHierarchy()) p->Simulate(dt);
  });
}

void Scene::FlushDestroys() {
  if (!pendingDestroy_.empty()) {
    std::vector<GameObject*> list;
    // Objects that handlers destroy from here on go to a fresh list and wait for the next flush.
    list.swap(pendingDestroy_);
    // Only the tops of destroyed subtrees: their descendants go with them.
    std::vector<GameObject*> tops;
    for (GameObject* o : list) {
      bool under = false;
      for (GameObject* p = o->parent_; p && !under; p = p->parent_) under = p->pendingDestroy_;
      if (!under) tops.push_back(o);
    }
    for (GameObject* o : tops) DestroyNow(o);
    // Drop destroyed objects and components from the ordered lists.
    objects_.erase(std::remove(objects_.begin(), objects_.end(), nullptr), objects_.end());
    behaviours_.Compact();
    renderers.Compact();
    particleSystems.Compact();
    bodies.Compact();
    colliders.Compact();
  }
  // Routines killed by an object leaving the scene after the resume pass.
  CompactRoutines();
}

void Scene::DestroyNow(GameObject* o) {
  // Children go first (they may still be pending on their own, which is harmless).
  while (!o->children_.empty()) {
    GameObject* ch = o->children_.back();
    // Marked so that a handler calling Destroy on it during the teardown does not queue a pointer
    // about to dangle.
    ch->pendingDestroy_ = true;
    DestroyNow(ch);
  }
  o->activeInHierarchy_ = false;
  for (auto& c : o->components_)
    if (c->list_) c->list_->SetLive(c.get(), false);
  // OnDisable is due only where activation was announced; clearing the flag first keeps it from
  // being delivered twice.
  if (o->notified_) {
    o->notified_ = false;
    Deactivate(o);
  }
  for (auto& c : o->components_) {
    if (auto* b = dynamic_cast<Behaviour*>(c.get())) {
      b->StopAllRoutines();
      if (b->awake_) b->OnDestroy();
      // Whatever it was the one of, awake or assigned, the scene forgets it.
      singletons_.erase(std::remove_if(singletons_.begin(), singletons_.end(),
                                       [b](const SingletonEntry& e) { return e.behaviour == b; }),
                        singletons_.end());
      behaviours_.Remove(b);
      pendingStart_.erase(std::remove(pendingStart_.begin(), pendingStart_.end(), b), pendingStart_.end());
    }
    c->OnDetached();
  }
  // Routine frames of this object's behaviours must go before the behaviours do.
  for (size_t i = 0; i < routines_.size(); ++i) {
    RoutineSlot* s = routines_[i];
    if (s->owner && s->owner->gameObject == o) {
      s->dead = true;
      routinesDirty_ = true;
    }
  }
  CompactRoutines();
  if (o->parent_) {
    auto& sib = o->parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), o), sib.end());
    o->parent_->hasChildren_ = !sib.empty();
    o->parent_ = nullptr;
  }
  captures_.erase(
      std::remove_if(captures_.begin(), captures_.end(), [o](const PointerCapture& c) { return c.target == o; }),
      captures_.end());
  // Leaves a null in place instead of erasing, so the positions of the rest hold; FlushDestroys
  // removes the nulls after all tops are gone.
  std::replace(objects_.begin(), objects_.end(), o, static_cast<GameObject*>(nullptr));
  delete o;
}

void Scene::SavePrefs() {
  if (prefs && prefs->Dirty()) prefs->SaveIfDirty(realClock ? realClock() : time.unscaledTime);
}

// ---------------------------------------------------------------- camera and screen
float Scene::VisibleWidth() const {
  // The width follows from the height and the screen's shape: size 5 on a 1920 by 1080 screen
  // shows 10 units high and about 17.78 wide.
  return 2.0f * camera.orthographicSize / static_cast<float>(screen.height) * static_cast<float>(screen.width);
}
float Scene::LeftEdge() const {
  return camera.position.x - VisibleWidth() * 0.5f;
}
float Scene::BottomEdge() const {
  return camera.position.y - camera.orthographicSize;
}

Vector3 Scene::ScreenToWorldPoint(Vector3 p) const {
  const float h = 2.0f * camera.orthographicSize;
  // Screen coordinates start at the lower left; the middle of the screen gives the camera's x and
  // y, and z is passed through.
  return {LeftEdge() + p.x / static_cast<float>(screen.width) * VisibleWidth(),
          BottomEdge() + p.y / static_cast<float>(screen.height) * h, p.z};
}

int Scene::SortingLayerIndex(const std::string& name) const {
  for (size_t i = 0; i < sortingLayers.size(); ++i)
    if (sortingLayers[i] == name) return static_cast<int>(i);
  return 0;
}

void Scene::SetLayersCollide(int a, int b, bool collide) {
  if (a < 0 || a >= 32 || b < 0 || b >= 32) return;
  if (collide) {
    // Both masks change together so the answer does not depend on which layer is asked.
    layerMask_[a] |= (1ULL << b);
    layerMask_[b] |= (1ULL << a);
  } else {
    layerMask_[a] &= ~(1ULL << b);
    layerMask_[b] &= ~(1ULL << a);
  }
}

// ---------------------------------------------------------------- services
void Scene::SetSingleton(const void* key, Behaviour* behaviour) {
  for (auto it = singletons_.begin(); it != singletons_.end(); ++it)
    if (it->key == key) {
      if (behaviour)
        it->behaviour = behaviour;
      else
        singletons_.erase(it);
      return;
    }
  if (behaviour) singletons_.push_back({key, behaviour});
}

Preferences& Scene::PrefsOrMemory() {
  if (prefs) return *prefs;
  // Made on first use and then kept, so values set without a store can be read back while the
  // scene lives.
  if (!memoryPrefs_) memoryPrefs_ = std::make_unique<Preferences>();
  return *memoryPrefs_;
}

bool Scene::OpenURL(const std::string& url) {
  // Only secure web addresses leave the game; anything else is refused.
  if (url.rfind("https://", 0) != 0 || url.size() <= 8) {
    Log("refused to open a non-https address");
    return false;
  }
  for (char c : url)
    if (static_cast<unsigned char>(c) <= 0x20 || c == '"' || c == '\'' || c == '\\') {
      Log("refused to open a malformed address");
      return false;
    }
  return !services || services->OpenURL(url);
}

void Scene::Quit() {
  quitRequested = true;
  if (services) services->Quit();
}

void Scene::Log(const std::string& line) {
  // Keeps the latest 256 lines; the sink still receives each line.
  if (logLines.size() >= 256) logLines.erase(logLines.begin());
  logLines.push_back(line);
  if (logSink) logSink(line);
}

}  // namespace eng
