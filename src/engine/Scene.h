#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Animation.h"
#include "engine/Audio.h"
#include "engine/Object.h"
#include "engine/PairSet.h"
#include "engine/Physics.h"
#include "engine/Random.h"
#include "engine/Render.h"
#include "engine/Routine.h"
#include "engine/UI.h"

namespace eng {

class Preferences;

struct Time {
  double fixedDeltaTime = 1.0 / 60.0;
  float timeScale = 1;
  float deltaTime = 0;      // fixedDeltaTime * timeScale of the current tick
  double time = 0;          // game time: sum of deltaTime
  double unscaledTime = 0;  // sum of fixedDeltaTime
  uint64_t tick = 0;        // ticks run so far
};

// Orthographic camera looking at the world.
struct Camera {
  Vector2 position;
  float orthographicSize = 6;  // half the visible height in world units
  // Moves the picture of the world only (a camera shake): the edges and everything in play
  // ignore it, and the UI is not moved.
  Vector2 shake;
};

// The game's logical viewport in pixels; its aspect is fixed for the whole run.
struct Screen {
  int width = 1920;
  int height = 1080;
};

// A recipe that builds an object hierarchy (behaviours and references wired) and the
// position it is stored at.
struct Template {
  std::string name;
  std::function<GameObject*(Scene&)> build;
  Vector3 position;
};

// Everything the scene asks of the machine besides drawing and sound.
class Services {
 public:
  virtual ~Services() = default;
  // True when a browser (or a stand-in for one) took the address.
  virtual bool OpenURL(const std::string& url) {
    (void)url;
    return false;
  }
  virtual void Quit() {}
  // Shakes the game controllers, if any: strength 0..1, for the given milliseconds.
  virtual void Rumble(float strength, int milliseconds) {
    (void)strength;
    (void)milliseconds;
  }
};

enum class PointerPhase { Down, Up, Move };
struct PointerEvent {
  PointerPhase phase;
  int pointerId = 0;
  Vector2 position;  // screen pixels, origin top-left, y down
};
enum class Key { Space, Up, W, Escape, P, Return, F11, Backspace, Other };
struct KeyEvent {
  Key key;
  bool down;
};

// One UI element to draw, in draw order, with its rectangle in canvas units.
struct UIDrawItem {
  GameObject* object;
  Canvas* canvas;
  Rect rect;
  Vector2 scale;  // accumulated scale (for text sizes)
  float rotation;
  float alpha;  // accumulated colour alpha of the element
};

// A world drawable in draw order.
struct WorldDrawItem {
  Renderer* renderer = nullptr;  // sprite or strip
  ParticleSystem* particles = nullptr;
  int layer = 0, order = 0;
  uint64_t seq = 0;
};

class Scene {
 public:
  explicit Scene(uint64_t seed = 1);
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  // --- objects ---
  GameObject* CreateObject(std::string name, GameObject* parent = nullptr);
  // While building, objects get no lifecycle calls; EndBuild awakens and enables whatever
  // ended up active. Builds nest.
  void BeginBuild();
  void EndBuild();
  bool building() const { return buildDepth_ > 0; }
  GameObject* Clone(const Template& t, Vector3 position);
  GameObject* Clone(const Template& t) { return Clone(t, t.position); }
  void Destroy(GameObject* obj);  // at the end of the tick
  GameObject* FindWithTag(std::string_view tag) const;
  GameObject* Find(std::string_view name) const;  // first object (active or not) by name
  const std::vector<GameObject*>& objects() const { return objects_; }

  // --- time and the tick ---
  Time time;
  Random random;
  void Tick();
  void RunTicks(int n) {
    for (int i = 0; i < n; ++i) Tick();
  }
  void RunSeconds(double s);

  // --- camera, screen, edges ---
  Camera camera;
  Screen screen;
  float VisibleWidth() const;
  float LeftEdge() const;  // world x of screen point (0, 0)
  float RightEdge() const { return LeftEdge() + VisibleWidth(); }
  float BottomEdge() const;  // world y of screen point (0, 0)
  float TopEdge() const { return BottomEdge() + 2 * camera.orthographicSize; }
  // Screen point (pixels, origin bottom-left) to world units.
  Vector3 ScreenToWorldPoint(Vector3 p) const;

  // --- physics ---
  Vector2 gravity{0, -9.81f};
  void SetLayersCollide(int a, int b, bool collide);
  bool LayersCollide(int a, int b) const {
    if (a < 0 || a >= 32 || b < 0 || b >= 32) return true;
    return (layerMask_[a] >> b) & 1ULL;
  }

