#include "platform/svg/SvgPicture.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace eng::svg {

Matrix Multiply(const Matrix& t, const Matrix& s) {
  return {t[0] * s[0] + t[1] * s[2], t[0] * s[1] + t[1] * s[3],        t[2] * s[0] + t[3] * s[2],
          t[2] * s[1] + t[3] * s[3], t[4] * s[0] + t[5] * s[2] + s[4], t[4] * s[1] + t[5] * s[3] + s[5]};
}

namespace {

constexpr double PI = 3.14159265358979323846;
// Circles and rounded corners as cubics: the control points' distance that keeps a quarter
// closest to the circle.
constexpr double KAPPA = 0.5522847493;

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Numbers as SVG writes them: "-1.5e3", ".5", "1.5.5" (two numbers), "56px" (units after).
class Scanner {
 public:
  explicit Scanner(std::string_view s) : s_(s) {}
  void SkipSeparators() {
    while (i_ < s_.size() && (IsSpace(s_[i_]) || s_[i_] == ',')) ++i_;
  }
  bool AtEnd() {
    SkipSeparators();
    return i_ >= s_.size();
  }
  char Peek() { return AtEnd() ? '\0' : s_[i_]; }
  void Skip() { ++i_; }
  bool Number(double& v) {
    SkipSeparators();
    size_t j = i_;
    if (j < s_.size() && (s_[j] == '+' || s_[j] == '-')) ++j;
    bool digits = false;
    while (j < s_.size() && std::isdigit(static_cast<unsigned char>(s_[j]))) ++j, digits = true;
    if (j < s_.size() && s_[j] == '.') {
      ++j;
      while (j < s_.size() && std::isdigit(static_cast<unsigned char>(s_[j]))) ++j, digits = true;
    }
    if (!digits) return false;
    if (j < s_.size() && (s_[j] == 'e' || s_[j] == 'E')) {
      size_t k = j + 1;
      if (k < s_.size() && (s_[k] == '+' || s_[k] == '-')) ++k;
      if (k < s_.size() && std::isdigit(static_cast<unsigned char>(s_[k]))) {
        while (k < s_.size() && std::isdigit(static_cast<unsigned char>(s_[k]))) ++k;
        j = k;
      }
    }
    v = std::strtod(std::string(s_.substr(i_, j - i_)).c_str(), nullptr);
    i_ = j;
    return std::isfinite(v);
  }
  // An arc's flags may be written with nothing between them ("a1 1 0 00 10 10").
  bool Flag(bool& f) {
    SkipSeparators();
    if (i_ >= s_.size() || (s_[i_] != '0' && s_[i_] != '1')) return false;
    f = s_[i_++] == '1';
    return true;
  }
  std::string_view Rest() const { return s_.substr(std::min(i_, s_.size())); }

 private:
  std::string_view s_;
  size_t i_ = 0;
};

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// A length in user units; `percentOf` is what 100% is. Absolute units at 96 per inch.
double Length(std::string_view s, double percentOf) {
  s = Trim(s);
  Scanner in(s);
  double v = 0;
  if (!in.Number(v)) return 0;
  const std::string_view unit = Trim(in.Rest());
  if (unit == "%") return v * percentOf / 100;
  if (unit == "pt") return v * 96 / 72;
  if (unit == "pc") return v * 16;
  if (unit == "in") return v * 96;
  if (unit == "cm") return v * 96 / 2.54;
  if (unit == "mm") return v * 96 / 25.4;
  if (unit == "em") return v * 16;
  if (unit == "ex") return v * 8;
  return v;
}

// A gradient's coordinate: a fraction of the box (percent or a bare number), or user units.
double Fraction(std::string_view s) {
  s = Trim(s);
  Scanner in(s);
  double v = 0;
  if (!in.Number(v)) return 0;
  return Trim(in.Rest()) == "%" ? v / 100 : v;
}

double Opacity(std::string_view s) {
  return std::clamp(Fraction(s), 0.0, 1.0);
}

struct NamedColour {
  const char* name;
  uint32_t rgb;
};
constexpr NamedColour NAMED[] = {
    {"black", 0x000000},     {"white", 0xFFFFFF},     {"red", 0xFF0000},       {"green", 0x008000},
    {"blue", 0x0000FF},      {"yellow", 0xFFFF00},    {"cyan", 0x00FFFF},      {"aqua", 0x00FFFF},
    {"magenta", 0xFF00FF},   {"fuchsia", 0xFF00FF},   {"gray", 0x808080},      {"grey", 0x808080},
    {"silver", 0xC0C0C0},    {"maroon", 0x800000},    {"olive", 0x808000},     {"lime", 0x00FF00},
    {"teal", 0x008080},      {"navy", 0x000080},      {"purple", 0x800080},    {"orange", 0xFFA500},
    {"brown", 0xA52A2A},     {"pink", 0xFFC0CB},      {"gold", 0xFFD700},      {"darkgray", 0xA9A9A9},
    {"darkgrey", 0xA9A9A9},  {"lightgray", 0xD3D3D3}, {"lightgrey", 0xD3D3D3}, {"darkred", 0x8B0000},
    {"darkgreen", 0x006400}, {"darkblue", 0x00008B},  {"skyblue", 0x87CEEB},   {"khaki", 0xF0E68C},
    {"tan", 0xD2B48C},       {"beige", 0xF5F5DC},     {"ivory", 0xFFFFF0},     {"crimson", 0xDC143C}};

bool Colour(std::string_view s, uint32_t& rgb) {
  s = Trim(s);
  if (!s.empty() && s[0] == '#') {
    const std::string_view hex = s.substr(1);
    auto digit = [](char c) {
      return std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                                                         : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
    };
    for (char c : hex)
      if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    if (hex.size() == 3) {
      rgb = 0;
      for (char c : hex) rgb = rgb << 8 | static_cast<uint32_t>(digit(c) * 17);
      return true;
    }
    if (hex.size() == 6) {
      rgb = 0;
      for (char c : hex) rgb = rgb << 4 | static_cast<uint32_t>(digit(c));
      return true;
    }
    return false;
  }
  if (s.substr(0, 4) == "rgb(") {
    Scanner in(s.substr(4));
    rgb = 0;
    for (int k = 0; k < 3; ++k) {
      double v = 0;
      if (!in.Number(v)) return false;
      if (in.Peek() == '%') in.Skip(), v = v * 255 / 100;
      rgb = rgb << 8 | static_cast<uint32_t>(std::clamp(std::lround(v), 0L, 255L));
    }
    return true;
  }
  std::string lower(s);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const NamedColour& n : NAMED)
    if (lower == n.name) return rgb = n.rgb, true;
  return false;
}

