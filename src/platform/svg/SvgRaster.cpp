#include "platform/svg/SvgRaster.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace eng::svg {

namespace {

constexpr double PI = 3.14159265358979323846;
// How far a flattened curve may stray from the true one, in pixels.
constexpr double TOLERANCE = 0.2;
// Horizontal coverage is kept in 1/256 of a pixel per row of samples.
constexpr int SUBPIXEL = 256;

using Polygon = std::vector<float>;  // x, y pairs in pixel space, closed

struct Point {
  double x, y;
};

// A path's subpaths as polylines in pixel space.
struct Polyline {
  std::vector<Point> points;
  bool closed = false;
};

std::vector<Polyline> Flatten(const Path& path, const Matrix& m) {
  std::vector<Polyline> out;
  auto map = [&](size_t i) {
    const double x = path.points[i], y = path.points[i + 1];
    return Point{m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]};
  };
  size_t p = 0;
  Point last{0, 0};
  for (const Path::Verb v : path.verbs) {
    switch (v) {
      case Path::Verb::Move:
        last = map(p);
        p += 2;
        out.push_back({{last}, false});
        break;
      case Path::Verb::Line:
        last = map(p);
        p += 2;
        if (!out.empty()) out.back().points.push_back(last);
        break;
      case Path::Verb::Cubic: {
        const Point a = last, b = map(p), c = map(p + 2), d = map(p + 4);
        p += 6;
        // Uniform steps, as many as keep the chords within TOLERANCE of the curve: a chord's
        // distance is at most an eighth of the second derivative's bound times the step squared.
        const double ddx = std::max(std::fabs(a.x - 2 * b.x + c.x), std::fabs(b.x - 2 * c.x + d.x));
        const double ddy = std::max(std::fabs(a.y - 2 * b.y + c.y), std::fabs(b.y - 2 * c.y + d.y));
        const double dd = std::hypot(ddx, ddy);
        const int n = std::clamp(static_cast<int>(std::ceil(std::sqrt(0.75 * dd / TOLERANCE))), 1, 256);
        if (!out.empty()) {
          std::vector<Point>& pts = out.back().points;
          for (int i = 1; i < n; ++i) {
            const double t = static_cast<double>(i) / n, u = 1 - t;
            const double w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
            pts.push_back({w0 * a.x + w1 * b.x + w2 * c.x + w3 * d.x, w0 * a.y + w1 * b.y + w2 * c.y + w3 * d.y});
          }
          pts.push_back(d);
        }
        last = d;
        break;
      }
      case Path::Verb::Close:
        if (!out.empty()) {
          out.back().closed = true;
          last = out.back().points.front();
        }
        break;
    }
  }
  // Points that repeat the one before add nothing.
  for (Polyline& l : out) {
    std::vector<Point>& pts = l.points;
    size_t k = 0;
    for (size_t i = 0; i < pts.size(); ++i)
      if (k == 0 || std::fabs(pts[i].x - pts[k - 1].x) > 1e-9 || std::fabs(pts[i].y - pts[k - 1].y) > 1e-9)
        pts[k++] = pts[i];
    pts.resize(k);
    if (l.closed && k > 1 && std::fabs(pts[0].x - pts[k - 1].x) <= 1e-9 && std::fabs(pts[0].y - pts[k - 1].y) <= 1e-9)
      pts.pop_back();
  }
  return out;
}

// Pieces of a stroke, each a polygon turning the same way, so that under the nonzero rule they
// paint their union.
class Stroker {
 public:
  Stroker(double halfWidth, LineCap cap, LineJoin join, double miterLimit, std::vector<Polygon>& out)
      : hw_(halfWidth), cap_(cap), join_(join), limit_(miterLimit), out_(out) {
    // A round piece in steps whose chords stay within TOLERANCE of the circle.
    step_ = hw_ > TOLERANCE ? 2 * std::acos(1 - TOLERANCE / hw_) : PI / 2;
    step_ = std::clamp(step_, PI / 64, PI / 2);
  }

