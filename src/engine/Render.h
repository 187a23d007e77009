#pragma once
#include <string>
#include <vector>

#include "engine/Object.h"

namespace eng {

// An image asset. Sizes are in pixels of the art; world size = pixels / pixelsPerUnit.
struct Sprite {
  std::string name;  // asset name, e.g. "heli_body" for assets/art/heli_body.svg
  float width = 100, height = 100;
  float pixelsPerUnit = 100;
  Vector2 pivot{0.5f, 0.5f};
};

class Renderer : public Component {
 public:
  int sortingLayer = 0;
  int sortingOrder = 0;
  bool enabled = true;
  void SetSortingLayerName(const std::string& layerName);
  std::string sortingLayerName() const;
  virtual Bounds bounds() const = 0;

 protected:
  void OnAttached() override;
  void OnDetached() override;
};

// How a sprite meets what is drawn under it: laid over it by its alpha, or added to it as
// light (a glow brightens whatever it covers and never darkens it).
enum class BlendMode { Alpha, Additive };

class SpriteRenderer : public Renderer {
 public:
  const Sprite* sprite = nullptr;
  Color color;
  BlendMode blend = BlendMode::Alpha;
  bool flipX = false, flipY = false;
  Vector2 size;               // world size override; zero = the sprite's own size
  Vector2 WorldSize() const;  // before the object's scale
  Bounds bounds() const override;
};

struct Material {
  const Sprite* mainTexture = nullptr;
  Vector2 mainTextureOffset;
  Vector2 mainTextureScale{1, 1};  // repeats across the quad
  Color color;
};

// A textured quad (a strip of ground, a foreground band) whose texture repeats and scrolls by
// its material's offset. Each renderer owns its material, so changing one changes only it.
class MeshRenderer : public Renderer {
 public:
  Material material;
  Vector2 size{10, 2};  // world units
  Bounds bounds() const override;
};

// Simple particle bursts for explosions and sparkles.
class ParticleSystem : public Component {
 public:
  const Sprite* sprite = nullptr;
  int burstCount = 20;
  float duration = 0;  // seconds of continuous emission after the burst (0 = burst only)
  float emissionRate = 0;
  float lifetimeMin = 0.4f, lifetimeMax = 0.8f;
  float speedMin = 1, speedMax = 3;
  float angleMin = 0, angleMax = 360;  // degrees
  float gravity = 0;                   // world units / s^2 (negative pulls down)
  float startSize = 0.5f, endSize = 0.1f;
  Color startColor, endColor{1, 1, 1, 0};
  float drag = 0;
  bool playOnEnable = true;
  int sortingLayer = 0, sortingOrder = 0;
  int maxParticles = 128;

  struct Particle {
    Vector3 position;
    Vector2 velocity;
    float age = 0, lifetime = 1, rotation = 0, spin = 0;
  };
  void Play();
  void Stop();  // stops emitting; live particles finish
  void Clear();
  bool isStopped() const { return !emitting_ && alive_ == 0; }
  int aliveCount() const { return alive_; }
  const std::vector<Particle>& particles() const { return particles_; }
  void Simulate(float dt);

 protected:
  void OnAttached() override;
  void OnDetached() override;
  void OnActivated() override;
  void OnDeactivated() override;

 private:
  void Emit(int n);
  std::vector<Particle> particles_;  // first alive_ entries are live
  int alive_ = 0;
  bool emitting_ = false;
  float emitTime_ = 0, emitAccum_ = 0;
};

}  // namespace eng
