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

}  // namespace

// The exact test, on the shapes worked out for this tick: boxes by their world boxes, circles
// by centre and radius.
bool Scene::Overlap(uint32_t i, uint32_t j) const {
  const ShapeBox &a = shapes_[i], &b = shapes_[j];
  if (a.maxY < b.minY || b.maxY < a.minY || a.maxX < b.minX || b.maxX < a.minX) return false;
  const ShapeDetail &da = details_[i], &db = details_[j];
  if (!da.circle && !db.circle) return true;
  if (da.circle && db.circle) {
    const Vector2 d = da.center - db.center;
    const float r = da.radius + db.radius;
    return d.x * d.x + d.y * d.y <= r * r;
  }
  const ShapeDetail& c = da.circle ? da : db;
  const ShapeBox& box = da.circle ? b : a;
  const float qx = std::clamp(c.center.x, box.minX, box.maxX), qy = std::clamp(c.center.y, box.minY, box.maxY);
  const float dx = c.center.x - qx, dy = c.center.y - qy, r = c.radius;
  return dx * dx + dy * dy <= r * r;
}

// Far out, or turned inside out: left out of the grid's cells.
bool Scene::FarOut(const ShapeBox& e) {
  return !(e.minX > -FAR_OUT && e.minY > -FAR_OUT && e.maxX < FAR_OUT && e.maxY < FAR_OUT && e.minX <= e.maxX &&
           e.minY <= e.maxY);
}

void Scene::TestPair(uint32_t i, uint32_t j) {
  if (!LayersCollide(shapes_[i].layer, shapes_[j].layer)) return;
  const ShapeDetail &a = details_[i], &b = details_[j];
  if (!a.trigger && !b.trigger) return;
  if (a.body && a.body == b.body) return;
  if (!Overlap(i, j)) return;
  const uint32_t lo = std::min(a.serial, b.serial), hi = std::max(a.serial, b.serial);
  pairs_.push_back((static_cast<uint64_t>(lo) << 32) | hi);
  newContacts_.emplace_back(a.serial < b.serial ? a.c : b.c, a.serial < b.serial ? b.c : a.c);
}