  void Add(const Polyline& l) {
    const std::vector<Point>& p = l.points;
    const size_t n = p.size();
    if (n == 0) return;
    if (n == 1) {  // a dot: only caps that stand out of the point draw it
      if (cap_ == LineCap::Round) Arc(p[0], 0, 2 * PI, false);
      if (cap_ == LineCap::Square)
        Emit({p[0].x - hw_, p[0].y - hw_, p[0].x + hw_, p[0].y - hw_, p[0].x + hw_, p[0].y + hw_, p[0].x - hw_,
              p[0].y + hw_});
      return;
    }
    const size_t segments = l.closed ? n : n - 1;
    for (size_t i = 0; i < segments; ++i) Segment(p[i], p[(i + 1) % n]);
    for (size_t i = l.closed ? 0 : 1; i < (l.closed ? n : n - 1); ++i) Join(p[(i + n - 1) % n], p[i], p[(i + 1) % n]);
    if (!l.closed) {
      Cap(p[0], p[1]);
      Cap(p[n - 1], p[n - 2]);
    }
  }

 private:
  static Point Direction(Point a, Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
    return {dx / len, dy / len};
  }
  void Segment(Point a, Point b) {
    const Point d = Direction(a, b);
    const double nx = -d.y * hw_, ny = d.x * hw_;
    Emit({a.x + nx, a.y + ny, b.x + nx, b.y + ny, b.x - nx, b.y - ny, a.x - nx, a.y - ny});
  }
  void Join(Point prev, Point p, Point next) {
    const Point d0 = Direction(prev, p), d1 = Direction(p, next);
    const double cross = d0.x * d1.y - d0.y * d1.x, dot = d0.x * d1.x + d0.y * d1.y;
    if (std::fabs(cross) < 1e-12 && dot > 0) return;  // straight on
    const double side = cross > 0 ? -1 : 1;           // the outer side of the turn
    const Point n0{-d0.y * side, d0.x * side}, n1{-d1.y * side, d1.x * side};
    const Point a{p.x + n0.x * hw_, p.y + n0.y * hw_}, b{p.x + n1.x * hw_, p.y + n1.y * hw_};
    if (join_ == LineJoin::Round) {
      const double from = std::atan2(n0.y, n0.x);
      double sweep = std::atan2(n1.y, n1.x) - from;
      while (sweep > PI) sweep -= 2 * PI;
      while (sweep < -PI) sweep += 2 * PI;
      Arc(p, from, sweep, true);
      return;
    }
    if (join_ == LineJoin::Miter) {
      const double mx = n0.x + n1.x, my = n0.y + n1.y, m2 = mx * mx + my * my;
      // The miter's length against the half width is 1 / cos(half the turn) = 2 / |n0 + n1|.
      if (m2 > 1e-12 && 4 / m2 <= limit_ * limit_) {
        const double k = 2 * hw_ / m2;
        Emit({p.x, p.y, a.x, a.y, p.x + mx * k, p.y + my * k, b.x, b.y});
        return;
      }
    }
    Emit({p.x, p.y, a.x, a.y, b.x, b.y});
  }
  // The end at `p` of a line coming from `from`.
  void Cap(Point p, Point from) {
    const Point d = Direction(from, p);
    const double nx = -d.y * hw_, ny = d.x * hw_;
    if (cap_ == LineCap::Square) {
      const double ex = d.x * hw_, ey = d.y * hw_;
      Emit({p.x + nx, p.y + ny, p.x + nx + ex, p.y + ny + ey, p.x - nx + ex, p.y - ny + ey, p.x - nx, p.y - ny});
    } else if (cap_ == LineCap::Round) {
      // Half a circle from one side over the end to the other: the normal turned back by a
      // quarter is the way out.
      Arc(p, std::atan2(ny, nx), -PI, true);
    }
  }
  // A pie slice about `c` (or the whole disc when `withCentre` is false).
  void Arc(Point c, double from, double sweep, bool withCentre) {
    const int n = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / step_ - 1e-9)));
    std::vector<double> pts;
    if (withCentre) pts.insert(pts.end(), {c.x, c.y});
    for (int i = 0; i <= n; ++i) {
      if (!withCentre && i == n) break;
      const double t = from + sweep * i / n;
      pts.push_back(c.x + std::cos(t) * hw_);
      pts.push_back(c.y + std::sin(t) * hw_);
    }
    Emit(pts);
  }
  void Emit(const std::vector<double>& pts) {
    double area = 0;
    const size_t n = pts.size() / 2;
    for (size_t i = 0; i < n; ++i) {
      const size_t j = (i + 1) % n;
      area += pts[2 * i] * pts[2 * j + 1] - pts[2 * j] * pts[2 * i + 1];
    }
    if (std::fabs(area) < 1e-12) return;
    Polygon poly(pts.size());
    for (size_t i = 0; i < n; ++i) {
      const size_t k = area > 0 ? i : n - 1 - i;
      poly[2 * i] = static_cast<float>(pts[2 * k]);
      poly[2 * i + 1] = static_cast<float>(pts[2 * k + 1]);
    }
    out_.push_back(std::move(poly));
  }

  double hw_, step_;
  LineCap cap_;
  LineJoin join_;
  double limit_;
  std::vector<Polygon>& out_;
};