  // --- sorting layers ---
  std::vector<std::string> sortingLayers{"Default"};
  int SortingLayerIndex(const std::string& name) const;

  // --- input ---
  void PushPointer(PointerEvent e) { pointerQueue_.push_back(e); }
  void PushKey(KeyEvent e) { keyQueue_.push_back(e); }
  std::function<void(const KeyEvent&)> onKey;  // keyboard shortcuts, set by the game's content
  // Topmost raycast target under a screen point (pixels, top-left origin), or null. While a
  // modal layer is shown, only what lies inside the topmost one counts.
  GameObject* RaycastUI(Vector2 screenPos);
  // The topmost shown screen or popup (the last one drawn), or null.
  UILayer* TopUILayer() const;
  Vector2 ScreenToCanvas(Vector2 screenPos) const;  // top-left pixels to canvas units

  // --- drawing order ---
  void BuildWorldDrawList(std::vector<WorldDrawItem>& out) const;
  void BuildUIDrawList(std::vector<UIDrawItem>& out) const;

  // --- services ---
  AudioBackend* audio = nullptr;
  Services* services = nullptr;
  // What the player may see next (screens, parts of the world; shown now or not), for a drawer
  // that prepares their art ahead of the frame that shows them. Set by the game's content.
  std::function<void(std::vector<const GameObject*>& ui, std::vector<const GameObject*>& world)> artAhead;
  Preferences* prefs = nullptr;
  // `prefs`, or when the scene was given none a memory-only store of its own: such a scene still
  // plays, it just forgets, and never shares what it remembers with another scene.
  Preferences& PrefsOrMemory();
  std::function<double()> realClock;     // seconds, monotonic; for the save retry back-off
  bool OpenURL(const std::string& url);  // https only; false when refused or nothing could open it
  void Quit();
  bool quitRequested = false;
  void Log(const std::string& line);
  std::function<void(const std::string&)> logSink;
  std::vector<std::string> logLines;  // kept for tests and reports (last 256)

  // --- behaviours the scene holds one of (engine/SceneSingleton.h), by their class's key ---
  Behaviour* Singleton(const void* key) const {
    for (const SingletonEntry& e : singletons_)
      if (e.key == key) return e.behaviour;
    return nullptr;
  }
  void SetSingleton(const void* key, Behaviour* behaviour);  // null forgets the key's

  // --- registries (engine internals and the platform's drawing code) ---
  LiveList renderers;        // of Renderer
  LiveList particleSystems;  // of ParticleSystem
  std::vector<Canvas*> canvases;
  std::vector<Animation*> animations;
  LiveList bodies;     // of Rigidbody2D
  LiveList colliders;  // of Collider2D

  // Routine scheduler (used by Behaviour).
  void StartRoutine(Behaviour* owner, Routine r, std::string_view name);
  void StopRoutines(Behaviour* owner, std::string_view name, bool all);
  size_t RoutineCount() const { return routines_.size(); }
  int InternName(std::string_view name);
  uint32_t NextColliderSerial() { return ++colliderSerial_; }
  // Contact pairs of the last physics step, as (older serial << 32 | newer serial), sorted.
  const std::vector<uint64_t>& ContactPairs() const {
    std::sort(prevPairs_.begin(), prevPairs_.end());  // kept in the order found, for tests and tools
    return prevPairs_;
  }
  // The broad phase: fewer colliders than this are sorted and swept on x, which is quickest for
  // a handful; more go through a grid, which stays linear however they are spread (a sweep on x
  // meets everything above and below in a crowded field: already at a hundred colliders the grid
  // costs less). Both find the very same pairs.
  int gridFrom = 64;

 private:
  friend class GameObject;
  friend class Behaviour;
  void ProcessInput();
  void StepPhysics();
  void RunStarts();
  void RunUpdates();
  void ResumeRoutines();
  void CompactRoutines();
  void RunAnimations();
  void FlushDestroys();
  void SavePrefs();
  void Activate(GameObject* obj);
  void Deactivate(GameObject* obj);
  void RegisterBehaviour(Behaviour* b);
  void DestroyNow(GameObject* obj);
  void CollectUI(GameObject* o, Canvas* canvas, Rect parent, Vector2 parentScale, float alpha,
                 std::vector<UIDrawItem>& out) const;

