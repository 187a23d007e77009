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

// A box or a circle (the two kinds there are: the contact pass works out their shapes itself,
// without a call through the table of each).
class Collider2D : public Component {
 public:
  Vector2 offset;
  bool isTrigger = true;

 private:
  bool circle_;  // beside isTrigger, so that the whole shape stays in the first line

 public:
  int layer = 0;  // contact layers; the scene's matrix says which pairs meet
  // World-space box used for overlap tests.
  Bounds WorldBounds() const;
  // The same for an object at world position `p` with world scale `s`, which the caller has
  // worked out already; also the shape's centre (and radius, for a circle).
  virtual Bounds WorldBoundsAt(Vector3 p, Vector3 s, Vector2& center, float& radius) const = 0;
  bool IsCircle() const { return circle_; }
  Rigidbody2D* attachedRigidbody() const { return body_; }

 protected:
  friend class Scene;
  explicit Collider2D(bool circle) : circle_(circle) {}
  void OnAttached() override;
  void OnDetached() override;
  void OnActivated() override;
  void OnDeactivated() override;
  uint32_t serial_ = 0;  // new on every activation, so a re-activated collider pairs afresh
  Rigidbody2D* body_ = nullptr;
};

class BoxCollider2D final : public Collider2D {
 public:
  BoxCollider2D() : Collider2D(false) {}
  Vector2 size{1, 1};
  Bounds WorldBoundsAt(Vector3 p, Vector3 s, Vector2& center, float& radius) const override;
};

class CircleCollider2D final : public Collider2D {
 public:
  CircleCollider2D() : Collider2D(true) {}
  float radius = 0.5f;
  Bounds WorldBoundsAt(Vector3 p, Vector3 s, Vector2& center, float& r) const override;
  Vector2 WorldCenter() const;
  float WorldRadius() const;
};

}  // namespace eng