// Few colliders: sorted on x and swept.
void Scene::FindPairsSweep() {
  order_.clear();
  for (size_t i = 0; i < shapes_.size(); ++i) order_.push_back({shapes_[i].minX, static_cast<uint32_t>(i)});
  std::sort(order_.begin(), order_.end(), [](const SweepKey& a, const SweepKey& b) {
    return a.minX != b.minX ? a.minX < b.minX : a.index < b.index;
  });
  for (size_t i = 0; i < order_.size(); ++i) {
    const uint32_t a = order_[i].index;
    const float maxX = shapes_[a].maxX;
    for (size_t j = i + 1; j < order_.size() && order_[j].minX <= maxX; ++j) TestPair(a, order_[j].index);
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
    if (tally_.layerCount[l]) present |= uint32_t{1} << l;
  int byCount[32];
  int k = 0;
  for (int l = 0; l < 32; ++l)
    if (tally_.layerCount[l]) byCount[k++] = l;
  std::sort(byCount, byCount + k, [this](int a, int b) {
    return tally_.layerCount[a] != tally_.layerCount[b] ? tally_.layerCount[a] > tally_.layerCount[b] : a < b;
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
// The shapes are read in order from their compact array of boxes. The cells hold copies of the
// residents' boxes (the fewer colliders, when shots are many), so that they stay in the nearest
// caches; the probes are sorted by their first cell, and a run of probes side by side reads the
// same few cells over again, where probes in the order of their registry went all over the grid
// and waited on memory at every look.
void Scene::FindPairsGrid() {
  const size_t n = shapes_.size();
  big_.clear();
  residents_.clear();
  probes_.clear();
  const double extent = tally_.extent;
  const float x0 = tally_.x0, y0 = tally_.y0, x1 = tally_.x1, y1 = tally_.y1;
  const size_t counted = tally_.counted;
  const double w = counted ? static_cast<double>(x1) - x0 : 0, h = counted ? static_cast<double>(y1) - y0 : 0;
  double cell = counted ? 4 * extent / static_cast<double>(counted) : 1;
  const double most = 4.0 * static_cast<double>(counted) + 16;  // cells at most
  if ((w / cell + 1) * (h / cell + 1) > most) cell = std::max(cell, std::sqrt(w * h / most) * 1.01 + 1e-6);
  while ((w / cell + 1) * (h / cell + 1) > most) cell *= 1.25;  // a long thin field
  if (!(cell > 1e-6)) cell = 1e-6;
  const float inv = static_cast<float>(1 / cell);
  const int32_t cols = static_cast<int32_t>(w / cell) + 2, rows = static_cast<int32_t>(h / cell) + 2;
  const size_t stride = static_cast<size_t>(cols);
  const auto cellOf = [&](float v, float origin, int32_t count) {
    return std::clamp(static_cast<int32_t>((v - origin) * inv), 0, count - 1);
  };
  const uint32_t probes = ProbeLayers();
  const auto isProbe = [probes](int layer) { return layer >= 0 && layer < 32 && ((probes >> layer) & 1); };
  // Each collider to the big list, the probes or the residents; the residents counted by cell.
  cellCount_.assign(stride * static_cast<size_t>(rows) + 1, 0);
  probeCount_.assign(cellCount_.size(), 0);
  for (size_t i = 0; i < n; ++i) {
    const ShapeBox& g = shapes_[i];
    const auto index = static_cast<uint32_t>(i);
    if (FarOut(g)) {
      big_.push_back(index);
      continue;
    }
    const int32_t cx = cellOf(g.minX, x0, cols), cy = cellOf(g.minY, y0, rows);
    const int32_t lx = cellOf(g.maxX, x0, cols), ly = cellOf(g.maxY, y0, rows);
    if (int64_t{lx - cx + 1} * int64_t{ly - cy + 1} > MAX_CELLS_PER_COLLIDER) {
      big_.push_back(index);
      continue;
    }
    if (isProbe(g.layer)) {
      probes_.push_back({index, cx, cy, lx, ly});  // looks into the cells later, is in none
      ++probeCount_[static_cast<size_t>(cy) * stride + static_cast<size_t>(cx) + 1];
      continue;
    }
    residents_.push_back({g.minX, g.minY, g.maxX, g.maxY, cx, cy, g.layer, index});
    for (int32_t y = cy; y <= ly; ++y)
      for (int32_t x = cx; x <= lx; ++x) ++cellCount_[static_cast<size_t>(y) * stride + static_cast<size_t>(x) + 1];
  }
  // Counting sort of (cell, resident).
  const size_t cells = cellCount_.size() - 1;
  for (size_t c = 0; c < cells; ++c) cellCount_[c + 1] += cellCount_[c], probeCount_[c + 1] += probeCount_[c];
  probesByCell_.resize(probes_.size());
  for (const Probe& p : probes_)
    probesByCell_[probeCount_[static_cast<size_t>(p.cellY) * stride + static_cast<size_t>(p.cellX)]++] = p;
  cellEntries_.resize(cellCount_[cells]);
  cellNext_.assign(cellCount_.begin(), cellCount_.end() - 1);
  for (size_t r = 0; r < residents_.size(); ++r) {
    const Resident& g = residents_[r];
    const int32_t lx = cellOf(g.maxX, x0, cols), ly = cellOf(g.maxY, y0, rows);
    for (int32_t y = g.cellY; y <= ly; ++y)
      for (int32_t x = g.cellX; x <= lx; ++x)
        cellEntries_[cellNext_[static_cast<size_t>(y) * stride + static_cast<size_t>(x)]++] = {g, x};
  }
  for (size_t c = 0; c < cells; ++c) {
    const uint32_t from = cellCount_[c], to = cellCount_[c + 1];
    if (to - from < 2) continue;
    const int32_t cx = static_cast<int32_t>(c % stride), cy = static_cast<int32_t>(c / stride);
    for (uint32_t p = from; p + 1 < to; ++p) {
      const Resident a = cellEntries_[p].r;
      for (uint32_t q = p + 1; q < to; ++q) {
        const Resident& o = cellEntries_[q].r;
        // All at once, with one branch: most pairs in a cell miss, each test one way or the
        // other at random, and a branch per test would be guessed wrong half the time. (The
        // shapes are finite here: broken ones never reach the grid.)
        const int meet = int{a.maxX >= o.minX} & (o.maxX >= a.minX) & (a.maxY >= o.minY) & (o.maxY >= a.minY) &
                         (std::max(a.cellX, o.cellX) == cx) & (std::max(a.cellY, o.cellY) == cy);
        if (!meet || !LayersCollide(a.layer, o.layer)) continue;
        TestPair(a.shape, o.shape);
      }
    }
  }
  // The probes against what the cells hold, by the same rule of the cell where they meet.
  for (const Probe& p : probesByCell_) {
    const uint32_t i = p.shape;
    const ShapeBox& a = shapes_[i];
    const int32_t ax = p.cellX, ay = p.cellY, lx = p.lastX, ly = p.lastY;
    const uint64_t meets = layerMask_[a.layer];
    // A row's cells lie one after the other: their entries are looked through in one go, each
    // knowing its cell.
    for (int32_t y = ay; y <= ly; ++y) {
      const size_t row = static_cast<size_t>(y) * stride;
      for (uint32_t q = cellCount_[row + static_cast<size_t>(ax)], to = cellCount_[row + static_cast<size_t>(lx) + 1];
           q < to; ++q) {
        const CellEntry& e = cellEntries_[q];
        const Resident& o = e.r;
        const bool layers = o.layer < 0 || o.layer >= 32 || ((meets >> o.layer) & 1);
        const int meet = int{a.maxX >= o.minX} & (o.maxX >= a.minX) & (a.maxY >= o.minY) & (o.maxY >= a.minY) &
                         (std::max(ax, o.cellX) == e.x) & (std::max(ay, o.cellY) == y) & layers;
        if (meet) TestPair(i, o.shape);
      }
    }
  }
  // The big ones against everything (each other once).
  if (big_.empty()) return;
  isBig_.assign(n, 0);
  for (const uint32_t i : big_) isBig_[i] = 1;
  for (const uint32_t i : big_)
    for (size_t j = 0; j < n; ++j) {
      if (j == i || (isBig_[j] && j < i)) continue;
      TestPair(i, static_cast<uint32_t>(j));
    }
}

namespace {
// The live members gathered first, then visited with the next ones and their objects already
// on their way from memory: with thousands of objects these passes wait on memory, not on
// arithmetic. Nothing in them switches a member on or off.
// `also` gives another line that a member's visit reads (a collider's body), asked for with its
// object.
template <class F, class Also>
void VisitLive(const LiveList& list, std::vector<Component*>& live, F&& f, Also&& also,
               const std::vector<uint64_t>* skip = nullptr) {
  live.clear();
  list.GatherLive(live, skip);
  constexpr size_t AHEAD = 16;
  const size_t n = live.size();
  for (size_t k = 0; k < n; ++k) {
    if (k + AHEAD < n) __builtin_prefetch(live[k + AHEAD]);
    if (k + AHEAD / 2 < n) {
      const Component* next = live[k + AHEAD / 2];
      __builtin_prefetch(next->gameObject);  // its transform, parent and flags: one line
      __builtin_prefetch(also(next));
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

// A collider's world shape for this tick, into shapes_ and details_.
void Scene::AddShape(Collider2D* c) {
  ShapeDetail d;
  d.c = c;
  d.body = c->body_;
  d.serial = c->serial_;
  d.trigger = c->isTrigger;
  d.circle = c->IsCircle();
  Vector3 pos, scale;
  float rot;
  const Transform& t = c->gameObject->transform;
  if (!c->gameObject->parent())
    pos = t.localPosition, rot = t.localRotation, scale = t.localScale;
  else
    t.World(pos, rot, scale);
  // Called by class, not through the table: the two kinds' own shapes, worked out in line.
  const Bounds b =
      d.circle ? static_cast<CircleCollider2D*>(c)->CircleCollider2D::WorldBoundsAt(pos, scale, d.center, d.radius)
               : static_cast<BoxCollider2D*>(c)->BoxCollider2D::WorldBoundsAt(pos, scale, d.center, d.radius);
  const Vector3 min = b.Min(), max = b.Max();
  // A shape at a broken place or of a broken size (NaN, infinite) touches nothing, rather than
  // everything or whatever a sort of NaNs happens to leave next to it.
  if (!(std::isfinite(min.x) && std::isfinite(min.y) && std::isfinite(max.x) && std::isfinite(max.y))) return;
  if (d.circle && !(std::isfinite(d.center.x) && std::isfinite(d.center.y) && std::isfinite(d.radius))) return;
  const ShapeBox box{min.x, min.y, max.x, max.y, c->layer};
  shapes_.push_back(box);
  details_.push_back(d);
  // What the grid needs to know of them all, while the box is at hand.
  if (FarOut(box)) return;
  ShapeTally& tally = tally_;
  if (box.layer >= 0 && box.layer < 32) ++tally.layerCount[box.layer];
  tally.extent += std::max(box.maxX - box.minX, box.maxY - box.minY), ++tally.counted;
  tally.x0 = std::min(tally.x0, box.minX), tally.y0 = std::min(tally.y0, box.minY);
  tally.x1 = std::max(tally.x1, box.maxX), tally.y1 = std::max(tally.y1, box.maxY);
}

// Every body steps, then every active collider's world shape is worked out, once. A collider
// whose object stands alone (at the top of the scene, with no children, moved by its one body)
// is met first, and its body steps right there: nothing else moves that object or is moved by
// it, so this is the very place and shape the two passes one after the other would give, for
// one visit to the object instead of two. The other bodies then step in their order, and the
// other colliders' shapes follow.
void Scene::StepPhysics() {
  const float dt = time.deltaTime;
  shapes_.clear();
  details_.clear();
  tally_ = ShapeTally{};
  laterShapes_.clear();
  stepped_.assign(bodies.words(), 0);
  VisitLive(
      colliders, physicsLive_,
      [&](Component* comp) {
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
      },
      [](const Component* c) -> const void* { return static_cast<const Collider2D*>(c)->body_; });
  VisitLive(
      bodies, physicsLive_, [&](Component* c) { StepBody(static_cast<Rigidbody2D*>(c), gravity, dt); },
      [](const Component* c) -> const void* { return c; }, &stepped_);
  // These are mostly children (an enemy's hull on its turning body): the parent's line is read
  // too, and asked for once the child's has come.
  const size_t later = laterShapes_.size();
  for (size_t k = 0; k < later; ++k) {
    if (k + 16 < later) __builtin_prefetch(laterShapes_[k + 16]);
    if (k + 8 < later) __builtin_prefetch(laterShapes_[k + 8]->gameObject);
    if (k + 4 < later) __builtin_prefetch(laterShapes_[k + 4]->gameObject->parent());
    AddShape(static_cast<Collider2D*>(laterShapes_[k]));
  }
  pairs_.clear();
  newContacts_.clear();
  if (static_cast<int>(shapes_.size()) < gridFrom)
    FindPairsSweep();
  else
    FindPairsGrid();
  // Keep only the pairs that did not overlap on the previous tick (newContacts_ is parallel
  // to pairs_ until here).
  std::vector<std::pair<Collider2D*, Collider2D*>>& fresh = newContacts_;
  size_t keep = 0;
  for (size_t k = 0; k < pairs_.size(); ++k)
    if (!lastPairs_.Contains(pairs_[k])) fresh[keep++] = fresh[k];
  fresh.resize(keep);
  lastPairs_.Reset(pairs_.size());
  for (const uint64_t p : pairs_) lastPairs_.Insert(p);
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
