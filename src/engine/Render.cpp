/*
 * Registers renderers and particle systems with their scene, measures world bounds, runs particle
 * bursts and builds the sorted draw list. Components enter the scene's lists on attach and leave
 * them on detach; activation can start the particles and deactivation clears them. Live particles
 * fill the front of one array, added by Emit and thinned by Simulate. BuildWorldDrawList gathers
 * both kinds and sorts them together.
 */
#include "engine/Render.h"

#include <algorithm>
#include <cmath>

#include "engine/Scene.h"

namespace eng {

void Renderer::OnAttached() {
  scene().renderers.Add(this, gameObject->activeInHierarchy());
}
void Renderer::OnDetached() {
  scene().renderers.Remove(this);
}
void Renderer::SetSortingLayerName(const std::string& layerName) {
  sortingLayer = scene().SortingLayerIndex(layerName);
}
std::string Renderer::sortingLayerName() const {
  const auto& l = scene().sortingLayers;
  return sortingLayer >= 0 && sortingLayer < static_cast<int>(l.size()) ? l[sortingLayer] : std::string();
}

Vector2 SpriteRenderer::WorldSize() const {
  // One non-zero component is enough to make the override apply whole: a size of {2, 0} gives a
  // height of 0, not the sprite's height.
  if (size.x != 0 || size.y != 0) return size;
  if (!sprite) return {0, 0};
  return {sprite->width / sprite->pixelsPerUnit, sprite->height / sprite->pixelsPerUnit};
}

namespace {
Bounds RotatedBox(Vector3 center, float w, float h, float degrees) {
  if (degrees == 0) return {center, {w, h, 0}};
  const float r = degrees * DEG2RAD;
  // The result is the upright box around the turned one: 4 by 2 at 90 degrees becomes 2 by 4.
  // Absolute values make this hold in every quadrant.
  const float c = std::fabs(std::cos(r)), s = std::fabs(std::sin(r));
  return {center, {w * c + h * s, w * s + h * c, 0}};
}
}  // namespace

Bounds SpriteRenderer::bounds() const {
  const Vector2 ws = WorldSize();
  const Vector3 sc = gameObject->transform.lossyScale();
  const float w = std::fabs(ws.x * sc.x), h = std::fabs(ws.y * sc.y);
  const Vector2 pv = sprite ? sprite->pivot : Vector2{0.5f, 0.5f};
  Vector3 c = gameObject->transform.position();
  c.x += (0.5f - pv.x) * ws.x * sc.x;
  c.y += (0.5f - pv.y) * ws.y * sc.y;
  return RotatedBox(c, w, h, gameObject->transform.rotation());
}

Bounds MeshRenderer::bounds() const {
  const Vector3 sc = gameObject->transform.lossyScale();
  return RotatedBox(gameObject->transform.position(), std::fabs(size.x * sc.x), std::fabs(size.y * sc.y),
                    gameObject->transform.rotation());
}

// ---------------------------------------------------------------- particles
void ParticleSystem::OnAttached() {
  scene().particleSystems.Add(this, gameObject->activeInHierarchy());
}
void ParticleSystem::OnDetached() {
  scene().particleSystems.Remove(this);
}
void ParticleSystem::OnActivated() {
  if (playOnEnable) Play();
}
void ParticleSystem::OnDeactivated() {
  Clear();
}

void ParticleSystem::Play() {
  // The array only grows here and Emit stops at its size, so later plays reuse the storage unless
  // maxParticles was raised.
  if (static_cast<int>(particles_.size()) < maxParticles) particles_.resize(maxParticles);
  alive_ = 0;
  emitting_ = true;
  emitTime_ = 0;
  emitAccum_ = 0;
  Emit(burstCount);
  if (duration <= 0) emitting_ = false;
}

void ParticleSystem::Stop() {
  emitting_ = false;
}
void ParticleSystem::Clear() {
  alive_ = 0;
  emitting_ = false;
}

void ParticleSystem::Emit(int n) {
  Random& rnd = scene().random;
  const Vector3 origin = gameObject->transform.position();
  for (int i = 0; i < n && alive_ < static_cast<int>(particles_.size()); ++i) {
    Particle& p = particles_[alive_++];
    const float ang = rnd.Range(angleMin, angleMax) * DEG2RAD;
    const float sp = rnd.Range(speedMin, speedMax);
    p.position = origin;
    p.velocity = {std::cos(ang) * sp, std::sin(ang) * sp};
    p.age = 0;
    p.lifetime = rnd.Range(lifetimeMin, lifetimeMax);
    p.rotation = rnd.Range(0.0f, 360.0f);
    p.spin = rnd.Range(-180.0f, 180.0f);
  }
}

void ParticleSystem::Simulate(float dt) {
  if (dt <= 0) return;
  if (emitting_) {
    emitTime_ += dt;
    emitAccum_ += emissionRate * dt;
    // Whole particles are taken and the fraction carried over: at 30 per second and a dt of 0.02,
    // each step adds 0.6, so the first emits none and the second emits one, leaving 0.2.
    const int n = static_cast<int>(emitAccum_);
    emitAccum_ -= static_cast<float>(n);
    Emit(n);
    if (emitTime_ >= duration) emitting_ = false;
  }
  // Clamped at zero so that a large drag or a long step halts a particle instead of reversing it.
  const float damp = drag > 0 ? std::max(0.0f, 1.0f - drag * dt) : 1.0f;
  for (int i = 0; i < alive_;) {
    Particle& p = particles_[i];
    p.age += dt;
    if (p.age >= p.lifetime) {
      // The last live particle fills the gap and i stays put, so the moved one is aged in this
      // same pass. Order is not kept.
      p = particles_[--alive_];
      continue;
    }
    p.velocity.y += gravity * dt;
    p.velocity = p.velocity * damp;
    p.position.x += p.velocity.x * dt;
    p.position.y += p.velocity.y * dt;
    p.rotation += p.spin * dt;
    ++i;
  }
}

// ---------------------------------------------------------------- draw order
void Scene::BuildWorldDrawList(std::vector<WorldDrawItem>& out) const {
  out.clear();
  renderers.ForEachLive([&](Component* c) {
    auto* r = static_cast<Renderer*>(c);
    if (!r->enabled || !r->gameObject->activeInHierarchy()) return;
    out.push_back({r, nullptr, r->sortingLayer, r->sortingOrder, r->gameObject->id()});
  });
  particleSystems.ForEachLive([&](Component* c) {
    auto* p = static_cast<ParticleSystem*>(c);
    if (!p->gameObject->activeInHierarchy() || p->aliveCount() == 0) return;
    out.push_back({nullptr, p, p->sortingLayer, p->sortingOrder, p->gameObject->id()});
  });
  std::sort(out.begin(), out.end(), [](const WorldDrawItem& a, const WorldDrawItem& b) {
    if (a.layer != b.layer) return a.layer < b.layer;
    if (a.order != b.order) return a.order < b.order;
    // Ids rise in creation order, so within the same layer and order the newer object comes later
    // in the list.
    return a.seq < b.seq;
  });
}

}  // namespace eng