bool Invert(const Matrix& m, double* out) {
  const double det = m[0] * m[3] - m[2] * m[1];
  if (!(std::fabs(det) > 1e-14) || !std::isfinite(det)) return false;
  const double inv = 1 / det;
  out[0] = m[3] * inv;
  out[1] = -m[1] * inv;
  out[2] = -m[2] * inv;
  out[3] = m[0] * inv;
  out[4] = (m[2] * m[5] - m[3] * m[4]) * inv;
  out[5] = (m[1] * m[4] - m[0] * m[5]) * inv;
  return true;
}

uint32_t Premultiply(uint32_t rgb, double alpha) {
  const double a = std::clamp(alpha, 0.0, 1.0);
  const auto ch = [&](int shift) { return static_cast<uint32_t>(std::lround(((rgb >> shift) & 255) * a)); };
  return static_cast<uint32_t>(std::lround(a * 255)) << 24 | ch(16) << 16 | ch(8) << 8 | ch(0);
}

// Each channel of `p` times k / 255, rounded: two channels at a time, none spilling into the
// next (255 * 255 + 255 fits in 16 bits).
inline uint32_t Scale(uint32_t p, uint32_t k) {
  uint32_t rb = (p & 0x00FF00FFu) * k + 0x00800080u;
  rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
  uint32_t ag = ((p >> 8) & 0x00FF00FFu) * k + 0x00800080u;
  ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
  return rb | ag;
}

}  // namespace

