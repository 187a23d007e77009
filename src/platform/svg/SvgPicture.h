#pragma once
// The game's art as a picture: an SVG file read once into shapes with their paint, in the
// coordinates of its viewBox. Pure C++: no SDL, so it builds for the browser as it is.
// SvgRaster.h prepares a picture for one pixel size and rasterises any band of its rows.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace eng::svg {

using Matrix = std::array<double, 6>;  // x' = a x + c y + e, y' = b x + d y + f
inline constexpr Matrix IDENTITY{1, 0, 0, 1, 0, 0};
Matrix Multiply(const Matrix& first, const Matrix& then);  // `first` applied, then `then`

struct GradientStop {
  double offset = 0;
  uint32_t rgb = 0;  // 0xRRGGBB
  double opacity = 1;
};

struct Gradient {
  bool radial = false;
  bool userSpace = false;  // gradientUnits="userSpaceOnUse"; else the shape's bounds
  // Linear: from (x1, y1) to (x2, y2); radial: centre (cx, cy), radius r. In the shape's bounds
  // they are fractions of its box, in user space the picture's coordinates.
  double x1 = 0, y1 = 0, x2 = 1, y2 = 0;
  double cx = 0.5, cy = 0.5, r = 0.5;
  Matrix transform = IDENTITY;  // gradientTransform
  std::vector<GradientStop> stops;
};

struct Paint {
  enum class Kind : uint8_t { None, Colour, Gradient };
  Kind kind = Kind::None;
  uint32_t rgb = 0;   // Colour
  int gradient = -1;  // Gradient: index into Picture::gradients
};

enum class FillRule : uint8_t { NonZero, EvenOdd };
enum class LineCap : uint8_t { Butt, Round, Square };
enum class LineJoin : uint8_t { Miter, Round, Bevel };

// A path in the picture's coordinates (every transform applied): subpaths of lines and cubic
// curves (quadratics and arcs are turned into cubics as they are read).
struct Path {
  enum class Verb : uint8_t { Move, Line, Cubic, Close };  // 1, 1, 3 and 0 points
  std::vector<Verb> verbs;
  std::vector<float> points;  // x, y pairs
};

struct Shape {
  Path path;
  Paint fill, stroke;
  double fillOpacity = 1, strokeOpacity = 1;  // with the element's opacity in them
  FillRule fillRule = FillRule::NonZero;
  double strokeWidth = 1;  // in picture units: the element's width times its transform's scale
  LineCap cap = LineCap::Butt;
  LineJoin join = LineJoin::Miter;
  double miterLimit = 4;
  // A gradient in the shape's bounds spans its box in its own coordinates, before its transform.
  std::array<double, 4> localBounds{0, 0, 0, 0};  // x0, y0, x1, y1
  Matrix transform = IDENTITY;
};

struct Picture {
  double viewX = 0, viewY = 0, viewW = 0, viewH = 0;
  std::vector<Shape> shapes;  // in paint order
  std::vector<Gradient> gradients;
};

// Reads an SVG text; false, with a reason, when it is no picture (no <svg> element, no size,
// a tag left open). Elements and attributes it does not know are passed over.
bool Parse(const std::string& text, Picture& picture, std::string& problem);

}  // namespace eng::svg