  std::vector<GameObject*> objects_;  // creation order; owned
  LiveList behaviours_;               // those with an Update of their own, in creation order
  std::vector<Behaviour*> pendingStart_;
  std::vector<GameObject*> pendingDestroy_;
  std::vector<GameObject*> built_;
  std::vector<GameObject*> activationScratch_;
  int buildDepth_ = 0;
  uint64_t nextId_ = 1;

  std::vector<std::string> routineNames_;  // interned names of routines, by id
  std::vector<RoutineSlot*> routines_;     // start order
  std::vector<RoutineSlot*> freeSlots_;
  bool routinesDirty_ = false;

  std::vector<PointerEvent> pointerQueue_;
  std::vector<KeyEvent> keyQueue_;
  struct PointerCapture {
    int pointerId;
    GameObject* target;
  };
  std::vector<PointerCapture> captures_;
  mutable std::vector<UIDrawItem> uiScratch_;

  // A collider as the contact pass sees it, its world shape worked out once for the tick, in two
  // arrays by the same place: the box and layer, which the broad phase reads for every
  // collider, and what only a pair whose boxes meet needs.
  struct ShapeBox {
    float minX, minY, maxX, maxY;
    int layer;
  };
  struct ShapeDetail {
    Collider2D* c;
    Rigidbody2D* body;
    Vector2 center;  // circles: centre and radius
    float radius;
    uint32_t serial;
    bool circle, trigger;
  };
  bool Overlap(uint32_t a, uint32_t b) const;
  void TestPair(uint32_t a, uint32_t b);
  void FindPairsSweep();
  void FindPairsGrid();
  void AddShape(Collider2D* c);
  std::vector<Component*> laterShapes_;  // colliders whose shapes wait until every body has stepped
  std::vector<uint64_t> stepped_;        // bodies stepped with their collider, by place in `bodies`
  uint32_t ProbeLayers() const;
  // Of the shapes of this tick that are not far out: how many on each layer, the sum of their
  // sizes and the box that holds them all, gathered as they are worked out.
  static constexpr float FAR_OUT = 1e9f;  // shapes out here (or broken) are left out of the grid
  struct ShapeTally {
    uint32_t layerCount[32] = {};
    double extent = 0;
    size_t counted = 0;
    float x0 = FAR_OUT, y0 = FAR_OUT, x1 = -FAR_OUT, y1 = -FAR_OUT;
  };
  ShapeTally tally_;
  static bool FarOut(const ShapeBox& e);
  std::vector<ShapeBox> shapes_;
  std::vector<ShapeDetail> details_;
  std::vector<Component*> physicsLive_;  // the live members of a registry, gathered for one pass
  // The grid's two kinds of collider. A resident is in the cells: its box, the first cell it is
  // in (column and row), its layer and its place in shapes_; the cells hold copies of the
  // residents, each with the column of its cell, so that a look into a row of cells reads one
  // stretch of memory, and what it reads is already the box. A probe (most colliders, when
  // shots are many) looks into the cells it spans, from its first one to its last; the probes go
  // cell by cell, so that those side by side read the same cells while they are at hand.
  struct Resident {
    float minX, minY, maxX, maxY;
    int32_t cellX, cellY;
    int layer;
    uint32_t shape;
  };
  struct CellEntry {
    Resident r;
    int32_t x;
  };
  struct Probe {
    uint32_t shape;
    int32_t cellX, cellY, lastX, lastY;
  };
  std::vector<Resident> residents_;
  std::vector<uint32_t> cellCount_, cellNext_;  // where each cell's entries begin, cell after cell
  std::vector<CellEntry> cellEntries_;
  std::vector<Probe> probes_, probesByCell_;
  std::vector<uint32_t> probeCount_;  // where each cell's probes (by their first cell) begin
  std::vector<uint32_t> big_;         // entries too big or too far out for the grid
  std::vector<uint8_t> isBig_;        // by place in shapes_, while big_ has any
  std::vector<uint64_t> pairs_;
  mutable std::vector<uint64_t> prevPairs_;
  PairSet lastPairs_;  // prevPairs_, to be asked of
  struct SweepKey {
    float minX;
    uint32_t index;
  };
  std::vector<SweepKey> order_;
  std::vector<std::pair<Collider2D*, Collider2D*>> newContacts_;
  uint32_t colliderSerial_ = 0;
  uint64_t layerMask_[32];
  bool destroyingAll_ = false;
  struct SingletonEntry {
    const void* key;
    Behaviour* behaviour;
  };
  std::vector<SingletonEntry> singletons_;
  std::unique_ptr<Preferences> memoryPrefs_;
};

}  // namespace eng