Raster::Raster(const Picture& picture, int w, int h) : w_(std::max(w, 0)), h_(std::max(h, 0)) {
  if (w_ == 0 || h_ == 0 || !(picture.viewW > 0) || !(picture.viewH > 0)) return;
  // The view stretched to exactly w x h.
  const double sx = w_ / picture.viewW, sy = h_ / picture.viewH;
  const Matrix view{sx, 0, 0, sy, -picture.viewX * sx, -picture.viewY * sy};
  // Strokes keep one width however the picture is stretched: the average of the two scales.
  const double strokeScale = (sx + sy) / 2;
  std::vector<Polygon> polygons;
  for (const Shape& s : picture.shapes) {
    auto paint = [&](const Paint& p, double opacity, int& ramp, uint32_t& colour) {
      ramp = -1;
      colour = 0;
      if (p.kind == Paint::Kind::Colour) {
        colour = Premultiply(p.rgb, opacity);
        return colour != 0;
      }
      if (p.kind != Paint::Kind::Gradient || p.gradient < 0 || p.gradient >= static_cast<int>(picture.gradients.size()))
        return false;
      const Gradient& g = picture.gradients[static_cast<size_t>(p.gradient)];
      Ramp r;
      r.radial = g.radial;
      // Ramp entry i is the colour at i / 255 along the gradient, stops interpolated straight.
      for (int i = 0; i < 256; ++i) {
        const double t = i / 255.0;
        size_t k = 0;
        while (k + 1 < g.stops.size() && g.stops[k + 1].offset < t) ++k;
        const GradientStop& a = g.stops[k];
        const GradientStop& b = g.stops[std::min(k + 1, g.stops.size() - 1)];
        double u = b.offset > a.offset ? (t - a.offset) / (b.offset - a.offset) : 1;
        if (t <= g.stops.front().offset) u = 0;
        u = std::clamp(u, 0.0, 1.0);
        const GradientStop& first = t <= g.stops.front().offset ? g.stops.front() : a;
        const GradientStop& second = t <= g.stops.front().offset ? g.stops.front() : b;
        auto mix = [&](int shift) {
          return static_cast<uint32_t>(
              std::lround(((first.rgb >> shift) & 255) * (1 - u) + ((second.rgb >> shift) & 255) * u));
        };
        const double alpha = (first.opacity * (1 - u) + second.opacity * u) * opacity;
        r.colours[i] = Premultiply(mix(16) << 16 | mix(8) << 8 | mix(0), alpha);
      }
      // Where the gradient lies: across the shape's own box unless it is in user space, then
      // through the gradient's, the shape's and the view's transforms. A radial gradient in the
      // box is a circle of half the box's diagonal over the square root of two.
      double ox = 0, oy = 0, bw = 1, bh = 1;
      if (!g.userSpace) {
        ox = s.localBounds[0], oy = s.localBounds[1];
        bw = s.localBounds[2] - s.localBounds[0], bh = s.localBounds[3] - s.localBounds[1];
      }
      Matrix base;
      if (g.radial) {
        const double scale = g.userSpace ? 1 : std::sqrt((bw * bw + bh * bh) / 2);
        const double radius = g.r * scale;
        base = {radius, 0, 0, radius, ox + g.cx * bw, oy + g.cy * bh};
      } else {
        const double x1 = ox + g.x1 * bw, y1 = oy + g.y1 * bh, x2 = ox + g.x2 * bw, y2 = oy + g.y2 * bh;
        const double dx = x2 - x1, dy = y2 - y1;
        base = {dy, -dx, dx, dy, x1, y1};
      }
      const Matrix all = Multiply(Multiply(Multiply(base, g.transform), s.transform), view);
      if (!Invert(all, r.inverse)) {  // no length to spread over: the last stop's colour
        colour = r.colours[255];
        return colour != 0;
      }
      ramp = static_cast<int>(ramps_.size());
      ramps_.push_back(r);
      return true;
    };
    const std::vector<Polyline> lines = Flatten(s.path, view);
    int ramp = -1;
    uint32_t colour = 0;
    if (s.fill.kind != Paint::Kind::None && paint(s.fill, s.fillOpacity, ramp, colour)) {
      polygons.clear();
      for (const Polyline& l : lines) {
        if (l.points.size() < 3) continue;
        Polygon poly;
        poly.reserve(l.points.size() * 2);
        for (const Point& p : l.points)
          poly.push_back(static_cast<float>(p.x)), poly.push_back(static_cast<float>(p.y));
        polygons.push_back(std::move(poly));
      }
      AddLayer(polygons, s.fillRule, ramp, colour);
    }
    const double halfWidth = s.strokeWidth * strokeScale / 2;
    if (s.stroke.kind != Paint::Kind::None && halfWidth > 0 && paint(s.stroke, s.strokeOpacity, ramp, colour)) {
      polygons.clear();
      Stroker stroker(halfWidth, s.cap, s.join, s.miterLimit, polygons);
      for (const Polyline& l : lines) stroker.Add(l);
      AddLayer(polygons, FillRule::NonZero, ramp, colour);
    }
  }
}