// "translate(10,5) scale(2)": each applied inside the ones before it.
Matrix Transform(std::string_view s) {
  Matrix m = IDENTITY;
  while (true) {
    s = Trim(s);
    while (!s.empty() && (s.front() == ',' || IsSpace(s.front()))) s.remove_prefix(1);
    const size_t open = s.find('(');
    const size_t close = s.find(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return m;
    const std::string_view name = Trim(s.substr(0, open));
    Scanner in(s.substr(open + 1, close - open - 1));
    double a[6] = {0, 0, 0, 0, 0, 0};
    int n = 0;
    while (n < 6 && in.Number(a[n])) ++n;
    Matrix t = IDENTITY;
    if (name == "matrix" && n == 6) {
      t = {a[0], a[1], a[2], a[3], a[4], a[5]};
    } else if (name == "translate" && n >= 1) {
      t = {1, 0, 0, 1, a[0], n >= 2 ? a[1] : 0};
    } else if (name == "scale" && n >= 1) {
      t = {a[0], 0, 0, n >= 2 ? a[1] : a[0], 0, 0};
    } else if (name == "rotate" && n >= 1) {
      const double r = a[0] * PI / 180, c = std::cos(r), sn = std::sin(r);
      t = {c, sn, -sn, c, 0, 0};
      if (n >= 3) t = Multiply(Multiply({1, 0, 0, 1, -a[1], -a[2]}, t), {1, 0, 0, 1, a[1], a[2]});
    } else if (name == "skewX" && n >= 1) {
      t = {1, 0, std::tan(a[0] * PI / 180), 1, 0, 0};
    } else if (name == "skewY" && n >= 1) {
      t = {1, std::tan(a[0] * PI / 180), 0, 1, 0, 0};
    }
    m = Multiply(t, m);
    s = s.substr(close + 1);
  }
}

// What an element passes on to its children, as the loader keeps it: a child's own opacity
// takes the place of its group's rather than multiplying it, which is how the art was drawn.
struct Style {
  Matrix transform = IDENTITY;
  Paint fill{Paint::Kind::Colour, 0, -1};
  Paint stroke;
  std::string fillUrl, strokeUrl;  // gradients are looked up once the whole file is read
  double fillOpacity = 1, strokeOpacity = 1, opacity = 1;
  FillRule fillRule = FillRule::NonZero;
  double strokeWidth = 1;
  LineCap cap = LineCap::Butt;
  LineJoin join = LineJoin::Miter;
  double miterLimit = 4;
  bool hidden = false;
};

struct Attribute {
  std::string_view name, value;
};

struct Element {
  std::string_view name;
  std::vector<Attribute> attributes;
  bool selfClosing = false;
  std::string_view Get(std::string_view key) const {
    for (const Attribute& a : attributes)
      if (a.name == key) return a.value;
    return {};
  }
  bool Has(std::string_view key) const {
    for (const Attribute& a : attributes)
      if (a.name == key) return true;
    return false;
  }
};

// Paint: "none", a colour, or url(#id) (with a fallback colour after it, which is ignored).
void ReadPaint(std::string_view v, Paint& paint, std::string& url) {
  v = Trim(v);
  url.clear();
  if (v == "none" || v == "transparent") {
    paint = {Paint::Kind::None, 0, -1};
  } else if (v.substr(0, 4) == "url(") {
    const size_t close = v.find(')');
    std::string_view id = Trim(v.substr(4, close == std::string_view::npos ? std::string_view::npos : close - 4));
    if (!id.empty() && id.front() == '#') id.remove_prefix(1);
    url = std::string(id);
    paint = {Paint::Kind::Gradient, 0, -1};
  } else {
    uint32_t rgb = 0;
    if (Colour(v, rgb)) paint = {Paint::Kind::Colour, rgb, -1};
  }
}

void Apply(Style& st, std::string_view name, std::string_view value, double diagonal) {
  if (name == "fill") {
    ReadPaint(value, st.fill, st.fillUrl);
  } else if (name == "stroke") {
    ReadPaint(value, st.stroke, st.strokeUrl);
  } else if (name == "fill-opacity") {
    st.fillOpacity = Opacity(value);
  } else if (name == "stroke-opacity") {
    st.strokeOpacity = Opacity(value);
  } else if (name == "opacity") {
    st.opacity = Opacity(value);
  } else if (name == "fill-rule") {
    st.fillRule = Trim(value) == "evenodd" ? FillRule::EvenOdd : FillRule::NonZero;
  } else if (name == "stroke-width") {
    st.strokeWidth = std::max(0.0, Length(value, diagonal));
  } else if (name == "stroke-linecap") {
    value = Trim(value);
    st.cap = value == "round" ? LineCap::Round : value == "square" ? LineCap::Square : LineCap::Butt;
  } else if (name == "stroke-linejoin") {
    value = Trim(value);
    st.join = value == "round" ? LineJoin::Round : value == "bevel" ? LineJoin::Bevel : LineJoin::Miter;
  } else if (name == "stroke-miterlimit") {
    st.miterLimit = std::max(1.0, Fraction(value));
  } else if (name == "display") {
    if (Trim(value) == "none") st.hidden = true;
  } else if (name == "visibility") {
    if (Trim(value) == "hidden") st.hidden = true;
  }
}

// The element's presentation attributes and its style="a:b; c:d" over them.
void ApplyAll(Style& st, const Element& e, double diagonal) {
  for (const Attribute& a : e.attributes) {
    if (a.name == "transform")
      st.transform = Multiply(Transform(a.value), st.transform);
    else if (a.name != "style")
      Apply(st, a.name, a.value, diagonal);
  }
  const std::string_view style = e.Get("style");
  size_t p = 0;
  while (p < style.size()) {
    size_t end = style.find(';', p);
    if (end == std::string_view::npos) end = style.size();
    const std::string_view decl = style.substr(p, end - p);
    const size_t colon = decl.find(':');
    if (colon != std::string_view::npos) Apply(st, Trim(decl.substr(0, colon)), Trim(decl.substr(colon + 1)), diagonal);
    p = end + 1;
  }
}

// A path under construction, in the element's own coordinates, with its tight bounds.
class Builder {
 public:
  void Move(double x, double y) {
    path_.verbs.push_back(Path::Verb::Move);
    Point(x, y);
    startX_ = lastX_ = x, startY_ = lastY_ = y;
  }
  void Line(double x, double y) {
    Begin();
    path_.verbs.push_back(Path::Verb::Line);
    Point(x, y);
    lastX_ = x, lastY_ = y;
  }
  void Cubic(double x1, double y1, double x2, double y2, double x, double y) {
    Begin();
    path_.verbs.push_back(Path::Verb::Cubic);
    const double x0 = lastX_, y0 = lastY_;
    local_.insert(local_.end(), {x1, y1, x2, y2, x, y});
    Extend(x, y);
    // The curve's own extremes, not its control points': a gradient spans what is drawn.
    CurveExtremes(x0, x1, x2, x, y0, y1, y2, y, 0);
    CurveExtremes(y0, y1, y2, y, x0, x1, x2, x, 1);
    lastX_ = x, lastY_ = y;
  }
  void Quad(double x1, double y1, double x, double y) {
    Cubic(lastX_ + 2.0 / 3 * (x1 - lastX_), lastY_ + 2.0 / 3 * (y1 - lastY_), x + 2.0 / 3 * (x1 - x),
          y + 2.0 / 3 * (y1 - y), x, y);
  }
  void Close() {
    if (path_.verbs.empty() || path_.verbs.back() == Path::Verb::Close) return;
    path_.verbs.push_back(Path::Verb::Close);
    lastX_ = startX_, lastY_ = startY_;
  }
  // An elliptical arc to (x, y), as the SVG arc command gives it, in cubics of at most a quarter
  // turn each.
  void Arc(double rx, double ry, double angle, bool large, bool sweep, double x, double y) {
    const double x0 = lastX_, y0 = lastY_;
    rx = std::fabs(rx), ry = std::fabs(ry);
    if ((x0 == x && y0 == y)) return;
    if (rx < 1e-12 || ry < 1e-12) return Line(x, y);
    const double phi = angle * PI / 180, c = std::cos(phi), s = std::sin(phi);
    const double dx = (x0 - x) / 2, dy = (y0 - y) / 2;
    const double x1 = c * dx + s * dy, y1 = -s * dx + c * dy;
    const double lambda = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
    if (lambda > 1) rx *= std::sqrt(lambda), ry *= std::sqrt(lambda);
    const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    double k = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0;
    if (large == sweep) k = -k;
    const double cx1 = k * rx * y1 / ry, cy1 = -k * ry * x1 / rx;
    const double cx = c * cx1 - s * cy1 + (x0 + x) / 2, cy = s * cx1 + c * cy1 + (y0 + y) / 2;
    auto angleOf = [](double ux, double uy, double vx, double vy) {
      return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    };
    const double t0 = angleOf(1, 0, (x1 - cx1) / rx, (y1 - cy1) / ry);
    double dt = angleOf((x1 - cx1) / rx, (y1 - cy1) / ry, (-x1 - cx1) / rx, (-y1 - cy1) / ry);
    if (!sweep && dt > 0) dt -= 2 * PI;
    if (sweep && dt < 0) dt += 2 * PI;
    const int n = std::max(1, static_cast<int>(std::ceil(std::fabs(dt) / (PI / 2) - 1e-9)));
    const double step = dt / n, kk = 4.0 / 3 * std::tan(step / 4);
    auto at = [&](double t, double& px, double& py, double& tx, double& ty) {
      const double ex = rx * std::cos(t), ey = ry * std::sin(t);
      px = c * ex - s * ey + cx, py = s * ex + c * ey + cy;
      const double dex = -rx * std::sin(t), dey = ry * std::cos(t);
      tx = c * dex - s * dey, ty = s * dex + c * dey;
    };
    double px = 0, py = 0, tx = 0, ty = 0;
    at(t0, px, py, tx, ty);
    for (int i = 0; i < n; ++i) {
      const double t1 = t0 + step * (i + 1);
      double qx = 0, qy = 0, ux = 0, uy = 0;
      at(t1, qx, qy, ux, uy);
      if (i == n - 1) qx = x, qy = y;
      Cubic(px + kk * tx, py + kk * ty, qx - kk * ux, qy - kk * uy, qx, qy);
      px = qx, py = qy, tx = ux, ty = uy;
    }
  }
  // The path in the picture's coordinates, for a shape.
  bool Finish(Shape& shape, const Matrix& m) {
    if (path_.verbs.empty() || !any_) return false;
    shape.localBounds = {minX_, minY_, maxX_, maxY_};
    shape.transform = m;
    path_.points.resize(local_.size());
    for (size_t i = 0; i + 1 < local_.size(); i += 2) {
      const double x = local_[i], y = local_[i + 1];
      path_.points[i] = static_cast<float>(m[0] * x + m[2] * y + m[4]);
      path_.points[i + 1] = static_cast<float>(m[1] * x + m[3] * y + m[5]);
    }
    shape.path = std::move(path_);
    return true;
  }
  double LastX() const { return lastX_; }
  double LastY() const { return lastY_; }

 private:
  // A drawing command after a close starts again where the subpath began.
  void Begin() {
    if (path_.verbs.empty() || path_.verbs.back() == Path::Verb::Close) Move(lastX_, lastY_);
  }
  void Point(double x, double y) {
    local_.push_back(x);
    local_.push_back(y);
    Extend(x, y);
  }
  void Extend(double x, double y) {
    if (!any_) {
      minX_ = maxX_ = x, minY_ = maxY_ = y, any_ = true;
      return;
    }
    minX_ = std::min(minX_, x), maxX_ = std::max(maxX_, x);
    minY_ = std::min(minY_, y), maxY_ = std::max(maxY_, y);
  }
  // Where a cubic's coordinate (a0..a3) turns back, extended into the bounds with the other
  // coordinate (b0..b3) there; axis 0 is x.
  void CurveExtremes(double a0, double a1, double a2, double a3, double b0, double b1, double b2, double b3, int axis) {
    const double qa = -a0 + 3 * a1 - 3 * a2 + a3, qb = 2 * (a0 - 2 * a1 + a2), qc = a1 - a0;
    double roots[2];
    int n = 0;
    if (std::fabs(qa) < 1e-12) {
      if (std::fabs(qb) > 1e-12) roots[n++] = -qc / qb;
    } else {
      const double d = qb * qb - 4 * qa * qc;
      if (d >= 0) {
        const double sq = std::sqrt(d);
        roots[n++] = (-qb + sq) / (2 * qa);
        roots[n++] = (-qb - sq) / (2 * qa);
      }
    }
    for (int i = 0; i < n; ++i) {
      const double t = roots[i];
      if (!(t > 0 && t < 1)) continue;
      const double u = 1 - t;
      const double a = u * u * u * a0 + 3 * u * u * t * a1 + 3 * u * t * t * a2 + t * t * t * a3;
      const double b = u * u * u * b0 + 3 * u * u * t * b1 + 3 * u * t * t * b2 + t * t * t * b3;
      axis == 0 ? Extend(a, b) : Extend(b, a);
    }
  }

  Path path_;
  std::vector<double> local_;  // the points in the element's own coordinates
  double startX_ = 0, startY_ = 0, lastX_ = 0, lastY_ = 0;
  double minX_ = 0, minY_ = 0, maxX_ = 0, maxY_ = 0;
  bool any_ = false;
};

// Path data; what follows a mistake is left out, as browsers do.
void ReadPathData(std::string_view d, Builder& b) {
  Scanner in(d);
  char command = 0;
  double lastCx = 0, lastCy = 0;  // the previous curve's last control point, for S and T
  char lastKind = 0;              // 'C' or 'Q' when the previous command was a curve of that kind
  while (!in.AtEnd()) {
    const char c = in.Peek();
    if (std::isalpha(static_cast<unsigned char>(c))) {
      command = c;
      in.Skip();
      if (command == 'Z' || command == 'z') {
        b.Close();
        lastKind = 0;
        continue;
      }
    } else if (command == 0) {
      return;
    }
    const bool rel = std::islower(static_cast<unsigned char>(command));
    const double ox = rel ? b.LastX() : 0, oy = rel ? b.LastY() : 0;
    double v[7];
    auto numbers = [&](int n) {
      for (int i = 0; i < n; ++i)
        if (!in.Number(v[i])) return false;
      return true;
    };
    char kind = 0;
    switch (std::toupper(static_cast<unsigned char>(command))) {
      case 'M':
        if (!numbers(2)) return;
        b.Move(ox + v[0], oy + v[1]);
        command = rel ? 'l' : 'L';  // pairs after a move are lines
        break;
      case 'L':
        if (!numbers(2)) return;
        b.Line(ox + v[0], oy + v[1]);
        break;
      case 'H':
        if (!numbers(1)) return;
        b.Line(ox + v[0], b.LastY());
        break;
      case 'V':
        if (!numbers(1)) return;
        b.Line(b.LastX(), oy + v[0]);
        break;
      case 'C':
        if (!numbers(6)) return;
        b.Cubic(ox + v[0], oy + v[1], ox + v[2], oy + v[3], ox + v[4], oy + v[5]);
        lastCx = ox + v[2], lastCy = oy + v[3], kind = 'C';
        break;
      case 'S': {
        if (!numbers(4)) return;
        const double x1 = lastKind == 'C' ? 2 * b.LastX() - lastCx : b.LastX();
        const double y1 = lastKind == 'C' ? 2 * b.LastY() - lastCy : b.LastY();
        b.Cubic(x1, y1, ox + v[0], oy + v[1], ox + v[2], oy + v[3]);
        lastCx = ox + v[0], lastCy = oy + v[1], kind = 'C';
        break;
      }
      case 'Q':
        if (!numbers(4)) return;
        b.Quad(ox + v[0], oy + v[1], ox + v[2], oy + v[3]);
        lastCx = ox + v[0], lastCy = oy + v[1], kind = 'Q';
        break;
      case 'T': {
        if (!numbers(2)) return;
        const double x1 = lastKind == 'Q' ? 2 * b.LastX() - lastCx : b.LastX();
        const double y1 = lastKind == 'Q' ? 2 * b.LastY() - lastCy : b.LastY();
        b.Quad(x1, y1, ox + v[0], oy + v[1]);
        lastCx = x1, lastCy = y1, kind = 'Q';
        break;
      }
      case 'A': {
        bool large = false, sweep = false;
        if (!numbers(3) || !in.Flag(large) || !in.Flag(sweep) || !in.Number(v[3]) || !in.Number(v[4])) return;
        b.Arc(v[0], v[1], v[2], large, sweep, ox + v[3], oy + v[4]);
        break;
      }
      default:
        return;  // a command SVG does not have
    }
    lastKind = kind;
  }
}

void Ellipse(Builder& b, double cx, double cy, double rx, double ry) {
  const double kx = rx * KAPPA, ky = ry * KAPPA;
  b.Move(cx + rx, cy);
  b.Cubic(cx + rx, cy + ky, cx + kx, cy + ry, cx, cy + ry);
  b.Cubic(cx - kx, cy + ry, cx - rx, cy + ky, cx - rx, cy);
  b.Cubic(cx - rx, cy - ky, cx - kx, cy - ry, cx, cy - ry);
  b.Cubic(cx + kx, cy - ry, cx + rx, cy - ky, cx + rx, cy);
  b.Close();
}

struct Parser {
  explicit Parser(Picture& picture) : pic(picture) {}
  Picture& pic;
  std::vector<Style> styles{Style{}};
  int defs = 0;     // depth inside <defs> (nothing there is drawn)
  int skipped = 0;  // depth inside an element whose content is not drawn
  struct Pending {
    Gradient gradient;
    std::string id, href;
    std::vector<std::string> given;  // attributes it sets itself (an href fills in the rest)
  };
  std::vector<Pending> gradients;
  Pending* open = nullptr;  // the gradient whose stops are being read
  struct ShapeUrls {
    std::string fill, stroke;
  };
  std::vector<ShapeUrls> urls;  // per shape
  bool sawRoot = false;

  double Diagonal() const { return std::sqrt((pic.viewW * pic.viewW + pic.viewH * pic.viewH) / 2); }

  void Root(const Element& e) {
    sawRoot = true;
    const std::string_view vb = e.Get("viewBox");
    double v[4] = {0, 0, 0, 0};
    Scanner in(vb);
    if (!vb.empty() && in.Number(v[0]) && in.Number(v[1]) && in.Number(v[2]) && in.Number(v[3]) && v[2] > 0 &&
        v[3] > 0) {
      pic.viewX = v[0], pic.viewY = v[1], pic.viewW = v[2], pic.viewH = v[3];
    } else {
      pic.viewW = Length(e.Get("width"), 0), pic.viewH = Length(e.Get("height"), 0);
    }
  }

  void Gradients(const Element& e, bool radial) {
    gradients.emplace_back();
    Pending& p = gradients.back();
    p.gradient.radial = radial;
    p.id = std::string(e.Get("id"));
    std::string_view href = e.Get("xlink:href");
    if (href.empty()) href = e.Get("href");
    if (!href.empty() && href.front() == '#') href.remove_prefix(1);
    p.href = std::string(href);
    Gradient& g = p.gradient;
    for (const Attribute& a : e.attributes) {
      const std::string_view n = a.name;
      if (n == "x1")
        g.x1 = Fraction(a.value);
      else if (n == "y1")
        g.y1 = Fraction(a.value);
      else if (n == "x2")
        g.x2 = Fraction(a.value);
      else if (n == "y2")
        g.y2 = Fraction(a.value);
      else if (n == "cx")
        g.cx = Fraction(a.value);
      else if (n == "cy")
        g.cy = Fraction(a.value);
      else if (n == "r")
        g.r = Fraction(a.value);
      else if (n == "gradientUnits")
        g.userSpace = Trim(a.value) == "userSpaceOnUse";
      else if (n == "gradientTransform")
        g.transform = Transform(a.value);
      else
        continue;
      p.given.emplace_back(n);
    }
    open = e.selfClosing ? nullptr : &p;
  }

  void Stop(const Element& e) {
    if (!open) return;
    GradientStop s;
    s.offset = std::clamp(Fraction(e.Get("offset")), 0.0, 1.0);
    auto read = [&](std::string_view name, std::string_view value) {
      if (name == "stop-color")
        Colour(value, s.rgb);
      else if (name == "stop-opacity")
        s.opacity = Opacity(value);
    };
    for (const Attribute& a : e.attributes) read(a.name, a.value);
    const std::string_view style = e.Get("style");
    for (size_t p = 0; p < style.size();) {
      size_t end = style.find(';', p);
      if (end == std::string_view::npos) end = style.size();
      const std::string_view decl = style.substr(p, end - p);
      const size_t colon = decl.find(':');
      if (colon != std::string_view::npos) read(Trim(decl.substr(0, colon)), Trim(decl.substr(colon + 1)));
      p = end + 1;
    }
    auto& stops = open->gradient.stops;
    if (!stops.empty()) s.offset = std::max(s.offset, stops.back().offset);  // offsets never go back
    stops.push_back(s);
  }

  void AddShape(Builder& b, const Style& st) {
    if (st.hidden || defs > 0) return;
    const bool fills = st.fill.kind != Paint::Kind::None, strokes = st.stroke.kind != Paint::Kind::None;
    if (!fills && !strokes) return;
    Shape shape;
    if (!b.Finish(shape, st.transform)) return;
    shape.fill = st.fill;
    shape.stroke = st.stroke;
    shape.fillOpacity = st.fillOpacity * st.opacity;
    shape.strokeOpacity = st.strokeOpacity * st.opacity;
    shape.fillRule = st.fillRule;
    // Strokes are as wide everywhere: the transform's average scale.
    const Matrix& m = st.transform;
    shape.strokeWidth = st.strokeWidth * (std::hypot(m[0], m[2]) + std::hypot(m[1], m[3])) / 2;
    shape.cap = st.cap;
    shape.join = st.join;
    shape.miterLimit = st.miterLimit;
    pic.shapes.push_back(std::move(shape));
    urls.push_back({st.fillUrl, st.strokeUrl});
  }

  void Start(const Element& e) {
    if (skipped > 0) {
      ++skipped;  // End takes it off again, a closing tag's or a self-closing one's
      return;
    }
    const std::string_view n = e.name;
    if (n == "stop") return Stop(e);
    if (n == "linearGradient" || n == "radialGradient") return Gradients(e, n == "radialGradient");
    static constexpr std::string_view UNDRAWN[] = {"clipPath", "mask",   "pattern", "symbol", "marker",   "filter",
                                                   "style",    "script", "title",   "desc",   "metadata", "text"};
    for (std::string_view u : UNDRAWN)
      if (n == u) {
        if (!e.selfClosing) skipped = 1;
        return;
      }
    const bool group = n == "g" || n == "svg" || n == "defs" || n == "a" || n == "switch";
    Style st = styles.back();
    if (n == "svg" && !sawRoot) Root(e);
    ApplyAll(st, e, Diagonal());
    if (group) {  // End takes it off again
      styles.push_back(st);
      if (n == "defs") ++defs;
      return;
    }
    const double vw = pic.viewW, vh = pic.viewH, diag = Diagonal();
    auto len = [&](std::string_view key, double of) { return Length(e.Get(key), of); };
    Builder b;
    if (n == "path") {
      ReadPathData(e.Get("d"), b);
    } else if (n == "rect") {
      const double x = len("x", vw), y = len("y", vh), w = len("width", vw), h = len("height", vh);
      if (w <= 0 || h <= 0) return;
      double rx = len("rx", vw), ry = len("ry", vh);
      if (!e.Has("rx")) rx = ry;
      if (!e.Has("ry")) ry = rx;
      rx = std::clamp(rx, 0.0, w / 2), ry = std::clamp(ry, 0.0, h / 2);
      if (rx <= 0 || ry <= 0) {
        b.Move(x, y), b.Line(x + w, y), b.Line(x + w, y + h), b.Line(x, y + h), b.Close();
      } else {
        const double kx = rx * (1 - KAPPA), ky = ry * (1 - KAPPA);
        b.Move(x + rx, y);
        b.Line(x + w - rx, y);
        b.Cubic(x + w - kx, y, x + w, y + ky, x + w, y + ry);
        b.Line(x + w, y + h - ry);
        b.Cubic(x + w, y + h - ky, x + w - kx, y + h, x + w - rx, y + h);
        b.Line(x + rx, y + h);
        b.Cubic(x + kx, y + h, x, y + h - ky, x, y + h - ry);
        b.Line(x, y + ry);
        b.Cubic(x, y + ky, x + kx, y, x + rx, y);
        b.Close();
      }
    } else if (n == "circle") {
      const double r = len("r", diag);
      if (r <= 0) return;
      Ellipse(b, len("cx", vw), len("cy", vh), r, r);
    } else if (n == "ellipse") {
      const double rx = len("rx", vw), ry = len("ry", vh);
      if (rx <= 0 || ry <= 0) return;
      Ellipse(b, len("cx", vw), len("cy", vh), rx, ry);
    } else if (n == "line") {
      b.Move(len("x1", vw), len("y1", vh));
      b.Line(len("x2", vw), len("y2", vh));
      st.fill.kind = Paint::Kind::None;  // a line has no inside
    } else if (n == "polyline" || n == "polygon") {
      Scanner in(e.Get("points"));
      double x = 0, y = 0;
      for (bool first = true; in.Number(x) && in.Number(y); first = false) first ? b.Move(x, y) : b.Line(x, y);
      if (n == "polygon") b.Close();
    } else {
      return;  // not a shape, nor anything else drawn
    }
    AddShape(b, st);
  }

  void End(std::string_view n) {
    if (skipped > 0) {
      --skipped;
      return;
    }
    if (n == "linearGradient" || n == "radialGradient") {
      open = nullptr;
    } else if (n == "g" || n == "svg" || n == "defs" || n == "a" || n == "switch") {
      if (styles.size() > 1) styles.pop_back();
      if (n == "defs" && defs > 0) --defs;
    }
  }

  // Gradients by id, each with what it takes from the one it refers to, and the shapes' paint.
  void Resolve() {
    std::unordered_map<std::string, size_t> byId;
    for (size_t i = 0; i < gradients.size(); ++i) byId.emplace(gradients[i].id, i);
    for (Pending& p : gradients) {
      std::string href = p.href;
      for (int depth = 0; !href.empty() && depth < 8; ++depth) {
        auto it = byId.find(href);
        if (it == byId.end() || &gradients[it->second] == &p) break;
        const Pending& from = gradients[it->second];
        if (p.gradient.stops.empty()) p.gradient.stops = from.gradient.stops;
        for (const std::string& a : from.given) {
          if (std::find(p.given.begin(), p.given.end(), a) != p.given.end()) continue;
          const Gradient& f = from.gradient;
          Gradient& g = p.gradient;
          if (a == "x1")
            g.x1 = f.x1;
          else if (a == "y1")
            g.y1 = f.y1;
          else if (a == "x2")
            g.x2 = f.x2;
          else if (a == "y2")
            g.y2 = f.y2;
          else if (a == "cx")
            g.cx = f.cx;
          else if (a == "cy")
            g.cy = f.cy;
          else if (a == "r")
            g.r = f.r;
          else if (a == "gradientUnits")
            g.userSpace = f.userSpace;
          else if (a == "gradientTransform")
            g.transform = f.transform;
          p.given.push_back(a);
        }
        href = from.href;
      }
    }
    for (const Pending& p : gradients) pic.gradients.push_back(p.gradient);
    for (size_t i = 0; i < pic.shapes.size(); ++i) {
      auto link = [&](Paint& paint, const std::string& url) {
        if (paint.kind != Paint::Kind::Gradient) return;
        auto it = byId.find(url);
        if (it == byId.end() || pic.gradients[it->second].stops.empty()) {
          paint.kind = Paint::Kind::None;  // a missing gradient paints nothing
          return;
        }
        const Gradient& g = pic.gradients[it->second];
        if (g.stops.size() == 1) {  // one stop: a plain colour
          paint = {Paint::Kind::Colour, g.stops[0].rgb, -1};
          return;
        }
        paint.gradient = static_cast<int>(it->second);
      };
      link(pic.shapes[i].fill, urls[i].fill);
      link(pic.shapes[i].stroke, urls[i].stroke);
    }
  }
};

// One tag at `text[i]` (just after '<'); false when it is not closed.
bool ReadTag(const std::string& text, size_t& i, Element& e, bool& closing) {
  const size_t n = text.size();
  closing = i < n && text[i] == '/';
  if (closing) ++i;
  const size_t nameStart = i;
  while (i < n && !IsSpace(text[i]) && text[i] != '>' && text[i] != '/') ++i;
  e.name = std::string_view(text).substr(nameStart, i - nameStart);
  e.attributes.clear();
  e.selfClosing = false;
  while (i < n) {
    while (i < n && IsSpace(text[i])) ++i;
    if (i >= n) return false;
    if (text[i] == '>') return ++i, true;
    if (text[i] == '/') {
      e.selfClosing = true;
      ++i;
      continue;
    }
    const size_t a = i;
    while (i < n && text[i] != '=' && !IsSpace(text[i]) && text[i] != '>' && text[i] != '/') ++i;
    const std::string_view name = std::string_view(text).substr(a, i - a);
    while (i < n && IsSpace(text[i])) ++i;
    if (i < n && text[i] == '=') {
      ++i;
      while (i < n && IsSpace(text[i])) ++i;
      if (i >= n) return false;
      const char quote = text[i];
      if (quote != '"' && quote != '\'') return false;
      const size_t v = ++i;
      while (i < n && text[i] != quote) ++i;
      if (i >= n) return false;
      e.attributes.push_back({name, std::string_view(text).substr(v, i - v)});
      ++i;
    } else if (name.empty()) {
      ++i;  // a stray character: passed over
    }
  }
  return false;
}

}  // namespace

