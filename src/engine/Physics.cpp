#include "engine/Physics.h"

#include <algorithm>
#include <cmath>

#include "engine/Scene.h"

namespace eng {

void Rigidbody2D::OnAttached() {
  scene().bodies.Add(this, gameObject->activeInHierarchy());
  ++gameObject->bodyCount_;
}
void Rigidbody2D::OnDetached() {
  scene().bodies.Remove(this);
  --gameObject->bodyCount_;
}

void Collider2D::OnAttached() {
  scene().colliders.Add(this, gameObject->activeInHierarchy());
}
void Collider2D::OnDetached() {
  scene().colliders.Remove(this);
}
void Collider2D::OnActivated() {
  serial_ = scene().NextColliderSerial();
  body_ = gameObject->GetComponentInParent<Rigidbody2D>();
}
void Collider2D::OnDeactivated() {
  serial_ = 0;
}

Bounds Collider2D::WorldBounds() const {
  Vector2 center;
  float radius;
  return WorldBoundsAt(gameObject->transform.position(), gameObject->transform.lossyScale(), center, radius);
}

Bounds BoxCollider2D::WorldBoundsAt(Vector3 p, Vector3 s, Vector2& center, float& r) const {
  center = {p.x + offset.x * s.x, p.y + offset.y * s.y};
  r = 0;
  return {{center.x, center.y, 0}, {std::fabs(size.x * s.x), std::fabs(size.y * s.y), 0}};
}

Vector2 CircleCollider2D::WorldCenter() const {
  const Vector3 s = gameObject->transform.lossyScale();
  const Vector3 p = gameObject->transform.position();
  return {p.x + offset.x * s.x, p.y + offset.y * s.y};
}
float CircleCollider2D::WorldRadius() const {
  const Vector3 s = gameObject->transform.lossyScale();
  return radius * std::max(std::fabs(s.x), std::fabs(s.y));
}
Bounds CircleCollider2D::WorldBoundsAt(Vector3 p, Vector3 s, Vector2& c, float& r) const {
  c = {p.x + offset.x * s.x, p.y + offset.y * s.y};
  r = radius * std::max(std::fabs(s.x), std::fabs(s.y));
  return {{c.x, c.y, 0}, {2 * r, 2 * r, 0}};
}

// The hot parts of these fit in their first cache line (see Component).
static_assert(sizeof(Rigidbody2D) <= 64 && sizeof(BoxCollider2D) <= 64 && sizeof(CircleCollider2D) <= 64);

namespace {
void SendEnter(GameObject* self, Collider2D& other, Rigidbody2D* body) {
  auto notify = [&](GameObject* o) {
    const size_t n = o->components().size();
    for (size_t i = 0; i < n && i < o->components().size(); ++i) {
      if (!o->activeInHierarchy()) return;
      if (auto* b = dynamic_cast<Behaviour*>(o->components()[i].get())) {
        if (b->isAwake()) b->OnTriggerEnter2D(other);
      }
    }
  };
  notify(self);
  if (body && body->gameObject != self && body->gameObject->activeInHierarchy()) notify(body->gameObject);
}

// The grid's cells are a few colliders wide; one that would cover more than this many cells
// (the ground, a boss) is tested against everything instead.
constexpr int32_t MAX_CELLS_PER_COLLIDER = 64;
constexpr float FAR_OUT = 1e9f;  // shapes out here (or broken) are left out of the grid

}  // namespace

// The exact test, on the shapes worked out for this tick: boxes by their world boxes, circles
// by centre and radius.
bool Scene::Overlap(const ColliderEntry& a, const ColliderEntry& b) const {
  if (a.max.y < b.min.y || b.max.y < a.min.y || a.max.x < b.min.x || b.max.x < a.min.x) return false;
  if (!a.circle && !b.circle) return true;
  if (a.circle && b.circle) {
    const Vector2 d = a.center - b.center;
    const float r = a.radius + b.radius;
    return d.x * d.x + d.y * d.y <= r * r;
  }
  const ColliderEntry& c = a.circle ? a : b;
  const ColliderEntry& box = a.circle ? b : a;
  const float qx = std::clamp(c.center.x, box.min.x, box.max.x), qy = std::clamp(c.center.y, box.min.y, box.max.y);
  const float dx = c.center.x - qx, dy = c.center.y - qy, r = c.radius;
  return dx * dx + dy * dy <= r * r;
}

void Scene::TestPair(const ColliderEntry& a, const ColliderEntry& b) {
  if (!LayersCollide(a.layer, b.layer)) return;
  if (!a.trigger && !b.trigger) return;
  if (a.body && a.body == b.body) return;
  if (!Overlap(a, b)) return;
  const uint32_t lo = std::min(a.serial, b.serial), hi = std::max(a.serial, b.serial);
  pairs_.push_back((static_cast<uint64_t>(lo) << 32) | hi);
  newContacts_.emplace_back(a.serial < b.serial ? a.c : b.c, a.serial < b.serial ? b.c : a.c);
}

// Few colliders: sorted on x and swept.
void Scene::FindPairsSweep() {
  order_.clear();
  for (size_t i = 0; i < sweep_.size(); ++i) order_.push_back({sweep_[i].min.x, static_cast<uint32_t>(i)});
  std::sort(order_.begin(), order_.end(), [](const SweepKey& a, const SweepKey& b) {
    return a.minX != b.minX ? a.minX < b.minX : a.index < b.index;
  });
  for (size_t i = 0; i < order_.size(); ++i) {
    const ColliderEntry& a = sweep_[order_[i].index];
    const float maxX = a.max.x;
    for (size_t j = i + 1; j < order_.size() && order_[j].minX <= maxX; ++j) TestPair(a, sweep_[order_[j].index]);
  }
}

// The layers whose colliders need not be in the grid's cells: every layer they meet is there.
// Such a collider looks into the cells it spans instead, which finds every pair it is in, so a
// crowd that meets little (shots, which meet enemies but not each other) is never filled in or
// tested against itself. Among the layers in play, the most crowded ones become probes first; a
// layer that meets itself, or one outside the matrix, stays in the cells.
uint32_t Scene::ProbeLayers() const {
  uint32_t present = 0;
  for (int l = 0; l < 32; ++l)
    if (layerCount_[l]) present |= uint32_t{1} << l;
  int byCount[32];
  int k = 0;
  for (int l = 0; l < 32; ++l)
    if (layerCount_[l]) byCount[k++] = l;
  std::sort(byCount, byCount + k, [this](int a, int b) {
    return layerCount_[a] != layerCount_[b] ? layerCount_[a] > layerCount_[b] : a < b;
  });
  uint32_t inCells = present, probes = 0;
  for (int i = 0; i < k; ++i) {
    const int l = byCount[i];
    const uint32_t meets = static_cast<uint32_t>(layerMask_[l]) & present;
    if ((meets >> l) & 1) continue;         // meets itself
    if ((meets & ~inCells) != 0) continue;  // meets a probe
    inCells &= ~(uint32_t{1} << l);
    probes |= uint32_t{1} << l;
  }
  return probes;
}

// Many colliders: a grid over the box that holds them all, of cells about four times the average
// collider (coarser if that would make more than a few cells per collider): finer cells put most
// colliders in two to four of them, and more entries cost more than the extra misses that coarser
// cells test. Each collider goes in every cell its box touches; a pair is tested only in the cell
// holding the lower-left corner of where their boxes meet, so no pair is tested twice, and that
// cell holds both whenever the boxes overlap. Linear in the colliders for any layout where each
// cell holds a bounded number.
//
// The passes walk one compact array of boxes in order, and the cells hold only indices into it:
// filling the cells scatters four bytes per entry into an array that stays in the nearest caches,
// where copies of whole boxes, one cache line apart each, waited on memory at every store.
void Scene::FindPairsGrid() {
  const size_t n = sweep_.size();
  big_.clear();
  double extent = 0;
  float x0 = FAR_OUT, y0 = FAR_OUT, x1 = -FAR_OUT, y1 = -FAR_OUT;
  size_t counted = 0;
  gridBoxes_.resize(n);
  std::fill(std::begin(layerCount_), std::end(layerCount_), 0);
  for (size_t i = 0; i < n; ++i) {
    const ColliderEntry& e = sweep_[i];
    GridBox& g = gridBoxes_[i];
    g.minX = e.min.x, g.minY = e.min.y, g.maxX = e.max.x, g.maxY = e.max.y;
    g.layer = e.layer;
    g.cellX = g.cellY = g.lastX = g.lastY = 0;
    // Far out (or turned inside out): the big list.
    if (!(e.min.x > -FAR_OUT && e.min.y > -FAR_OUT && e.max.x < FAR_OUT && e.max.y < FAR_OUT && e.min.x <= e.max.x &&
          e.min.y <= e.max.y)) {
      g.cellX = 1;  // an empty range: in no cell
      big_.push_back(static_cast<uint32_t>(i));
      continue;
    }
    if (e.layer >= 0 && e.layer < 32) ++layerCount_[e.layer];
    extent += std::max(e.max.x - e.min.x, e.max.y - e.min.y), ++counted;
    x0 = std::min(x0, e.min.x), y0 = std::min(y0, e.min.y);
    x1 = std::max(x1, e.max.x), y1 = std::max(y1, e.max.y);
  }
  const double w = counted ? static_cast<double>(x1) - x0 : 0, h = counted ? static_cast<double>(y1) - y0 : 0;
  double cell = counted ? 4 * extent / static_cast<double>(counted) : 1;
  const double most = 4.0 * static_cast<double>(counted) + 16;  // cells at most
  if ((w / cell + 1) * (h / cell + 1) > most) cell = std::max(cell, std::sqrt(w * h / most) * 1.01 + 1e-6);
  while ((w / cell + 1) * (h / cell + 1) > most) cell *= 1.25;  // a long thin field
  if (!(cell > 1e-6)) cell = 1e-6;
  const float inv = static_cast<float>(1 / cell);
  const int32_t cols = static_cast<int32_t>(w / cell) + 2, rows = static_cast<int32_t>(h / cell) + 2;
  const auto cellOf = [&](float v, float origin, int32_t count) {
    return std::clamp(static_cast<int32_t>((v - origin) * inv), 0, count - 1);
  };
  const uint32_t probes = ProbeLayers();
  const auto isProbe = [probes](int layer) { return layer >= 0 && layer < 32 && ((probes >> layer) & 1); };
  cellCount_.assign(static_cast<size_t>(cols) * static_cast<size_t>(rows) + 1, 0);
  for (size_t i = 0; i < n; ++i) {
    GridBox& g = gridBoxes_[i];
    if (g.cellX > g.lastX) continue;  // broken, already on the big list
    g.cellX = cellOf(g.minX, x0, cols), g.cellY = cellOf(g.minY, y0, rows);
    g.lastX = cellOf(g.maxX, x0, cols), g.lastY = cellOf(g.maxY, y0, rows);
    if (int64_t{g.lastX - g.cellX + 1} * int64_t{g.lastY - g.cellY + 1} > MAX_CELLS_PER_COLLIDER) {
      g.cellX = 1, g.lastX = 0;
      big_.push_back(static_cast<uint32_t>(i));
      continue;
    }
    if (isProbe(g.layer)) continue;  // looks into the cells later, is in none
    for (int32_t y = g.cellY; y <= g.lastY; ++y)
      for (int32_t x = g.cellX; x <= g.lastX; ++x) ++cellCount_[static_cast<size_t>(y * cols + x) + 1];
  }
  std::sort(big_.begin(), big_.end());
  // Counting sort of (cell, collider).
  const size_t cells = cellCount_.size() - 1;
  for (size_t c = 0; c < cells; ++c) cellCount_[c + 1] += cellCount_[c];
  cellItems_.resize(cellCount_[cells]);
  cellNext_.assign(cellCount_.begin(), cellCount_.end() - 1);
  for (size_t i = 0; i < n; ++i) {
    const GridBox& g = gridBoxes_[i];
    if (g.cellX > g.lastX || isProbe(g.layer)) continue;
    for (int32_t y = g.cellY; y <= g.lastY; ++y)
      for (int32_t x = g.cellX; x <= g.lastX; ++x)
        cellItems_[cellNext_[static_cast<size_t>(y) * static_cast<size_t>(cols) + static_cast<size_t>(x)]++] =
            static_cast<uint32_t>(i);
  }
  for (size_t c = 0; c < cells; ++c) {
    const uint32_t from = cellCount_[c], to = cellCount_[c + 1];
    if (to - from < 2) continue;
    const int32_t cx = static_cast<int32_t>(c % static_cast<size_t>(cols)),
                  cy = static_cast<int32_t>(c / static_cast<size_t>(cols));
    for (uint32_t p = from; p + 1 < to; ++p) {
      const uint32_t ai = cellItems_[p];
      const GridBox a = gridBoxes_[ai];
      for (uint32_t q = p + 1; q < to; ++q) {
        const uint32_t oi = cellItems_[q];
        const GridBox& o = gridBoxes_[oi];
        // All at once, with one branch: most pairs in a cell miss, each test one way or the
        // other at random, and a branch per test would be guessed wrong half the time. (The
        // shapes are finite here: broken ones never reach the grid.)
        const bool meet = (a.maxX >= o.minX) & (o.maxX >= a.minX) & (a.maxY >= o.minY) & (o.maxY >= a.minY) &
                          (std::max(a.cellX, o.cellX) == cx) & (std::max(a.cellY, o.cellY) == cy);
        if (!meet || !LayersCollide(a.layer, o.layer)) continue;
        TestPair(sweep_[ai], sweep_[oi]);
      }
    }
  }
  // The probes against what the cells hold, by the same rule of the cell where they meet.
  if (probes)
    for (size_t i = 0; i < n; ++i) {
      const GridBox a = gridBoxes_[i];
      if (a.cellX > a.lastX || !isProbe(a.layer)) continue;
      const uint64_t meets = layerMask_[a.layer];
      for (int32_t y = a.cellY; y <= a.lastY; ++y)
        for (int32_t x = a.cellX; x <= a.lastX; ++x) {
          const size_t c = static_cast<size_t>(y) * static_cast<size_t>(cols) + static_cast<size_t>(x);
          for (uint32_t q = cellCount_[c], to = cellCount_[c + 1]; q < to; ++q) {
            const uint32_t oi = cellItems_[q];
            const GridBox& o = gridBoxes_[oi];
            const bool layers = o.layer < 0 || o.layer >= 32 || ((meets >> o.layer) & 1);
            const bool meet = (a.maxX >= o.minX) & (o.maxX >= a.minX) & (a.maxY >= o.minY) & (o.maxY >= a.minY) &
                              (std::max(a.cellX, o.cellX) == x) & (std::max(a.cellY, o.cellY) == y) & layers;
            if (meet) TestPair(sweep_[i], sweep_[oi]);
          }
        }
    }
  // The big ones against everything (each other once).
  for (size_t k = 0; k < big_.size(); ++k) {
    const uint32_t i = big_[k];
    for (size_t j = 0; j < n; ++j) {
      const bool jBig = gridBoxes_[j].cellX > gridBoxes_[j].lastX;
      if (j == i || (jBig && j < i)) continue;
      TestPair(sweep_[i], sweep_[j]);
    }
  }
}

namespace {
// The live members gathered first, then visited with the next ones and their objects already
// on their way from memory: with thousands of objects these passes wait on memory, not on
// arithmetic. Nothing in them switches a member on or off.
template <class F>
void VisitLive(const LiveList& list, std::vector<Component*>& live, F&& f,
               const std::vector<uint64_t>* skip = nullptr) {
  live.clear();
  list.GatherLive(live, skip);
  constexpr size_t AHEAD = 16;
  const size_t n = live.size();
  for (size_t k = 0; k < n; ++k) {
    if (k + AHEAD < n) __builtin_prefetch(live[k + AHEAD]);
    if (k + AHEAD / 2 < n) {
      __builtin_prefetch(live[k + AHEAD / 2]->gameObject);  // its transform, parent and flags: one line
    }
    f(live[k]);
  }
}
}  // namespace

namespace {
// Gravity into the body's velocity, the velocity into its object's place.
void StepBody(Rigidbody2D* rb, Vector2 gravity, float dt) {
  GameObject* o = rb->gameObject;
  if (!o->activeInHierarchy()) return;
  if (rb->constraints == RigidbodyConstraints2D::FreezePosition) {
    rb->velocity = {0, 0};
    return;
  }
  rb->velocity.y += gravity.y * rb->gravityScale * dt;
  rb->velocity.x += gravity.x * rb->gravityScale * dt;
  if (dt != 0) {
    // Most bodies are at the top of the scene, where world and local places are one.
    const bool root = !o->parent();
    Vector3 p = root ? o->transform.localPosition : o->transform.position();
    p.x += rb->velocity.x * dt;
    p.y += rb->velocity.y * dt;
    if (root)
      o->transform.localPosition = p;
    else
      o->transform.SetPosition(p);
  }
}
}  // namespace

// A collider's world shape for this tick, into sweep_.
void Scene::AddShape(Collider2D* c) {
  ColliderEntry e{};
  e.c = c;
  e.body = c->body_;
  e.serial = c->serial_;
  e.layer = c->layer;
  e.trigger = c->isTrigger;
  e.circle = c->IsCircle();
  Vector3 pos, scale;
  float rot;
  const Transform& t = c->gameObject->transform;
  if (!c->gameObject->parent())
    pos = t.localPosition, rot = t.localRotation, scale = t.localScale;
  else
    t.World(pos, rot, scale);
  const Bounds b = c->WorldBoundsAt(pos, scale, e.center, e.radius);
  e.min = b.Min();
  e.max = b.Max();
  // A shape at a broken place or of a broken size (NaN, infinite) touches nothing, rather than
  // everything or whatever a sort of NaNs happens to leave next to it.
  if (!(std::isfinite(e.min.x) && std::isfinite(e.min.y) && std::isfinite(e.max.x) && std::isfinite(e.max.y))) return;
  if (e.circle && !(std::isfinite(e.center.x) && std::isfinite(e.center.y) && std::isfinite(e.radius))) return;
  sweep_.push_back(e);
}

// Every body steps, then every active collider's world shape is worked out, once. A collider
// whose object stands alone (at the top of the scene, with no children, moved by its one body)
// is met first, and its body steps right there: nothing else moves that object or is moved by
// it, so this is the very place and shape the two passes one after the other would give, for
// one visit to the object instead of two. The other bodies then step in their order, and the
// other colliders' shapes follow.
void Scene::StepPhysics() {
  const float dt = time.deltaTime;
  sweep_.clear();
  laterShapes_.clear();
  stepped_.assign(bodies.words(), 0);
  VisitLive(colliders, physicsLive_, [&](Component* comp) {
    auto* c = static_cast<Collider2D*>(comp);
    GameObject* o = c->gameObject;
    if (!o->activeInHierarchy() || c->serial_ == 0) return;
    Rigidbody2D* rb = c->body_;
    if (!rb || rb->gameObject != o || o->parent_ || o->hasChildren_ || o->bodyCount_ != 1) {
      laterShapes_.push_back(c);
      return;
    }
    if (!LiveList::Marked(stepped_, rb)) {
      LiveList::Mark(stepped_, rb);
      StepBody(rb, gravity, dt);
    }
    AddShape(c);
  });
  VisitLive(
      bodies, physicsLive_, [&](Component* c) { StepBody(static_cast<Rigidbody2D*>(c), gravity, dt); }, &stepped_);
  for (size_t k = 0; k < laterShapes_.size(); ++k) {
    if (k + 8 < laterShapes_.size()) __builtin_prefetch(laterShapes_[k + 8]->gameObject);
    AddShape(static_cast<Collider2D*>(laterShapes_[k]));
  }
  pairs_.clear();
  newContacts_.clear();
  if (static_cast<int>(sweep_.size()) < gridFrom)
    FindPairsSweep();
  else
    FindPairsGrid();
  // Keep only the pairs that did not overlap on the previous tick (newContacts_ is parallel
  // to pairs_ until here).
  std::vector<std::pair<Collider2D*, Collider2D*>>& fresh = newContacts_;
  size_t keep = 0;
  for (size_t k = 0; k < pairs_.size(); ++k)
    if (!std::binary_search(prevPairs_.begin(), prevPairs_.end(), pairs_[k])) fresh[keep++] = fresh[k];
  fresh.resize(keep);
  std::sort(pairs_.begin(), pairs_.end());
  prevPairs_.swap(pairs_);
  // Contacts in a stable order (older colliders first), each side told in turn; a handler
  // may switch either object off, which ends that contact for everyone after it.
  std::sort(fresh.begin(), fresh.end(), [](const auto& x, const auto& y) {
    return x.first->serial_ != y.first->serial_ ? x.first->serial_ < y.first->serial_
                                                : x.second->serial_ < y.second->serial_;
  });
  for (size_t k = 0; k < fresh.size(); ++k) {
    Collider2D* a = fresh[k].first;
    Collider2D* b = fresh[k].second;
    const uint32_t sa = a->serial_, sb = b->serial_;
    if (sa == 0 || sb == 0 || !a->gameObject->activeInHierarchy() || !b->gameObject->activeInHierarchy()) continue;
    SendEnter(a->gameObject, *b, a->body_);
    if (a->serial_ != sa || b->serial_ != sb || !a->gameObject->activeInHierarchy() ||
        !b->gameObject->activeInHierarchy())
      continue;
    SendEnter(b->gameObject, *a, b->body_);
  }
}

}  // namespace eng