void Raster::AddLayer(const std::vector<Polygon>& polygons, FillRule rule, int ramp, uint32_t colour) {
  Layer layer;
  layer.first = static_cast<uint32_t>(edges_.size());
  layer.rule = rule;
  layer.ramp = ramp;
  layer.colour = colour;
  float top = INFINITY, bottom = -INFINITY;
  for (const Polygon& poly : polygons) {
    const size_t n = poly.size() / 2;
    for (size_t i = 0; i < n; ++i) {
      const size_t j = (i + 1) % n;
      float x0 = poly[2 * i], y0 = poly[2 * i + 1], x1 = poly[2 * j], y1 = poly[2 * j + 1];
      if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) continue;
      if (y0 == y1) continue;  // level edges cross no row of samples
      int winding = 1;
      if (y0 > y1) std::swap(x0, x1), std::swap(y0, y1), winding = -1;
      if (y1 <= 0 || y0 >= static_cast<float>(h_)) continue;  // above or below the picture
      edges_.push_back({y0, y1, x0, (x1 - x0) / (y1 - y0), winding});
      top = std::min(top, y0), bottom = std::max(bottom, y1);
    }
  }
  layer.count = static_cast<uint32_t>(edges_.size()) - layer.first;
  if (layer.count == 0) return;
  std::sort(edges_.begin() + layer.first, edges_.end(), [](const Edge& a, const Edge& b) { return a.top < b.top; });
  layer.rowFrom = std::clamp(static_cast<int>(std::floor(top)), 0, h_);
  layer.rowTo = std::clamp(static_cast<int>(std::ceil(bottom)), 0, h_);
  if (layer.rowFrom >= layer.rowTo) {
    edges_.resize(layer.first);
    return;
  }
  // The first edge not ended above each LIVE_ROWS rows: the edges before it are all behind a
  // band that begins there. Edges that end above a row only grow in number with the row, so one
  // walk down the sorted edges finds every entry.
  layer.live = static_cast<uint32_t>(live_.size());
  uint32_t i = 0;
  for (int row = layer.rowFrom; row < layer.rowTo; row += LIVE_ROWS) {
    while (i < layer.count && edges_[layer.first + i].bottom <= static_cast<float>(row)) ++i;
    live_.push_back(i);
  }
  layers_.push_back(layer);
}

size_t Raster::Bytes() const {
  return edges_.capacity() * sizeof(Edge) + layers_.capacity() * sizeof(Layer) + ramps_.capacity() * sizeof(Ramp) +
         live_.capacity() * sizeof(uint32_t);
}

