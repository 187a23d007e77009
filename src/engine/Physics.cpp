#include "engine/Physics.h"

#include <algorithm>
#include <cmath>

#include "engine/Scene.h"

namespace eng {

void Rigidbody2D::OnAttached() {
  scene().bodies.push_back(this);
}
void Rigidbody2D::OnDetached() {
  auto& v = scene().bodies;
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

void Collider2D::OnAttached() {
  scene().colliders.push_back(this);
}
void Collider2D::OnDetached() {
  auto& v = scene().colliders;
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
}
void Collider2D::OnActivated() {
  serial_ = scene().NextColliderSerial();
  body_ = gameObject->GetComponentInParent<Rigidbody2D>();
}
void Collider2D::OnDeactivated() {
  serial_ = 0;
}

Bounds BoxCollider2D::WorldBounds() const {
  const Vector3 s = gameObject->transform.lossyScale();
  const Vector3 p = gameObject->transform.position();
  return {{p.x + offset.x * s.x, p.y + offset.y * s.y, 0}, {std::fabs(size.x * s.x), std::fabs(size.y * s.y), 0}};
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
Bounds CircleCollider2D::WorldBounds() const {
  const Vector2 c = WorldCenter();
  const float r = WorldRadius();
  return {{c.x, c.y, 0}, {2 * r, 2 * r, 0}};
}

namespace {
bool Overlap(const Collider2D* a, const Bounds& ba, const Collider2D* b, const Bounds& bb) {
  const Vector3 amin = ba.Min(), amax = ba.Max(), bmin = bb.Min(), bmax = bb.Max();
  if (amax.y < bmin.y || bmax.y < amin.y || amax.x < bmin.x || bmax.x < amin.x) return false;
  const bool ca = a->IsCircle(), cb = b->IsCircle();
  if (!ca && !cb) return true;
  if (ca && cb) {
    auto* x = static_cast<const CircleCollider2D*>(a);
    auto* y = static_cast<const CircleCollider2D*>(b);
    const Vector2 d = x->WorldCenter() - y->WorldCenter();
    const float r = x->WorldRadius() + y->WorldRadius();
    return d.x * d.x + d.y * d.y <= r * r;
  }
  const auto* c = static_cast<const CircleCollider2D*>(ca ? a : b);
  const Bounds& box = ca ? bb : ba;
  const Vector2 cc = c->WorldCenter();
  const Vector3 mn = box.Min(), mx = box.Max();
  const float qx = std::clamp(cc.x, mn.x, mx.x), qy = std::clamp(cc.y, mn.y, mx.y);
  const float dx = cc.x - qx, dy = cc.y - qy, r = c->WorldRadius();
  return dx * dx + dy * dy <= r * r;
}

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
}  // namespace

void Scene::StepPhysics() {
  const float dt = time.deltaTime;
  for (size_t i = 0; i < bodies.size(); ++i) {
    Rigidbody2D* rb = bodies[i];
    GameObject* o = rb->gameObject;
    if (!o->activeInHierarchy()) continue;
    if (rb->constraints == RigidbodyConstraints2D::FreezePosition) {
      rb->velocity = {0, 0};
      continue;
    }
    rb->velocity.y += gravity.y * rb->gravityScale * dt;
    rb->velocity.x += gravity.x * rb->gravityScale * dt;
    if (dt != 0) {
      Vector3 p = o->transform.position();
      p.x += rb->velocity.x * dt;
      p.y += rb->velocity.y * dt;
      o->transform.SetPosition(p);
    }
  }

  // Sort and sweep on x over the active colliders.
  sweep_.clear();
  for (Collider2D* c : colliders)
    if (c->gameObject->activeInHierarchy() && c->serial_ != 0) sweep_.push_back({c, c->WorldBounds()});
  std::sort(sweep_.begin(), sweep_.end(),
            [](const ColliderEntry& a, const ColliderEntry& b) { return a.b.Min().x < b.b.Min().x; });
  pairs_.clear();
  newContacts_.clear();
  for (size_t i = 0; i < sweep_.size(); ++i) {
    const float maxX = sweep_[i].b.Max().x;
    for (size_t j = i + 1; j < sweep_.size() && sweep_[j].b.Min().x <= maxX; ++j) {
      Collider2D* a = sweep_[i].c;
      Collider2D* b = sweep_[j].c;
      if (!a->isTrigger && !b->isTrigger) continue;
      if (a->body_ && a->body_ == b->body_) continue;
      if (!LayersCollide(a->layer, b->layer)) continue;
      if (!Overlap(a, sweep_[i].b, b, sweep_[j].b)) continue;
      const uint32_t lo = std::min(a->serial_, b->serial_), hi = std::max(a->serial_, b->serial_);
      pairs_.push_back((static_cast<uint64_t>(lo) << 32) | hi);
      if (a->serial_ > b->serial_) std::swap(a, b);
      newContacts_.emplace_back(a, b);
    }
  }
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