bool Parse(const std::string& text, Picture& picture, std::string& problem) {
  picture = Picture{};
  Parser p(picture);
  Element e;
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const size_t lt = text.find('<', i);
    if (lt == std::string::npos) break;
    i = lt + 1;
    if (text.compare(i, 3, "!--") == 0) {  // a comment
      const size_t end = text.find("-->", i + 3);
      if (end == std::string::npos) return problem = "a comment is not closed", false;
      i = end + 3;
      continue;
    }
    if (i < n && (text[i] == '?' || text[i] == '!')) {  // declarations, doctype, CDATA
      const size_t end = text.find('>', i);
      if (end == std::string::npos) return problem = "a declaration is not closed", false;
      i = end + 1;
      continue;
    }
    bool closing = false;
    if (!ReadTag(text, i, e, closing)) return problem = "a tag is not closed", false;
    if (e.name.empty()) return problem = "a tag has no name", false;
    if (closing) {
      p.End(e.name);
    } else {
      p.Start(e);
      if (e.selfClosing) p.End(e.name);
    }
  }
  if (!p.sawRoot) return problem = "no <svg> element", false;
  if (!(picture.viewW > 0) || !(picture.viewH > 0))
    return problem = "the picture has no size (viewBox or width and height)", false;
  p.Resolve();
  return true;
}

}  // namespace eng::svg