void Raster::Premultiplied(int from, int to, uint32_t* rows, size_t pitch) const {
  std::vector<int32_t> cover(static_cast<size_t>(w_) + 2, 0);
  struct Crossing {
    float x;
    int winding;
    uint32_t edge;
  };
  std::vector<Crossing> crossings;
  const int right = w_ * SUBPIXEL;
  constexpr int FULL = SAMPLES * SUBPIXEL;
  for (const Layer& layer : layers_) {
    const int r0 = std::max(from, layer.rowFrom), r1 = std::min(to, layer.rowTo);
    if (r0 >= r1) continue;
    const Edge* edges = &edges_[layer.first];
    uint32_t next = live_[layer.live + static_cast<uint32_t>((r0 - layer.rowFrom) / LIVE_ROWS)];
    crossings.clear();
    const Ramp* ramp = layer.ramp >= 0 ? &ramps_[static_cast<size_t>(layer.ramp)] : nullptr;
    for (int row = r0; row < r1; ++row) {
      int lo = INT_MAX, hi = -1;
      for (int s = 0; s < SAMPLES; ++s) {
        const float y = static_cast<float>(row) + (static_cast<float>(s) + 0.5f) / SAMPLES;
        // The active edges, where they cross this row of samples: those that reach it, in the
        // order they crossed the row before, then those that begin above it.
        size_t k = 0;
        for (size_t i = 0; i < crossings.size(); ++i) {
          const Edge& e = edges[crossings[i].edge];
          if (e.bottom > y) crossings[k++] = {e.x + (y - e.top) * e.slope, e.winding, crossings[i].edge};
        }
        crossings.resize(k);
        for (; next < layer.count && edges[next].top <= y; ++next) {
          const Edge& e = edges[next];
          if (e.bottom > y) crossings.push_back({e.x + (y - e.top) * e.slope, e.winding, next});
        }
        if (crossings.empty()) continue;
        // Mostly in order already: an insertion sort.
        for (size_t i = 1; i < crossings.size(); ++i) {
          const Crossing c = crossings[i];
          size_t j = i;
          for (; j > 0 && crossings[j - 1].x > c.x; --j) crossings[j] = crossings[j - 1];
          crossings[j] = c;
        }
        int winding = 0;
        float start = 0;
        for (const Crossing& c : crossings) {
          const bool was = layer.rule == FillRule::NonZero ? winding != 0 : (winding & 1) != 0;
          winding += c.winding;
          const bool is = layer.rule == FillRule::NonZero ? winding != 0 : (winding & 1) != 0;
          if (!was && is) {
            start = c.x;
          } else if (was && !is) {
            // Down to the 1/256 of a pixel at the left of each end: both ends alike, so spans
            // keep their width.
            const int a = static_cast<int>(std::clamp(start * SUBPIXEL, 0.0f, static_cast<float>(right)));
            const int b = static_cast<int>(std::clamp(c.x * SUBPIXEL, 0.0f, static_cast<float>(right)));
            if (b <= a) continue;
            const int ia = a / SUBPIXEL, fa = a % SUBPIXEL, ib = b / SUBPIXEL, fb = b % SUBPIXEL;
            cover[static_cast<size_t>(ia)] += SUBPIXEL - fa;
            cover[static_cast<size_t>(ia) + 1] += fa;
            cover[static_cast<size_t>(ib)] -= SUBPIXEL - fb;
            cover[static_cast<size_t>(ib) + 1] -= fb;
            lo = std::min(lo, ia), hi = std::max(hi, ib + 1);
          }
        }
      }
      if (hi < 0) continue;
      auto* px =
          reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(rows) + static_cast<size_t>(row - from) * pitch);
      int32_t acc = 0;
      const int end = std::min(hi, w_ - 1);
      // The gradient is sampled at each pixel's corner, as the art was drawn. One that runs
      // straight down (most of the art's) is one colour along a row.
      const double* g = ramp ? ramp->inverse : nullptr;
      const double gx0 = g ? g[2] * row + g[4] : 0, gy0 = g ? g[3] * row + g[5] : 0;
      uint32_t solid = layer.colour;
      const bool level = ramp && !ramp->radial && g[1] == 0;
      if (level) solid = ramp->colours[static_cast<int>(std::clamp(gy0, 0.0, 1.0) * 255)];
      const bool plain = !ramp || level;
      // Between the pixels where an edge crosses, the coverage stays as it is: runs of it.
      for (int x = lo; x <= end;) {
        acc += cover[static_cast<size_t>(x)];
        cover[static_cast<size_t>(x)] = 0;
        int e = x + 1;
        const int32_t* c4 = cover.data();
        while (e + 4 <= end + 1 && (c4[e] | c4[e + 1] | c4[e + 2] | c4[e + 3]) == 0) e += 4;
        while (e <= end && c4[e] == 0) ++e;
        if (acc > 0) {
          const uint32_t c = static_cast<uint32_t>(std::min(255, (acc * 255 + FULL / 2) / FULL));
          if (plain) {
            const uint32_t src = c == 255 ? solid : Scale(solid, c);
            const uint32_t keep = 255 - (src >> 24);
            if (keep == 0) {
              std::fill(px + x, px + e, src);
            } else if (keep < 255) {
              for (int k = x; k < e; ++k) px[k] = src + Scale(px[k], keep);
            }
          } else {
            for (int k = x; k < e; ++k) {
              const double gx = gx0 + g[0] * k, gy = gy0 + g[1] * k;
              const double t = ramp->radial ? std::sqrt(gx * gx + gy * gy) : gy;
              uint32_t src = ramp->colours[static_cast<int>(std::clamp(t, 0.0, 1.0) * 255)];
              if (c != 255) src = Scale(src, c);
              px[k] = src + Scale(px[k], 255 - (src >> 24));
            }
          }
        }
        x = e;
      }
      for (int x = end + 1; x <= hi; ++x) cover[static_cast<size_t>(x)] = 0;
    }
  }
}

