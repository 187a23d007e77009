#pragma once
#include <cstdint>

#include "engine/Object.h"

namespace eng {

enum class RigidbodyConstraints2D { None, FreezePosition };

// Minimal 2D body: velocity integrated with gravity each tick, or frozen in place.
class Rigidbody2D : public Component {
 public:
  Vector2 velocity;
  float gravityScale = 1;
  RigidbodyConstraints2D constraints = RigidbodyConstraints2D::None;

 protected:
  void OnAttached() override;
  void OnDetached() override;
};

class Collider2D : public Component {
 public:
  Vector2 offset;
  bool isTrigger = true;
  int layer = 0;  // contact layers; the scene's matrix says which pairs meet
  // World-space box used for overlap tests.
  Bounds WorldBounds() const;
  // The same for an object at world position `p` with world scale `s`, which the caller has
  // worked out already; also the shape's centre (and radius, for a circle).
  virtual Bounds WorldBoundsAt(Vector3 p, Vector3 s, Vector2& center, float& radius) const = 0;
  virtual bool IsCircle() const { return false; }
  Rigidbody2D* attachedRigidbody() const { return body_; }

 protected:
  friend class Scene;
  void OnAttached() override;
  void OnDetached() override;
  void OnActivated() override;
  void OnDeactivated() override;
  uint32_t serial_ = 0;  // new on every activation, so a re-activated collider pairs afresh
  Rigidbody2D* body_ = nullptr;
};

class BoxCollider2D : public Collider2D {
 public:
  Vector2 size{1, 1};
  Bounds WorldBoundsAt(Vector3 p, Vector3 s, Vector2& center, float& radius) const override;
};

class CircleCollider2D : public Collider2D {
 public:
  float radius = 0.5f;
  Bounds WorldBoundsAt(Vector3 p, Vector3 s, Vector2& center, float& r) const override;
  bool IsCircle() const override { return true; }
  Vector2 WorldCenter() const;
  float WorldRadius() const;
};

}  // namespace eng
