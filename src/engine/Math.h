/*
 * Small float value types for places, colours and boxes, with their arithmetic inline, and a
 * spring whose state the caller keeps. The operators return new values, so an expression changes
 * its operands only through += or assignment.
 */
#pragma once
#include <cmath>

namespace eng {

struct Vector2 {
  float x = 0, y = 0;
  constexpr Vector2() = default;
  constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}
  constexpr Vector2 operator+(Vector2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vector2 operator-(Vector2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vector2 operator*(float s) const { return {x * s, y * s}; }
  // Exact comparison per component, with no tolerance: values that differ by rounding alone are
  // unequal.
  constexpr bool operator==(const Vector2&) const = default;
};

struct Vector3 {
  float x = 0, y = 0, z = 0;
  constexpr Vector3() = default;
  constexpr Vector3(float x_, float y_, float z_ = 0) : x(x_), y(y_), z(z_) {}
  constexpr Vector3 operator+(Vector3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vector3 operator-(Vector3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr Vector3 operator/(float s) const { return {x / s, y / s, z / s}; }
  constexpr Vector3& operator+=(Vector3 o) {
    x += o.x;
    y += o.y;
    z += o.z;
    return *this;
  }
  constexpr bool operator==(const Vector3&) const = default;
  float Magnitude() const { return std::sqrt(x * x + y * y + z * z); }
};

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  constexpr bool operator==(const Color&) const = default;
};

// Axis-aligned box in world units.
struct Bounds {
  Vector3 center;
  Vector3 size;
  // The size is the full extent, so half goes to each side: center 5 and size 4 on an axis give 3
  // to 7.
  Vector3 Min() const { return center - size * 0.5f; }
  Vector3 Max() const { return center + size * 0.5f; }
};

inline constexpr float RAD2DEG = 57.29578f;
inline constexpr float DEG2RAD = 0.0174532924f;

// Critically damped spring toward a target (the classic game-programming SmoothDamp), one axis.
// No maximum speed. `velocity` carries the spring's state between calls.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime);
// Each axis is its own spring with its own part of the velocity, so one axis can arrive and stop
// while the others still move.
Vector3 SmoothDamp(Vector3 current, Vector3 target, Vector3& velocity, float smoothTime, float deltaTime);

}  // namespace eng