void Raster::Rows(int from, int to, uint32_t* rows, size_t pitch) const {
  from = std::max(from, 0), to = std::min(to, h_);
  if (from >= to || w_ == 0) return;
  auto row = [&](uint32_t* base, int y) {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(base) + static_cast<size_t>(y) * pitch);
  };
  for (int y = from; y < to; ++y) std::memset(row(rows, y - from), 0, static_cast<size_t>(w_) * 4);
  Premultiplied(from, to, rows, pitch);
  // Straight alpha; true when the row has a transparent pixel.
  auto straight = [](uint32_t* px, int n) {
    bool clear = false;
    for (int x = 0; x < n; ++x) {
      const uint32_t p = px[x], a = p >> 24;
      if (a == 255) continue;
      if (a == 0) {
        clear = true;
        continue;
      }
      const auto ch = [&](int shift) { return std::min(255u, (((p >> shift) & 255) * 255 + a / 2) / a); };
      px[x] = a << 24 | ch(16) << 16 | ch(8) << 8 | ch(0);
    }
    return clear;
  };
  std::vector<char> clear(static_cast<size_t>(to - from));
  for (int y = from; y < to; ++y) clear[static_cast<size_t>(y - from)] = straight(row(rows, y - from), w_);
  // A transparent pixel takes the average colour of its drawn neighbours (left, right, above,
  // below). The rows just outside the band are rastered for it when the band's edge rows need
  // them, so that a band matches the whole picture.
  std::vector<uint32_t> above, below;
  if (from > 0 && clear.front()) {
    above.assign(static_cast<size_t>(w_), 0);
    Premultiplied(from - 1, from, above.data(), pitch);
    straight(above.data(), w_);
  }
  if (to < h_ && clear.back()) {
    below.assign(static_cast<size_t>(w_), 0);
    Premultiplied(to, to + 1, below.data(), pitch);
    straight(below.data(), w_);
  }
  for (int y = from; y < to; ++y) {
    if (!clear[static_cast<size_t>(y - from)]) continue;
    uint32_t* px = row(rows, y - from);
    const uint32_t* up = y > from ? row(rows, y - 1 - from) : above.empty() ? nullptr : above.data();
    const uint32_t* down = y + 1 < to ? row(rows, y + 1 - from) : below.empty() ? nullptr : below.data();
    for (int x = 0; x < w_; ++x) {
      if ((px[x] >> 24) != 0) continue;
      uint32_t r = 0, g = 0, b = 0, n = 0;
      auto take = [&](uint32_t p) {
        if ((p >> 24) == 0) return;
        r += (p >> 16) & 255, g += (p >> 8) & 255, b += p & 255, ++n;
      };
      if (x > 0) take(px[x - 1]);
      if (x + 1 < w_) take(px[x + 1]);
      if (up) take(up[x]);
      if (down) take(down[x]);
      if (n > 0) px[x] = (r / n) << 16 | (g / n) << 8 | (b / n);
    }
  }
}

}  // namespace eng::svg
