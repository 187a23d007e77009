#include "platform/sdl/SdlDraw.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace eng {

SDL_Rect Letterbox(int outputW, int outputH, int logicalW, int logicalH) {
  if (outputW <= 0 || outputH <= 0 || logicalW <= 0 || logicalH <= 0)
    return {0, 0, std::max(outputW, 0), std::max(outputH, 0)};
  const double s = std::min(static_cast<double>(outputW) / logicalW, static_cast<double>(outputH) / logicalH);
  const int w = std::min(outputW, static_cast<int>(std::lround(logicalW * s)));
  const int h = std::min(outputH, static_cast<int>(std::lround(logicalH * s)));
  return {(outputW - w) / 2, (outputH - h) / 2, w, h};
}

namespace {
Uint8 Byte(float v) {
  return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
}
Color Lerp(Color a, Color b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
// A raster this close to the wanted size is drawn at its own size: a copy without scaling is
// several times cheaper in software, and 2 % of a sprite is not visible in play.
bool CloseEnough(int raster, float wanted) {
  return std::fabs(static_cast<float>(raster) - wanted) <= std::max(2.0f, 0.025f * static_cast<float>(raster));
}
}  // namespace

SceneDrawer::SceneDrawer(SDL_Renderer* renderer, const std::string& assetsDir, bool software, Uint32 targetFormat,
                         const FontSet* fonts, std::function<SDL_Surface*()> target)
    : renderer_(renderer),
      software_(software),
      targetOf_(software ? std::move(target) : std::function<SDL_Surface*()>()),
      sprites_(renderer, assetsDir, targetFormat, software) {
  if (fonts) texts_ = std::make_unique<TextCache>(renderer, *fonts, static_cast<bool>(targetOf_));
}

namespace {
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pixels are worked on as bytes B, G, R, A");

// Two pixels as eight 16-bit lanes (B, G, R, A, B, G, R, A): every product of two bytes, and
// every blend of two such products whose weights add up to 255, fits in a lane, so a blend is
// a handful of vector operations for two pixels where it was a dozen divisions for each channel.
using Lanes = uint16_t __attribute__((vector_size(16)));
using PixelPair = uint8_t __attribute__((vector_size(8)));

Lanes LoadPair(const Uint32* p) {
  PixelPair b;
  std::memcpy(&b, p, sizeof b);
  return __builtin_convertvector(b, Lanes);
}
void StorePair(Uint32* p, Lanes v) {
  const PixelPair b = __builtin_convertvector(v, PixelPair);
  std::memcpy(p, &b, sizeof b);
}
// x / 255 rounded to nearest, which is (x + 127) / 255 in whole numbers, for x up to 255 * 255:
// (x + 128) * 257 / 65536 rounded down is that number, and the high half of a 16-bit product is
// one instruction where there is SSE2.
Lanes Round255(Lanes x) {
  x += 128;
#ifdef __SSE2__
  __m128i v;
  std::memcpy(&v, &x, sizeof v);
  v = _mm_mulhi_epu16(v, _mm_set1_epi16(257));
  std::memcpy(&x, &v, sizeof v);
  return x;
#else
  return (x + (x >> 8)) >> 8;
#endif
}
// x / 255 rounded down, for x up to 255 * 255.
Lanes Floor255(Lanes x) {
  return (x + 1 + (x >> 8)) >> 8;
}
Lanes Splat(uint16_t v) {
  return Lanes{v, v, v, v, v, v, v, v};
}
Lanes PerChannel(uint16_t b, uint16_t g, uint16_t r, uint16_t a) {
  return Lanes{b, g, r, a, b, g, r, a};
}
// Art's pixel pair in a target's order: the browser's canvas holds its bytes R, G, B, A.
Lanes LoadArt(const Uint32* p, bool redFirst) {
  const Lanes v = LoadPair(p);
  return redFirst ? __builtin_shufflevector(v, v, 2, 1, 0, 3, 6, 5, 4, 7) : v;
}
Uint32 SwapRedBlue(Uint32 p) {
  return (p & 0xFF00FF00u) | ((p >> 16) & 255) | ((p & 255) << 16);
}
// The 32-bit targets drawn on by hand: red, green and blue as ARGB8888 has them, or red first.
bool HandTarget(Uint32 f, bool& redFirst) {
  redFirst = f == SDL_PIXELFORMAT_BGR888 || f == SDL_PIXELFORMAT_ABGR8888;
  return redFirst || f == SDL_PIXELFORMAT_RGB888 || f == SDL_PIXELFORMAT_ARGB8888;
}

// Art tinted by `tint` (B, G, R lanes, 255 = as it is) and faded by `alpha`, over a target pixel
// pair: each channel (art * tint) over the target by the art's alpha times `alpha`, everything
// rounded to nearest. Where that alpha is 0 the target stays as it was, its alpha too; else the
// target's alpha is kept, or made opaque when `opaqueAlpha` is all ones.
Lanes BlendPair(Lanes p, Lanes q, Lanes tint, Lanes alpha, Lanes opaqueAlpha) {
  const Lanes colour = PerChannel(0xFFFF, 0xFFFF, 0xFFFF, 0);
  const Lanes a = Round255(__builtin_shufflevector(p, p, 3, 3, 3, 3, 7, 7, 7, 7) * alpha);
  const Lanes s = Round255(p * tint);
  const Lanes n = Round255(s * a + q * (255 - a));
  const Lanes none = ((a + 255) >> 8) - 1;  // all ones where nothing shows
  const Lanes blended = (n & colour) | (q & ~colour & ~opaqueAlpha) | (opaqueAlpha & ~colour & 255);
  return (q & none) | (blended & ~none);
}

// A run of n pixels of art blended onto n target pixels, as BlendPair says.
void BlendRun(const Uint32* s, Uint32* d, int n, Lanes tint, Lanes alpha, Lanes opaqueAlpha, bool redFirst) {
  int x = 0;
  for (; x + 2 <= n; x += 2)
    StorePair(d + x, BlendPair(LoadArt(s + x, redFirst), LoadPair(d + x), tint, alpha, opaqueAlpha));
  if (x < n) {
    Uint32 sp[2] = {s[x], 0}, dp[2] = {d[x], 0};
    StorePair(dp, BlendPair(LoadArt(sp, redFirst), LoadPair(dp), tint, alpha, opaqueAlpha));
    d[x] = dp[0];
  }
}
}  // namespace

// Art tinted by (r, g, b) and faded by `alpha` (each of 255 = as it is), over a 32-bit target
// whose red, green and blue sit where ARGB8888's do, or in the opposite order. SDL's own blit with a modulation is its
// slow general one, which works every pixel of the box; art is mostly transparent, and those pixels are skipped here.
bool BlendTinted(const SDL_Surface* src, SDL_Surface* dst, SDL_Rect at, const SDL_Rect& clip, Uint8 r, Uint8 g, Uint8 b,
                 Uint8 alpha, const PixelRuns* runs) {
  const Uint32 f = dst->format->format;
  bool redFirst = false;
  if (src->format->format != SDL_PIXELFORMAT_ARGB8888 || !HandTarget(f, redFirst)) return false;
  SDL_Rect area;
  if (!SDL_IntersectRect(&at, &clip, &area)) return true;
  const bool keepAlpha = SDL_ISPIXELFORMAT_ALPHA(f);
  const bool plain = (r & g & b & alpha) == 255;
  const Lanes tint = redFirst ? PerChannel(r, g, b, 255) : PerChannel(b, g, r, 255), fade = Splat(alpha),
              opaqueAlpha = Splat(keepAlpha ? 0xFFFF : 0);
  if (runs && runs->rowStart.size() != static_cast<size_t>(src->h) + 1) runs = nullptr;
  for (int y = area.y; y < area.y + area.h; ++y) {
    const auto* s = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(src->pixels) +
                                                    static_cast<size_t>(y - at.y) * static_cast<size_t>(src->pitch));
    auto* d = reinterpret_cast<Uint32*>(static_cast<Uint8*>(dst->pixels) +
                                        static_cast<size_t>(y) * static_cast<size_t>(dst->pitch)) +
              at.x;
    const int x0 = area.x - at.x, x1 = x0 + area.w;  // in the source's columns
    if (!runs) {
      BlendRun(s + x0, d + x0, x1 - x0, tint, fade, opaqueAlpha, redFirst);
      continue;
    }
    // Only where the art shows; untinted, its opaque stretches are copied as they are.
    const size_t row = static_cast<size_t>(y - at.y);
    for (uint32_t k = runs->rowStart[row]; k < runs->rowStart[row + 1]; ++k) {
      const PixelSpan& sp = runs->spans[k];
      const int a = std::max<int>(sp.x, x0), e = std::min<int>(sp.x + sp.n, x1);
      if (a >= e) continue;
      if (!plain || !sp.opaque) {
        BlendRun(s + a, d + a, e - a, tint, fade, opaqueAlpha, redFirst);
      } else if (redFirst) {
        for (int x = a; x < e; ++x)
          d[x] = keepAlpha ? SwapRedBlue(s[x]) : (d[x] & 0xFF000000u) | SwapRedBlue(s[x] & 0x00FFFFFFu);
      } else if (keepAlpha) {
        std::memcpy(d + a, s + a, static_cast<size_t>(e - a) * 4);
      } else {
        for (int x = a; x < e; ++x) d[x] = (d[x] & 0xFF000000u) | (s[x] & 0x00FFFFFFu);
      }
    }
  }
  return true;
}

SDL_Point TurnedSize(int w, int h, int degrees) {
  const double r = degrees * 3.14159265358979323846 / 180, c = std::fabs(std::cos(r)), s = std::fabs(std::sin(r));
  return {std::max(1, static_cast<int>(std::ceil(w * c + h * s - 1e-6))),
          std::max(1, static_cast<int>(std::ceil(w * s + h * c - 1e-6)))};
}

namespace {
// Bilinear samples of a Turnable raster (premultiplied, so a transparent pixel's colour does not
// bleed into its neighbours), at points in 16.16 fixed point of its padded pixels. Each weight is
// a byte's fraction of 256, and each mix a + (b - a) t in 16-bit lanes: the differences wrap, but
// what they add up to is in range, so the sum comes out right.
struct Sampler {
  const Uint8* pixels;
  size_t pitch;
  unsigned lastX, lastY;  // the last column and row a sample's top left may be in

  // The two columns around (fx, fy) mixed down its two rows, as bytes: the left one in the low
  // lanes, the right one in the high; none off the picture.
  Lanes Down(int32_t fx, int32_t fy) const {
    const int x0 = fx >> 16, y0 = fy >> 16;  // floor, also left of and above the picture
    if (static_cast<unsigned>(x0) >= lastX || static_cast<unsigned>(y0) >= lastY) return Splat(0);
    const auto* row = reinterpret_cast<const Uint32*>(pixels + static_cast<size_t>(y0) * pitch) + x0;
    const Lanes top = LoadPair(row);
    const Lanes bottom = LoadPair(reinterpret_cast<const Uint32*>(reinterpret_cast<const Uint8*>(row) + pitch));
    return ((top << 8) + (bottom - top) * Splat(static_cast<uint16_t>((fy >> 8) & 255)) + 128) >> 8;
  }
  // The pixel whose top left (fx, fy) is, none off the raster: a quarter turn samples only these.
  Uint32 At(int32_t fx, int32_t fy) const {
    const int x0 = fx >> 16, y0 = fy >> 16;
    if (static_cast<unsigned>(x0) > lastX || static_cast<unsigned>(y0) > lastY) return 0;
    return reinterpret_cast<const Uint32*>(pixels + static_cast<size_t>(y0) * pitch)[x0];
  }
  // Two samples side by side as a pixel pair: the first at (fx, fy), the next a step further.
  Lanes Pair(int32_t fx, int32_t fy, int32_t stepX, int32_t stepY) const {
    const Lanes a = Down(fx, fy), b = Down(fx + stepX, fy + stepY);
    const Lanes left = __builtin_shufflevector(a, b, 0, 1, 2, 3, 8, 9, 10, 11);
    const Lanes right = __builtin_shufflevector(a, b, 4, 5, 6, 7, 12, 13, 14, 15);
    const auto ta = static_cast<uint16_t>((fx >> 8) & 255), tb = static_cast<uint16_t>(((fx + stepX) >> 8) & 255);
    return ((left << 8) + (right - left) * Lanes{ta, ta, ta, ta, tb, tb, tb, tb} + 128) >> 8;
  }
};

// A premultiplied pixel pair p, tinted by `tint` and faded by `alpha`, over the target's pair q:
// as BlendPair, with the art's colour already carrying its alpha.
Lanes BlendPremultipliedPair(Lanes p, Lanes q, Lanes tint, Lanes alpha, Lanes opaqueAlpha) {
  const Lanes colour = PerChannel(0xFFFF, 0xFFFF, 0xFFFF, 0);
  const Lanes a = Round255(__builtin_shufflevector(p, p, 3, 3, 3, 3, 7, 7, 7, 7) * alpha);
  // A premultiplied channel never exceeds its alpha, so this sum stays within 255 * 255.
  const Lanes n = Round255(Round255(p * tint) * alpha + q * (255 - a));
  const Lanes none = ((a + 255) >> 8) - 1;
  const Lanes blended = (n & colour) | (q & ~colour & ~opaqueAlpha) | (opaqueAlpha & ~colour & 255);
  return (q & none) | (blended & ~none);
}

// Premultiplied art s[from, to) over the target's d[from, to), as BlendPremultipliedPair blends a
// pair; pairs where neither pixel shows are left alone. `load` reads a pair of the art as lanes.
template <class Load>
void BlendPremultipliedRow(const Uint32* s, Uint32* d, int from, int to, Load load, Lanes tint, Lanes fade,
                           Lanes opaqueAlpha) {
  int x = from;
  for (; x + 2 <= to; x += 2)
    if ((s[x] | s[x + 1]) >> 24)
      StorePair(d + x, BlendPremultipliedPair(load(s + x), LoadPair(d + x), tint, fade, opaqueAlpha));
  if (x < to && (s[x] >> 24)) {
    const Uint32 sp[2] = {s[x], 0};
    Uint32 dp[2] = {d[x], 0};
    StorePair(dp, BlendPremultipliedPair(load(sp), LoadPair(dp), tint, fade, opaqueAlpha));
    d[x] = dp[0];
  }
}
}  // namespace

namespace {
// Walks the pixels of the box `at` (a Turnable raster turned by `degrees`, 0-359) inside `area`
// that can show anything, sampling each: `sink.Row(y, from, to)` names a row's columns (of the
// box) about to be sampled, then `sink.Pair(x, p)` takes the samples of columns x and x + 1 as a
// pixel pair in the target's order and `sink.One(x, p)` a last column alone. Whoever draws or
// keeps them, a pixel of the box samples the same place however the box is clipped.
template <class Sink>
void TurnRows(const SDL_Surface* src, SDL_Rect at, const SDL_Rect& area, int degrees, float reach, bool redFirst,
              Sink& sink) {
  const int w = src->w - 2, h = src->h - 2;  // the picture inside its transparent border
  const Sampler sample{static_cast<const Uint8*>(src->pixels), static_cast<size_t>(src->pitch),
                       static_cast<unsigned>(w + 1), static_cast<unsigned>(h + 1)};
  // Sampled in the art's order, each channel on its own: red and blue trade places after.
  const auto inOrder = [redFirst](Lanes p) {
    return redFirst ? __builtin_shufflevector(p, p, 2, 1, 0, 3, 6, 5, 4, 7) : p;
  };
  const double rad = degrees * 3.14159265358979323846 / 180, c = std::cos(rad), s = std::sin(rad);
  constexpr double ONE = 65536;
  // Back from the turned box (clockwise on screen, y down) to the upright picture, from the centre
  // of each pixel, in whole steps of fixed point along a row and down the rows from the box's top
  // left: a pixel samples the same place however the box is clipped.
  const auto stepX = static_cast<int32_t>(std::lround(c * ONE)), stepY = static_cast<int32_t>(std::lround(-s * ONE));
  const auto downX = static_cast<int32_t>(std::lround(s * ONE)), downY = static_cast<int32_t>(std::lround(c * ONE));
  const double dx = 0.5 - at.w * 0.5, dy = 0.5 - at.h * 0.5;
  // In the padded raster's pixels: the picture's own start one in.
  const double picX = w * 0.5 + 0.5, picY = h * 0.5 + 0.5;
  int32_t rowX = static_cast<int32_t>(std::lround((dx * c + dy * s + picX) * ONE)) + (area.y - at.y) * downX;
  int32_t rowY = static_cast<int32_t>(std::lround((-dx * s + dy * c + picY) * ONE)) + (area.y - at.y) * downY;
  const double acrossX = std::fabs(c) < 1e-9 ? 0 : 1 / c, acrossY = std::fabs(s) < 1e-9 ? 0 : -1 / s;
  // A quarter or half turn meets every pixel's centre exactly: no sample falls between pixels.
  const bool onPixels = ((rowX | rowY | stepX | stepY | downX | downY) & 0xFFFF) == 0;
  const auto pairAt = [&](int32_t fx, int32_t fy) {
    if (!onPixels) return sample.Pair(fx, fy, stepX, stepY);
    const Uint32 two[2] = {sample.At(fx, fy), sample.At(fx + stepX, fy + stepY)};
    return LoadPair(two);
  };
  for (int y = area.y; y < area.y + area.h; ++y, rowX += downX, rowY += downY) {
    // Only the columns whose samples can reach the picture, 0 < x + k c < w + 1 and so for y,
    // a column wider each side for the rounding (what is off the picture samples nothing).
    int from = area.x - at.x, to = from + area.w;
    const auto narrow = [&](int32_t start, double across, int edge) {
      const double at0 = start / ONE;
      if (across == 0) {
        if (!(at0 > -1 && at0 < edge + 1)) to = from;
        return;
      }
      double k0 = -at0 * across, k1 = (edge - at0) * across;
      if (k0 > k1) std::swap(k0, k1);
      from = std::max(from, static_cast<int>(std::max(k0, -1e6)) - 1);
      to = std::min(to, static_cast<int>(std::min(k1, 1e6)) + 2);
    };
    narrow(rowX, acrossX, w + 1);
    narrow(rowY, acrossY, h + 1);
    if (reach > 0) {
      // And within the circle that holds all the picture shows, whatever the turn: the corners
      // of a round puff's box are skipped without a look.
      const double far = reach + 1.5, across = y - at.y + 0.5 - at.h * 0.5;
      if (std::fabs(across) >= far) continue;
      const double half = std::sqrt(far * far - across * across), mid = at.w * 0.5 - 0.5;
      from = std::max(from, static_cast<int>(std::max(mid - half, -1e6) + 1e6) - 1000001);
      to = std::min(to, static_cast<int>(std::min(mid + half, 1e6)) + 2);
    }
    if (from >= to) continue;
    sink.Row(y, from, to);
    auto sx = rowX + from * stepX, sy = rowY + from * stepY;
    int x = from;
    for (; x + 2 <= to; x += 2) {
      sink.Pair(x, inOrder(pairAt(sx, sy)));
      sx += 2 * stepX, sy += 2 * stepY;
    }
    if (x < to) sink.One(x, inOrder(pairAt(sx, sy)));
  }
}

// Blends what TurnRows samples straight onto the target, tinted and faded.
struct TurnedOnto {
  SDL_Surface* dst;
  int boxX;
  Lanes tint, fade, opaqueAlpha;
  Uint32* d = nullptr;  // the row's pixel under the box's column 0
  void Row(int y, int, int) {
    d = reinterpret_cast<Uint32*>(static_cast<Uint8*>(dst->pixels) +
                                  static_cast<size_t>(y) * static_cast<size_t>(dst->pitch)) +
        boxX;
  }
  void Pair(int x, Lanes p) {
    if ((p[3] | p[7]) == 0) return;  // nothing shows here: much of a particle's box
    StorePair(d + x, BlendPremultipliedPair(p, LoadPair(d + x), tint, fade, opaqueAlpha));
  }
  void One(int x, Lanes p) {
    if (p[3] == 0) return;
    Uint32 pair[2] = {d[x], 0};
    StorePair(pair, BlendPremultipliedPair(p, LoadPair(pair), tint, fade, opaqueAlpha));
    d[x] = pair[0];
  }
};

// Keeps what TurnRows samples, pixel by pixel of the whole box, and each row's columns.
struct TurnedKept {
  TurnedSamples& out;
  Uint32* row = nullptr;
  void Row(int y, int from, int to) {
    row = out.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(out.w);
    out.rows[static_cast<size_t>(y)] = {static_cast<uint16_t>(from), static_cast<uint16_t>(to)};
  }
  void Pair(int x, Lanes p) { StorePair(row + x, p); }
  void One(int x, Lanes p) {
    Uint32 pair[2];
    StorePair(pair, p);
    row[x] = pair[0];
  }
};
}  // namespace

bool BlendTurned(const SDL_Surface* src, SDL_Surface* dst, SDL_Rect at, int degrees, const SDL_Rect& clip, Uint8 r,
                 Uint8 g, Uint8 b, Uint8 alpha, float reach) {
  const Uint32 f = dst->format->format;
  bool redFirst = false;
  if (src->format->format != SDL_PIXELFORMAT_ARGB8888 || !HandTarget(f, redFirst)) return false;
  SDL_Rect area;
  const int w = src->w - 2, h = src->h - 2;  // the picture inside its transparent border
  if (!SDL_IntersectRect(&at, &clip, &area) || w < 1 || h < 1) return true;
  const Lanes tint = redFirst ? PerChannel(r, g, b, 255) : PerChannel(b, g, r, 255), fade = Splat(alpha),
              opaqueAlpha = Splat(SDL_ISPIXELFORMAT_ALPHA(f) ? 0xFFFF : 0);
  const auto* pixels = static_cast<const Uint8*>(src->pixels);
  const auto pitch = static_cast<size_t>(src->pitch);
  degrees = ((degrees % 360) + 360) % 360;
  if (degrees == 0 && at.w == w && at.h == h) {
    // Upright: each pixel as it is, none sampled between.
    for (int y = area.y; y < area.y + area.h; ++y) {
      const auto* s = reinterpret_cast<const Uint32*>(pixels + static_cast<size_t>(y - at.y + 1) * pitch) + 1 - at.x;
      auto* d = reinterpret_cast<Uint32*>(static_cast<Uint8*>(dst->pixels) +
                                          static_cast<size_t>(y) * static_cast<size_t>(dst->pitch));
      BlendPremultipliedRow(
          s, d, area.x, area.x + area.w, [redFirst](const Uint32* q) { return LoadArt(q, redFirst); }, tint, fade,
          opaqueAlpha);
    }
    return true;
  }
  TurnedOnto onto{dst, at.x, tint, fade, opaqueAlpha};
  TurnRows(src, at, area, degrees, reach, redFirst, onto);
  return true;
}

bool TurnSamples(const SDL_Surface* src, SDL_Point box, int degrees, float reach, Uint32 targetFormat,
                 TurnedSamples& out) {
  bool redFirst = false;
  if (src->format->format != SDL_PIXELFORMAT_ARGB8888 || !HandTarget(targetFormat, redFirst) || box.x < 1 ||
      box.y < 1 || box.x > 0xFFFF || src->w < 3 || src->h < 3)
    return false;
  out.w = box.x, out.h = box.y;
  out.pixels.assign(static_cast<size_t>(box.x) * static_cast<size_t>(box.y), 0);
  out.rows.assign(static_cast<size_t>(box.y), {0, 0});
  const SDL_Rect at{0, 0, box.x, box.y};
  TurnedKept kept{out};
  TurnRows(src, at, at, ((degrees % 360) + 360) % 360, reach, redFirst, kept);
  // Each row's columns narrowed to where its samples show anything: the margins the walk keeps
  // for rounding, and what a puff leaves clear inside its circle, are never visited again.
  for (int y = 0; y < out.h; ++y) {
    auto& [from, to] = out.rows[static_cast<size_t>(y)];
    const Uint32* row = out.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(out.w);
    while (from < to && !(row[from] >> 24)) ++from;
    while (to > from && !(row[to - 1] >> 24)) --to;
  }
  return true;
}

bool BlendSamples(const TurnedSamples& s, SDL_Surface* dst, SDL_Rect at, const SDL_Rect& clip, Uint8 r, Uint8 g,
                  Uint8 b, Uint8 alpha) {
  const Uint32 f = dst->format->format;
  bool redFirst = false;
  if (!HandTarget(f, redFirst) || at.w != s.w || at.h != s.h) return false;
  SDL_Rect area;
  if (!SDL_IntersectRect(&at, &clip, &area)) return true;
  const Lanes tint = redFirst ? PerChannel(r, g, b, 255) : PerChannel(b, g, r, 255), fade = Splat(alpha),
              opaqueAlpha = Splat(SDL_ISPIXELFORMAT_ALPHA(f) ? 0xFFFF : 0);
  const int x0 = area.x - at.x, x1 = x0 + area.w;  // in the box's columns
  for (int y = area.y; y < area.y + area.h; ++y) {
    const size_t row = static_cast<size_t>(y - at.y);
    const int from = std::max<int>(s.rows[row].first, x0), to = std::min<int>(s.rows[row].second, x1);
    if (from >= to) continue;
    const Uint32* p = s.pixels.data() + row * static_cast<size_t>(s.w);
    auto* d = reinterpret_cast<Uint32*>(static_cast<Uint8*>(dst->pixels) +
                                        static_cast<size_t>(y) * static_cast<size_t>(dst->pitch)) +
              at.x;
    BlendPremultipliedRow(
        p, d, from, to, [](const Uint32* q) { return LoadPair(q); }, tint, fade, opaqueAlpha);
  }
  return true;
}

// A rectangle of one colour faded by `a` over a 32-bit target, exactly as SDL's own blended fill
// makes it: each channel d * (255 - a) / 255 + c * a / 255, rounded down at each step; a target
// without alpha gets 0 there, one with alpha blends it like a channel.
bool BlendFill(SDL_Surface* dst, SDL_Rect box, const SDL_Rect& clip, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
  const Uint32 f = dst->format->format;
  bool redFirst = false;
  if (!HandTarget(f, redFirst)) return false;
  if (redFirst) std::swap(r, b);
  SDL_Rect area;
  if (!SDL_IntersectRect(&box, &clip, &area)) return true;
  const bool withAlpha = SDL_ISPIXELFORMAT_ALPHA(f);
  const uint16_t inva = 255 - a;
  const Lanes keep = PerChannel(inva, inva, inva, withAlpha ? inva : 0);
  const Lanes add = PerChannel(b * a / 255, g * a / 255, r * a / 255, withAlpha ? a : 0);
  for (int y = area.y; y < area.y + area.h; ++y) {
    auto* d = reinterpret_cast<Uint32*>(static_cast<Uint8*>(dst->pixels) +
                                        static_cast<size_t>(y) * static_cast<size_t>(dst->pitch)) +
              area.x;
    int x = 0;
    for (; x + 2 <= area.w; x += 2) StorePair(d + x, Floor255(LoadPair(d + x) * keep) + add);
    if (x < area.w) {
      Uint32 pair[2] = {d[x], 0};
      StorePair(pair, Floor255(LoadPair(pair) * keep) + add);
      d[x] = pair[0];
    }
  }
  return true;
}

namespace {
// Art added to the target as light: each channel gains the art's tinted colour times its alpha,
// capped at full, so a glow brightens what it covers and never darkens it.
bool AddTinted(const SDL_Surface* src, SDL_Surface* dst, SDL_Rect at, const SDL_Rect& clip, Uint8 r, Uint8 g, Uint8 b,
               Uint8 alpha) {
  const Uint32 f = dst->format->format;
  bool redFirst = false;
  if (src->format->format != SDL_PIXELFORMAT_ARGB8888 || !HandTarget(f, redFirst)) return false;
  if (redFirst) std::swap(r, b);  // and the art's too, below: worked in the target's order
  SDL_Rect area;
  if (!SDL_IntersectRect(&at, &clip, &area)) return true;
  const Uint32 kr = r * alpha, kg = g * alpha, kb = b * alpha;  // up to 255 * 255
  for (int y = area.y; y < area.y + area.h; ++y) {
    const auto* s = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(src->pixels) +
                                                    static_cast<size_t>(y - at.y) * static_cast<size_t>(src->pitch)) +
                    (area.x - at.x);
    auto* d = reinterpret_cast<Uint32*>(static_cast<Uint8*>(dst->pixels) +
                                        static_cast<size_t>(y) * static_cast<size_t>(dst->pitch)) +
              area.x;
    for (int x = 0; x < area.w; ++x) {
      const Uint32 p = redFirst ? SwapRedBlue(s[x]) : s[x], a = p >> 24;
      if (a == 0) continue;
      const Uint32 q = d[x];
      const Uint32 nr = std::min<Uint32>(255, ((q >> 16) & 255) + (((p >> 16) & 255) * a * kr + 8290687) / 16581375);
      const Uint32 ng = std::min<Uint32>(255, ((q >> 8) & 255) + (((p >> 8) & 255) * a * kg + 8290687) / 16581375);
      const Uint32 nb = std::min<Uint32>(255, (q & 255) + ((p & 255) * a * kb + 8290687) / 16581375);
      d[x] = (q & 0xFF000000u) | (nr << 16) | (ng << 8) | nb;
    }
  }
  return true;
}

// Text is untinted art: a tint of 255 leaves every channel exactly as it is.
inline bool BlendText(const SDL_Surface* src, SDL_Surface* dst, SDL_Rect at, const SDL_Rect& clip, Uint8 alpha,
                      const PixelRuns* runs) {
  return BlendTinted(src, dst, at, clip, 255, 255, 255, alpha, runs);
}

// BlendPair for untinted art (a tint of 255 leaves every channel as it is, so it is not multiplied
// in), over `q`, the pixels the target had under it. Over a target without alpha, where nothing
// shows the blend gives back q as it is (q * 255 / 255), so nothing needs telling apart there.
template <bool KEEP_ALPHA>
Lanes FadePair(Lanes p, Lanes q, Lanes alpha) {
  const Lanes colour = PerChannel(0xFFFF, 0xFFFF, 0xFFFF, 0);
  const Lanes a = Round255(__builtin_shufflevector(p, p, 3, 3, 3, 3, 7, 7, 7, 7) * alpha);
  const Lanes n = Round255(p * a + q * (255 - a));
  if constexpr (!KEEP_ALPHA) {
    return (n & colour) | (q & ~colour);
  } else {
    const Lanes none = ((a + 255) >> 8) - 1;  // all ones where nothing shows
    return (q & none) | (((n & colour) | (~colour & 255)) & ~none);
  }
}

template <bool KEEP_ALPHA>
void FadeRun(const Uint32* s, const Uint32* q, Uint32* d, int n, Lanes fade, bool redFirst) {
  int x = 0;
  for (; x + 2 <= n; x += 2) StorePair(d + x, FadePair<KEEP_ALPHA>(LoadArt(s + x, redFirst), LoadPair(q + x), fade));
  if (x < n) {
    Uint32 sp[2] = {s[x], 0}, qp[2] = {q[x], 0}, out[2];
    StorePair(out, FadePair<KEEP_ALPHA>(LoadArt(sp, redFirst), LoadPair(qp), fade));
    d[x] = out[0];
  }
}

}  // namespace

// A text faded over a copy of what lies under it, with nothing put back first.
bool FadeOver(const SDL_Surface* src, const PixelRuns& runs, SDL_Rect at, const SDL_Rect& clip, Uint8 alpha,
              SDL_Surface* dst, const Uint32* under, const SDL_Rect& ur) {
  bool redFirst = false;
  if (src->format->format != SDL_PIXELFORMAT_ARGB8888 || !HandTarget(dst->format->format, redFirst) ||
      runs.rowStart.size() != static_cast<size_t>(src->h) + 1)
    return false;
  SDL_Rect area;
  if (!SDL_IntersectRect(&at, &clip, &area)) return true;
  const bool keepAlpha = SDL_ISPIXELFORMAT_ALPHA(dst->format->format);
  const Lanes fade = Splat(alpha);
  const int x0 = area.x - at.x, x1 = x0 + area.w, base = at.x - ur.x;  // base + x0 >= 0: the clip is in ur
  for (int y = area.y; y < area.y + area.h; ++y) {
    const size_t row = static_cast<size_t>(y - at.y);
    const auto* s =
        reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(src->pixels) + row * static_cast<size_t>(src->pitch));
    auto* d = reinterpret_cast<Uint32*>(static_cast<Uint8*>(dst->pixels) +
                                        static_cast<size_t>(y) * static_cast<size_t>(dst->pitch)) +
              at.x;
    const Uint32* u = under + static_cast<size_t>(y - ur.y) * static_cast<size_t>(ur.w);
    for (uint32_t k = runs.rowStart[row]; k < runs.rowStart[row + 1]; ++k) {
      const PixelSpan& sp = runs.spans[k];
      const int a = std::max<int>(sp.x, x0), e = std::min<int>(sp.x + sp.n, x1);
      if (a >= e) continue;
      const Uint32* q = u + (base + a);  // under d[a]
      Uint32* to = d + a;
      const Uint32* from = s + a;
      const int n = e - a;
      if (alpha != 255 || !sp.opaque) {
        if (keepAlpha)
          FadeRun<true>(from, q, to, n, fade, redFirst);
        else
          FadeRun<false>(from, q, to, n, fade, redFirst);
      } else if (redFirst) {  // opaque and unfaded: copied, as BlendTinted does
        for (int x = 0; x < n; ++x)
          to[x] = keepAlpha ? SwapRedBlue(from[x]) : (q[x] & 0xFF000000u) | SwapRedBlue(from[x] & 0x00FFFFFFu);
      } else if (keepAlpha) {
        std::memcpy(to, from, static_cast<size_t>(n) * 4);
      } else {
        for (int x = 0; x < n; ++x) to[x] = (q[x] & 0xFF000000u) | (from[x] & 0x00FFFFFFu);
      }
    }
  }
  return true;
}

namespace {

// Particles: sizes in steps of a quarter of an octave, turns in steps of 360/16 degrees, so that
// bursts growing, shrinking and spinning reuse a bounded set of rasters (a puff of smoke a few
// per cent bigger or smaller than asked is not seen in the middle of an explosion).
constexpr int PARTICLE_TURNS = 16;
int ParticleBucket(float px) {
  if (!(px > 8)) return std::max(1, static_cast<int>(std::lround(px)));
  const int octave = static_cast<int>(std::floor(std::log2(px)));
  const float step = std::ldexp(1.0f, octave - 2);
  return static_cast<int>(std::lround(px / step) * step);
}

// Glows swell every frame: rasters in eighth-octave steps keep a dozen sizes of one, and a soft
// light a few per cent bigger or smaller than asked is not seen.
int GlowBucket(float px) {
  if (!(px > 16)) return std::max(1, static_cast<int>(std::lround(px)));
  const int octave = static_cast<int>(std::floor(std::log2(px)));
  const float step = std::ldexp(1.0f, octave - 3);
  return static_cast<int>(std::lround(px / step) * step);
}
}  // namespace

SDL_Rect SceneDrawer::SoftwareRect(int rasterW, int rasterH, float cx, float cy, float w, float h) {
  const bool close = CloseEnough(rasterW, w) && CloseEnough(rasterH, h);
  const int dw = close ? rasterW : static_cast<int>(std::lround(w));
  const int dh = close ? rasterH : static_cast<int>(std::lround(h));
  return {static_cast<int>(std::lround(cx - static_cast<float>(dw) * 0.5f)),
          static_cast<int>(std::lround(cy - static_cast<float>(dh) * 0.5f)), dw, dh};
}

void SceneDrawer::Note(int x, int y, int w, int h) {
  if (!noting_ || w <= 0 || h <= 0) return;
  SDL_Rect r{x, y, w, h}, out;
  if (!SDL_IntersectRect(&r, &viewport_, &out)) return;
  if (SDL_RectEmpty(noting_))
    *noting_ = out;
  else
    SDL_UnionRect(noting_, &out, noting_);
}

void SceneDrawer::NotePieces(const SpriteSurface& s, int x, int y) {
  if (!noting_) return;
  for (const SpritePiece& p : s.pieces) Note(x + p.x, y + p.y, p.w, p.h);
}

void SceneDrawer::DirectBlit(const SpriteSurface& s, int x, int y, const SDL_Rect& clip) {
  if (!target_) return;
  // The renderer's queued draws come first: they were asked for first.
  if (queued_) SDL_RenderFlush(renderer_), queued_ = false;
  SDL_SetClipRect(target_, &clip);
  for (const SpritePiece& p : s.pieces) {
    SDL_Rect d{x + p.x, y + p.y, p.w, p.h};
    if (d.x >= clip.x + clip.w || d.y >= clip.y + clip.h || d.x + d.w <= clip.x || d.y + d.h <= clip.y) continue;
    if (p.rows) {
      // Opaque runs are filled or copied row by row, in the target's format when it is theirs.
      SDL_Rect area;
      if (SDL_IntersectRect(&d, &target_->clip_rect, &area)) p.rows->Draw(target_, d.x, d.y, area);
      continue;
    }
    SDL_BlitSurface(p.surface, nullptr, target_, &d);
  }
}

void SceneDrawer::Forget() {
  shownValid_ = repaintable_ = false;
  under_ = Under();
  ForgetTurned(true);
  sprites_.Clear();
  if (texts_) texts_->Clear();
}

bool SceneDrawer::DrawTurned(const std::string& name, int w, int h, float cx, float cy, int degrees, bool flipX,
                             bool flipY, Uint8 r, Uint8 g, Uint8 b, Uint8 alpha) {
  float reach = 0;
  const SDL_Surface* t = sprites_.GetTurnable(name, w, h, flipX, flipY, &reach);
  if (!t) return false;
  const SDL_Point box = TurnedSize(t->w - 2, t->h - 2, degrees);
  const SDL_Rect at{static_cast<int>(std::lround(cx - static_cast<float>(box.x) * 0.5f)),
                    static_cast<int>(std::lround(cy - static_cast<float>(box.y) * 0.5f)), box.x, box.y};
  if (queued_) SDL_RenderFlush(renderer_), queued_ = false;
  const int turn = ((degrees % 360) + 360) % 360;
  // Upright at its own size is a plain blend already: nothing to sample.
  if (turn != 0 || box.x != t->w - 2 || box.y != t->h - 2)
    if (const TurnedSamples* kept = KeptTurned(t, name, w, h, turn, flipX, flipY, box, reach))
      return BlendSamples(*kept, target_, at, clip_, r, g, b, alpha);
  return BlendTurned(t, target_, at, degrees, clip_, r, g, b, alpha, reach);
}

const TurnedSamples* SceneDrawer::KeptTurned(const SDL_Surface* t, const std::string& name, int w, int h, int degrees,
                                             bool flipX, bool flipY, SDL_Point box, float reach) {
  if (!target_) return nullptr;
  const Uint32 format = target_->format->format;
  for (KeptTurn& k : turned_)
    if (k.w == w && k.h == h && k.degrees == degrees && k.flipX == flipX && k.flipY == flipY && k.format == format &&
        k.samples.w == box.x && k.samples.h == box.y && k.name == name) {
      k.drawn = framesDrawn_;
      return &k.samples;
    }
  const size_t bytes = static_cast<size_t>(box.x) * static_cast<size_t>(box.y) * sizeof(Uint32);
  if (turnedBytes_ + bytes > TURNED_KEPT_BYTES) return nullptr;
  KeptTurn k{name, w, h, degrees, flipX, flipY, format, framesDrawn_, {}};
  if (!TurnSamples(t, box, degrees, reach, format, k.samples)) return nullptr;
  turnedBytes_ += bytes;
  turned_.push_back(std::move(k));
  return &turned_.back().samples;
}

void SceneDrawer::ForgetTurned(bool all) {
  for (size_t i = turned_.size(); i-- > 0;) {
    if (!all && turned_[i].drawn + 2 >= framesDrawn_) continue;
    turnedBytes_ -= turned_[i].samples.pixels.size() * sizeof(Uint32);
    if (i + 1 < turned_.size()) turned_[i] = std::move(turned_.back());
    turned_.pop_back();
  }
}

void SceneDrawer::Blit(const std::string& name, float cx, float cy, float w, float h, float angle, bool flipX,
                       bool flipY, Color color) {
  if (!(w >= 0.5f && h >= 0.5f) || color.a <= 0.002f) return;
  const bool rotated = std::fabs(angle) > 0.01f;
  const float reach = rotated ? 0.5f * std::sqrt(w * w + h * h) : 0;
  // Whatever this draw may touch: the raster may be a few per cent bigger than asked (its size
  // bucket, drawn at its own size when close), and a pixel more all round for rounding.
  const float slack = 2 + 0.04f * std::max(w, h);
  const float hx = (rotated ? reach : w * 0.5f) + slack, hy = (rotated ? reach : h * 0.5f) + slack;
  const SDL_Rect around{static_cast<int>(std::floor(cx - hx)) - 1, static_cast<int>(std::floor(cy - hy)) - 1,
                        static_cast<int>(std::ceil(2 * hx)) + 3, static_cast<int>(std::ceil(2 * hy)) + 3};
  const Uint8 r = Byte(color.r), g = Byte(color.g), b = Byte(color.b), alpha = Byte(color.a);
  const SDL_Rect& reachable = measuring_ ? viewport_ : clip_;
  if (Direct() && !rotated && (r & g & b & alpha) == 255 && SDL_HasIntersection(&around, &reachable)) {
    // Plain art, as drawn: straight onto the target, whatever its size. Its pieces are exactly
    // what it touches: a scenery tile's empty rows above its hills are no change when it moves.
    const SpriteSurface& s = sprites_.GetSurface(name, SizeBucket(w, false, MAX_SURFACE_SIZE),
                                                 SizeBucket(h, false, MAX_SURFACE_SIZE), flipX, flipY);
    const SDL_Rect d = SoftwareRect(s.w, s.h, cx, cy, w, h);
    if (d.w == s.w && d.h == s.h) {
      NotePieces(s, d.x, d.y);
      if (!measuring_) DirectBlit(s, d.x, d.y, clip_);
      return;
    }
  }
  Note(around.x, around.y, around.w, around.h);
  if (measuring_) return;
  if (cx + hx < static_cast<float>(clip_.x) || cx - hx > static_cast<float>(clip_.x + clip_.w) ||
      cy + hy < static_cast<float>(clip_.y) || cy - hy > static_cast<float>(clip_.y + clip_.h))
    return;
  if (Direct() && target_ && rotated && w < 1024 && h < 1024 && !SDL_MUSTLOCK(target_)) {
    // Turned by hand from the upright raster, to the nearest degree, and blended with its
    // colour: the renderer's turned copies make and free scratch surfaces on every draw.
    if (DrawTurned(name, SizeBucket(w, false), SizeBucket(h, false), cx, cy, static_cast<int>(std::lround(angle)),
                   flipX, flipY, r, g, b, alpha))
      return;
  }
  const int bw = SizeBucket(w, !software_), bh = SizeBucket(h, !software_);
  const SpriteTexture& t = sprites_.Get(name, bw, bh, software_ && flipX, software_ && flipY);
  if (!t.texture) return;
  SDL_SetTextureColorMod(t.texture, r, g, b);
  SDL_SetTextureAlphaMod(t.texture, alpha);
  if (t.opaque) SDL_SetTextureBlendMode(t.texture, alpha == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  const int flip = software_ ? SDL_FLIP_NONE : (flipX ? SDL_FLIP_HORIZONTAL : 0) | (flipY ? SDL_FLIP_VERTICAL : 0);
  queued_ = true;
  if (software_) {
    // Whole pixels, and the raster's own size when it is close: the unscaled copy path.
    const SDL_Rect d = SoftwareRect(t.w, t.h, cx, cy, w, h);
    if (!rotated)
      SDL_RenderCopy(renderer_, t.texture, nullptr, &d);
    else
      SDL_RenderCopyEx(renderer_, t.texture, nullptr, &d, angle, nullptr, SDL_FLIP_NONE);
    return;
  }
  const SDL_FRect d{cx - w * 0.5f, cy - h * 0.5f, w, h};
  if (!rotated && flip == SDL_FLIP_NONE)
    SDL_RenderCopyF(renderer_, t.texture, nullptr, &d);
  else
    SDL_RenderCopyExF(renderer_, t.texture, nullptr, &d, angle, nullptr, static_cast<SDL_RendererFlip>(flip));
}

void SceneDrawer::BlitAdditive(const std::string& name, float cx, float cy, float w, float h, Color color) {
  if (!(w >= 0.5f && h >= 0.5f) || color.a <= 0.002f) return;
  // Glows are rastered in eighth-octave sizes, up to 6 % bigger than asked.
  const float slack = 2 + 0.07f * std::max(w, h);
  Note(static_cast<int>(std::floor(cx - w * 0.5f - slack)) - 1, static_cast<int>(std::floor(cy - h * 0.5f - slack)) - 1,
       static_cast<int>(std::ceil(w + 2 * slack)) + 3, static_cast<int>(std::ceil(h + 2 * slack)) + 3);
  if (measuring_) return;
  if (cx + w * 0.5f < static_cast<float>(clip_.x) || cx - w * 0.5f > static_cast<float>(clip_.x + clip_.w) ||
      cy + h * 0.5f < static_cast<float>(clip_.y) || cy - h * 0.5f > static_cast<float>(clip_.y + clip_.h))
    return;
  const Uint8 r = Byte(color.r), g = Byte(color.g), b = Byte(color.b), alpha = Byte(color.a);
  if (Direct() && target_ && w < 1024 && h < 1024 && !SDL_MUSTLOCK(target_)) {
    if (const SDL_Surface* t = sprites_.GetUpright(name, GlowBucket(w), GlowBucket(h))) {
      const SDL_Rect at{static_cast<int>(std::lround(cx - static_cast<float>(t->w) * 0.5f)),
                        static_cast<int>(std::lround(cy - static_cast<float>(t->h) * 0.5f)), t->w, t->h};
      if (queued_) SDL_RenderFlush(renderer_), queued_ = false;
      if (AddTinted(t, target_, at, clip_, r, g, b, alpha)) return;
    }
  }
  const SpriteTexture& t = sprites_.Get(name, GlowBucket(w), GlowBucket(h));
  if (!t.texture) return;
  // Rasters are shared by every sprite of the same art: the mode is set back once drawn.
  SDL_SetTextureColorMod(t.texture, r, g, b);
  SDL_SetTextureAlphaMod(t.texture, alpha);
  SDL_SetTextureBlendMode(t.texture, SDL_BLENDMODE_ADD);
  if (software_) {
    const SDL_Rect d = SoftwareRect(t.w, t.h, cx, cy, w, h);
    SDL_RenderCopy(renderer_, t.texture, nullptr, &d);
  } else {
    const SDL_FRect d{cx - w * 0.5f, cy - h * 0.5f, w, h};
    SDL_RenderCopyF(renderer_, t.texture, nullptr, &d);
  }
  SDL_SetTextureBlendMode(t.texture, SDL_BLENDMODE_BLEND);
  queued_ = true;
}

void SceneDrawer::FillRect(float x, float y, float w, float h, Color c) {
  const Uint8 a = Byte(c.a);
  if (a == 0 || w <= 0 || h <= 0) return;
  const SDL_FRect r{std::round(x), std::round(y), std::round(w), std::round(h)};
  Note(static_cast<int>(r.x) - 1, static_cast<int>(r.y) - 1, static_cast<int>(r.w) + 2, static_cast<int>(r.h) + 2);
  if (measuring_) return;
  SDL_SetRenderDrawBlendMode(renderer_, a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(renderer_, Byte(c.r), Byte(c.g), Byte(c.b), a);
  if (a != 255 && Direct() && target_ && !SDL_MUSTLOCK(target_)) {
    // Straight onto the target, to the same values: the renderer's blended fill works each
    // channel apart, this works red and blue in one multiply.
    const SDL_Rect box{static_cast<int>(r.x), static_cast<int>(r.y), std::max(static_cast<int>(r.w), 1),
                       std::max(static_cast<int>(r.h), 1)};
    if (queued_) SDL_RenderFlush(renderer_), queued_ = false;
    if (BlendFill(target_, box, clip_, Byte(c.r), Byte(c.g), Byte(c.b), a)) return;
  }
  SDL_RenderFillRectF(renderer_, &r);
  queued_ = true;
}

SceneDrawer::View SceneDrawer::ViewOf(const Scene& scene, SDL_Rect viewport) {
  View v;
  v.vp = viewport;
  v.k = static_cast<float>(viewport.h) / (2.0f * std::max(scene.camera.orthographicSize, 1e-4f));
  v.left = scene.LeftEdge();
  v.top = scene.TopEdge();
  return v;
}

SceneDrawer::SpriteDraw SceneDrawer::Place(const SpriteRenderer& r, const View& v) {
  const Transform& tr = r.gameObject->transform;
  const Vector2 ws = r.WorldSize();
  const Vector3 sc = tr.lossyScale();
  // Signed sizes: a negative scale mirrors like a flip, both about the pivot.
  float sw = ws.x * sc.x, sh = ws.y * sc.y;
  if (r.flipX) sw = -sw;
  if (r.flipY) sh = -sh;
  const float lx = (0.5f - r.sprite->pivot.x) * sw, ly = (0.5f - r.sprite->pivot.y) * sh;
  const float deg = tr.rotation();
  const float rad = deg * DEG2RAD, c = std::cos(rad), s = std::sin(rad);
  const Vector3 p = tr.position();
  const float wx = p.x + lx * c - ly * s, wy = p.y + lx * s + ly * c;
  // The world turns counter-clockwise with y up; SDL turns clockwise with y down: same look, opposite sign.
  return {v.Px(wx), v.Py(wy), std::fabs(sw) * v.k, std::fabs(sh) * v.k, -deg, sw < 0, sh < 0};
}

void SceneDrawer::DrawSprite(const SpriteRenderer& r, const View& v) {
  if (!r.sprite) return;
  const SpriteDraw d = Place(r, v);
  if (r.blend == BlendMode::Additive)  // light has no up or down: a glow is drawn unturned
    BlitAdditive(r.sprite->name, d.cx, d.cy, d.w, d.h, r.color);
  else
    Blit(r.sprite->name, d.cx, d.cy, d.w, d.h, d.angle, d.flipX, d.flipY, r.color);
}

bool SceneDrawer::WideAt(const WorldDrawItem& it, const View& v, Wide& out) {
  if (!Direct() || it.particles) return false;
  if (const auto* r = dynamic_cast<const SpriteRenderer*>(it.renderer)) {
    if (!r->sprite || r->blend == BlendMode::Additive) return false;  // light covers nothing
    const Color& c = r->color;
    if ((Byte(c.r) & Byte(c.g) & Byte(c.b) & Byte(c.a)) != 255) return false;
    const SpriteDraw d = Place(*r, v);
    if (std::fabs(d.angle) > 0.01f || !(d.w >= 0.5f && d.h >= 0.5f)) return false;
    // Smaller art is drawn whole: its few rows are not worth the bookkeeping.
    if (d.w * 4 < static_cast<float>(viewport_.w)) return false;
    // Drawn as Blit draws plain art: straight, at the raster's own size.
    const SpriteSurface& s = sprites_.GetSurface(r->sprite->name, SizeBucket(d.w, false, MAX_SURFACE_SIZE),
                                                 SizeBucket(d.h, false, MAX_SURFACE_SIZE), d.flipX, d.flipY);
    const SDL_Rect at = SoftwareRect(s.w, s.h, d.cx, d.cy, d.w, d.h);
    if (at.w != s.w || at.h != s.h || at.x >= viewport_.x + viewport_.w || at.x + at.w <= viewport_.x) return false;
    out = {&s, at.y, at.y + at.h, at.x, at.x + at.w};
    return true;
  }
  if (const auto* m = dynamic_cast<const MeshRenderer*>(it.renderer)) {
    const Material& mat = m->material;
    if (!mat.mainTexture) return false;
    if ((Byte(mat.color.r) & Byte(mat.color.g) & Byte(mat.color.b) & Byte(mat.color.a)) != 255) return false;
    const StripDraw q = PlaceStrip(*m, v);
    if (q.qw < 1 || q.qh < 1) return false;
    if (q.left > viewport_.x || q.right < viewport_.x + viewport_.w || q.bottom <= q.top) return false;
    if (q.tw > MAX_SURFACE_SIZE || q.th > MAX_SURFACE_SIZE) return false;
    out = {&sprites_.GetSurface(mat.mainTexture->name, q.tw, q.th), q.top, q.bottom, q.left, q.right};
    return true;
  }
  return false;
}

bool SceneDrawer::WorldStartsOpaque(const View& v) {
  Wide w;
  if (world_.empty() || !WideAt(world_[0], v, w) || !w.WholeWidth(viewport_) || w.s->pieces.empty() ||
      w.top > viewport_.y || w.bottom < viewport_.y + viewport_.h)
    return false;
  if (w.s->opaque) return true;
  // A sky rastered taller than the view may have soft edges above or below it: only the rows
  // that show need be opaque.
  const int from = viewport_.y - w.top, to = viewport_.y + viewport_.h - w.top;
  for (const auto& [a, b] : w.s->opaqueRows)
    if (a <= from && b >= to) return true;
  // Or soft edges left or right of it, with every row opaque across the view.
  const auto [left, right] = w.s->opaqueColumns;
  return w.left + left <= viewport_.x && w.left + right >= viewport_.x + viewport_.w;
}

// Back to front: what each wide item (the sky, a scenery strip) still shows once the opaque rows
// of the wide items drawn after it are taken away. Hidden rows are not drawn at all; the picture
// is the same, as those rows are wholly overwritten later.
void SceneDrawer::FindHiddenRows(const View& v) {
  constexpr int MIN_HIDDEN = 16;  // fewer rows are not worth another pass over a strip's pieces
  const int y0 = viewport_.y, h = viewport_.h;
  hidden_.assign(static_cast<size_t>(std::max(h, 0)), 0);
  rowsOf_.assign(world_.size(), NOT_WIDE);
  bandEnd_.assign(world_.size(), 0);
  bands_.clear();
  covers_.clear();
  if (!Direct() || !drawWorld_ || h <= 0) return;
  for (size_t i = world_.size(); i-- > 0;) {
    Wide w;
    if (!WideAt(world_[i], v, w)) continue;
    const int a = std::max(w.top, y0) - y0, b = std::min(w.bottom, y0 + h) - y0;
    rowsOf_[i] = static_cast<uint32_t>(bands_.size());
    for (int y = a; y < b;) {
      if (hidden_[static_cast<size_t>(y)]) {
        int f = y;
        while (f < b && hidden_[static_cast<size_t>(f)]) ++f;
        if (f - y >= MIN_HIDDEN) {
          y = f;
          continue;
        }
      }
      // Shown from y, through hidden runs too short to skip.
      int e = y;
      while (e < b) {
        if (!hidden_[static_cast<size_t>(e)]) {
          ++e;
          continue;
        }
        int f = e;
        while (f < b && hidden_[static_cast<size_t>(f)]) ++f;
        if (f - e >= MIN_HIDDEN) break;
        e = f;
      }
      bands_.emplace_back(y + y0, e + y0);
      y = e;
    }
    bandEnd_[i] = static_cast<uint32_t>(bands_.size());
    CoverRows(w);
  }
}

void SceneDrawer::CoverRows(const Wide& w) {
  const int y0 = viewport_.y, h = viewport_.h;
  if (w.WholeWidth(viewport_)) {
    for (const auto& [ra, rb] : w.s->opaqueRows)
      for (int y = std::max(w.top + ra - y0, 0); y < std::min(w.top + rb - y0, h); ++y)
        hidden_[static_cast<size_t>(y)] = 1;
    return;
  }
  // Tiles side by side (a parallax layer's) hide what is under them only together: a row is
  // hidden where the opaque rows of those drawn later meet across the whole width.
  constexpr size_t MAX_COVERS = 32;  // a screenful of tiles; any more are simply not counted
  for (const auto& [ra, rb] : w.s->opaqueRows)
    if (covers_.size() < MAX_COVERS) covers_.push_back({w.top + ra, w.top + rb, w.left, w.right});
  for (const auto& [ra, rb] : w.s->opaqueRows)
    for (int y = std::max(w.top + ra - y0, 0); y < std::min(w.top + rb - y0, h); ++y) {
      if (hidden_[static_cast<size_t>(y)]) continue;
      // The columns covered from the left edge on, extended by any cover that reaches them.
      int reach = viewport_.x;
      for (bool grew = true; grew && reach < viewport_.x + viewport_.w;) {
        grew = false;
        for (const Cover& c : covers_)
          if (c.top <= y + y0 && y + y0 < c.bottom && c.left <= reach && c.right > reach) reach = c.right, grew = true;
      }
      if (reach >= viewport_.x + viewport_.w) hidden_[static_cast<size_t>(y)] = 1;
    }
}

SceneDrawer::StripDraw SceneDrawer::PlaceStrip(const MeshRenderer& m, const View& v) {
  const Transform& tr = m.gameObject->transform;
  const Vector3 sc = tr.lossyScale(), p = tr.position();
  StripDraw q{};
  q.qw = std::fabs(m.size.x * sc.x) * v.k;
  q.qh = std::fabs(m.size.y * sc.y) * v.k;
  const float cx = v.Px(p.x), cy = v.Py(p.y);
  q.left = static_cast<int>(std::lround(cx - q.qw * 0.5f));
  q.right = static_cast<int>(std::lround(cx + q.qw * 0.5f));
  q.top = static_cast<int>(std::lround(cy - q.qh * 0.5f));
  // As many rows as where it stands still: a shake moves a strip by fractions of a pixel, which
  // must not round it a row taller or shorter, a raster of the strip nobody made ahead.
  const float still = cy - v.shakeY * v.k;
  q.th = static_cast<int>(std::lround(still + q.qh * 0.5f)) - static_cast<int>(std::lround(still - q.qh * 0.5f));
  q.bottom = q.top + q.th;
  const float repeats = m.material.mainTextureScale.x > 0 ? m.material.mainTextureScale.x : 1;
  // The tile is rastered at whole pixels so that neighbouring copies meet without a seam.
  q.tw = std::max(1, static_cast<int>(std::lround(q.qw / repeats)));
  return q;
}

void SceneDrawer::DrawStrip(const MeshRenderer& m, const View& v) {
  const Material& mat = m.material;
  if (!mat.mainTexture) return;
  const StripDraw q = PlaceStrip(m, v);
  if (q.qw < 1 || q.qh < 1 || mat.color.a <= 0.002f) return;
  const int left = q.left, right = q.right, top = q.top, bottom = q.bottom, tw = q.tw, th = q.th;
  const int visL = std::max(left, clip_.x), visR = std::min(right, clip_.x + clip_.w);
  if (visL >= visR || bottom <= clip_.y || top >= clip_.y + clip_.h || bottom <= top) return;
  Note(visL, top, visR - visL, bottom - top);
  if (measuring_) return;
  // As with texture coordinates: the quad's left edge shows the texture at `offset` of its width,
  // so a growing offset slides the picture to the left.
  const float f = mat.mainTextureOffset.x - std::floor(mat.mainTextureOffset.x);
  if (Direct() && (Byte(mat.color.r) & Byte(mat.color.g) & Byte(mat.color.b) & Byte(mat.color.a)) == 255 &&
      tw <= MAX_SURFACE_SIZE && th <= MAX_SURFACE_SIZE) {
    // Tiles side by side, each in pieces within the texture limit, cut off at the strip's ends.
    const SpriteSurface& s = sprites_.GetSurface(mat.mainTexture->name, tw, th);
    const SDL_Rect strip{visL, std::max(top, clip_.y), visR - visL,
                         std::min(bottom, clip_.y + clip_.h) - std::max(top, clip_.y)};
    int x = left - static_cast<int>(std::lround(f * static_cast<float>(tw)));
    if (x + tw <= visL) x += ((visL - x) / tw) * tw;
    for (; x < visR; x += tw) DirectBlit(s, x, top, strip);
    return;
  }
  const SpriteTexture& t = sprites_.Get(mat.mainTexture->name, tw, th);
  if (!t.texture) return;
  const Uint8 alpha = Byte(mat.color.a);
  SDL_SetTextureColorMod(t.texture, Byte(mat.color.r), Byte(mat.color.g), Byte(mat.color.b));
  SDL_SetTextureAlphaMod(t.texture, alpha);
  if (t.opaque) SDL_SetTextureBlendMode(t.texture, alpha == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  queued_ = true;
  int x = left - static_cast<int>(std::lround(f * static_cast<float>(tw)));
  if (x + tw <= visL) x += ((visL - x) / tw) * tw;
  const float sx = static_cast<float>(t.w) / static_cast<float>(tw);  // 1 unless the tile hit the size cap
  for (; x < visR; x += tw) {
    const int a = std::max(x, visL), b = std::min(x + tw, visR);
    if (b <= a) continue;
    const SDL_Rect src{static_cast<int>(static_cast<float>(a - x) * sx), 0,
                       std::max(1, static_cast<int>(static_cast<float>(b - a) * sx)), t.h};
    const SDL_Rect dst{a, top, b - a, th};
    SDL_RenderCopy(renderer_, t.texture, &src, &dst);
  }
}

void SceneDrawer::DrawParticles(const ParticleSystem& ps, const View& v) {
  const auto& parts = ps.particles();
  const int n = std::min<int>(ps.aliveCount(), static_cast<int>(parts.size()));
  const float aspect = ps.sprite && ps.sprite->height > 0 ? ps.sprite->width / ps.sprite->height : 1;
  for (int i = 0; i < n; ++i) {
    const ParticleSystem::Particle& q = parts[i];
    const float t = q.lifetime > 0 ? std::clamp(q.age / q.lifetime, 0.0f, 1.0f) : 1;
    const float size = (ps.startSize + (ps.endSize - ps.startSize) * t) * v.k;
    const Color c = Lerp(ps.startColor, ps.endColor, t);
    const float x = v.Px(q.position.x), y = v.Py(q.position.y);
    if (ps.sprite && Direct() && target_ && !SDL_MUSTLOCK(target_) && size * aspect < 1024 && size < 1024) {
      // Straight onto the target, tinted and faded by hand: the renderer turns, tints and fades
      // each one through its slowest paths, with scratch surfaces made and freed every time.
      const float w = size * aspect, h = size;
      if (!(w >= 0.5f && h >= 0.5f) || c.a <= 0.002f) continue;
      const int turn = static_cast<int>(std::lround(-q.rotation / (360.0f / PARTICLE_TURNS))) % PARTICLE_TURNS;
      const int bw = std::min(ParticleBucket(w), 1024), bh = std::min(ParticleBucket(h), 1024);
      const int degrees = turn * 360 / PARTICLE_TURNS;
      const SDL_Point box = TurnedSize(bw, bh, degrees);
      Note(static_cast<int>(std::lround(x - static_cast<float>(box.x) * 0.5f)) - 1,
           static_cast<int>(std::lround(y - static_cast<float>(box.y) * 0.5f)) - 1, box.x + 2, box.y + 2);
      if (measuring_) continue;
      if (DrawTurned(ps.sprite->name, bw, bh, x, y, degrees, false, false, Byte(c.r), Byte(c.g), Byte(c.b), Byte(c.a)))
        continue;
      Blit(ps.sprite->name, x, y, w, h, -q.rotation, false, false, c);
    } else if (ps.sprite) {
      Blit(ps.sprite->name, x, y, size * aspect, size, -q.rotation, false, false, c);
    } else {
      FillRect(x - size * 0.5f, y - size * 0.5f, size, size, c);
    }
  }
}

SceneDrawer::UIBox SceneDrawer::LayoutUI(const UIDrawItem& item, const Image* img) const {
  const float refH = item.canvas ? item.canvas->referenceHeight : 1080.0f;
  const float upx = static_cast<float>(viewport_.h) / refH;  // output pixels per canvas unit
  const Rect& r = item.rect;
  UIBox b{static_cast<float>(viewport_.x) + r.x * upx,
          static_cast<float>(viewport_.y) + (refH - r.y - r.h) * upx,
          r.w * upx,
          r.h * upx,
          0,
          0,
          {}};
  if (img) {
    b.c = img->color;
    b.c.a *= item.alpha;
    if (const Button* bt = item.object->GetComponent<Button>(); bt && bt->pressed) {
      // Held under a finger: a touch darker and smaller, as if pushed in.
      b.c.r *= 0.8f, b.c.g *= 0.8f, b.c.b *= 0.8f;
      b.x += b.w * 0.02f, b.y += b.h * 0.02f, b.w *= 0.96f, b.h *= 0.96f;
    }
  }
  b.dw = b.w, b.dh = b.h;
  if (img && img->sprite && img->preserveAspect && img->sprite->height > 0 && b.h > 0) {
    const float ar = img->sprite->width / img->sprite->height;
    if (b.w / b.h > ar)
      b.dw = b.h * ar;
    else
      b.dh = b.w / ar;
  }
  return b;
}

bool SceneDrawer::Covers(const UIDrawItem& item) {
  const Image* img = item.object->GetComponent<Image>();
  if (!img || !img->sprite || std::fabs(item.rotation) > 0.01f) return false;
  const UIBox b = LayoutUI(item, img);
  if (Byte(b.c.a) != 255) return false;
  // The rectangle Blit will fill, rounded as it rounds.
  float l = b.x + (b.w - b.dw) * 0.5f, t = b.y + (b.h - b.dh) * 0.5f, w = b.dw, h = b.dh;
  if (!(w >= 0.5f && h >= 0.5f)) return false;
  int rw = 0, rh = 0;
  if (Direct() && (Byte(b.c.r) & Byte(b.c.g) & Byte(b.c.b)) == 255) {  // drawn as Blit draws it, straight
    const SpriteSurface& s = sprites_.GetSurface(img->sprite->name, SizeBucket(w, false, MAX_SURFACE_SIZE),
                                                 SizeBucket(h, false, MAX_SURFACE_SIZE));
    const SDL_Rect d = SoftwareRect(s.w, s.h, l + w * 0.5f, t + h * 0.5f, w, h);
    if (s.pieces.empty() || !s.opaque || d.w != s.w || d.h != s.h) return false;
    rw = s.w, rh = s.h;
  } else {
    const SpriteTexture& tex = sprites_.Get(img->sprite->name, SizeBucket(w, !software_), SizeBucket(h, !software_));
    if (!tex.texture || !tex.opaque) return false;
    rw = tex.w, rh = tex.h;
  }
  const bool surface = Direct() && (Byte(b.c.r) & Byte(b.c.g) & Byte(b.c.b)) == 255;
  if (cover_.name != img->sprite->name) cover_.name = img->sprite->name;
  cover_.w = rw, cover_.h = rh, cover_.surface = surface;
  if (software_) {
    const SDL_Rect d = SoftwareRect(rw, rh, l + w * 0.5f, t + h * 0.5f, w, h);
    l = static_cast<float>(d.x), t = static_cast<float>(d.y), w = static_cast<float>(d.w), h = static_cast<float>(d.h);
  }
  return l <= static_cast<float>(viewport_.x) && t <= static_cast<float>(viewport_.y) &&
         l + w >= static_cast<float>(viewport_.x + viewport_.w) &&
         t + h >= static_cast<float>(viewport_.y + viewport_.h);
}

void SceneDrawer::DrawUI(const Scene& scene, const UIDrawItem& item) {
  (void)scene;
  GameObject* o = item.object;
  const Image* img = o->GetComponent<Image>();
  const Text* txt = o->GetComponent<Text>();
  if (!img && !txt) return;
  const float refH = item.canvas ? item.canvas->referenceHeight : 1080.0f;
  const float upx = static_cast<float>(viewport_.h) / refH;  // output pixels per canvas unit
  const UIBox box = LayoutUI(item, img);
  const float x = box.x, y = box.y, w = box.w, h = box.h;
  if (img) {
    if (img->sprite)
      Blit(img->sprite->name, x + w * 0.5f, y + h * 0.5f, box.dw, box.dh, -item.rotation, false, false, box.c);
    else
      FillRect(x, y, w, h, box.c);
  }
  if (txt && texts_ && !txt->text.empty()) {
    const float a = txt->color.a * item.alpha;
    const int px = static_cast<int>(std::lround(txt->fontSize * item.scale.y * upx));
    if (a <= 0.002f || px < 1) return;
    const TextTexture* tt = texts_->Get(o->id(), txt->text, px, txt->font, txt->color, txt->shadow, txt->alignment);
    if (!tt) return;
    const float gw = static_cast<float>(tt->glyphW), gh = static_cast<float>(tt->glyphH);
    const float gx = txt->alignment == TextAlign::Left    ? x
                     : txt->alignment == TextAlign::Right ? x + w - gw
                                                          : x + (w - gw) * 0.5f;
    const float gy = y + (h - gh) * 0.5f;
    const SDL_Rect d{static_cast<int>(std::lround(gx)) - tt->glyphX, static_cast<int>(std::lround(gy)) - tt->glyphY,
                     tt->w, tt->h};
    const int reach = std::fabs(item.rotation) > 0.01f ? static_cast<int>(std::ceil(std::hypot(d.w, d.h))) : 0;
    if (reach)
      Note(d.x + d.w / 2 - reach / 2 - 1, d.y + d.h / 2 - reach / 2 - 1, reach + 3, reach + 3);
    else
      Note(d.x - 1, d.y - 1, d.w + 2, d.h + 2);
    if (measuring_) return;
    if (!reach && target_ && tt->surface && !SDL_MUSTLOCK(target_)) {
      if (queued_) SDL_RenderFlush(renderer_), queued_ = false;
      if (overCopy_ && FadeOverCopy(tt->surface, tt->runs, d, Byte(a))) return;
      if (overCopy_) LeaveCopy();
      if (BlendText(tt->surface, target_, d, clip_, Byte(a), &tt->runs)) {
        if (noteGlyphs_ && !GlyphRows(tt->surface, tt->runs, d, under_.touched, under_.runsKey))
          under_.touchedKnown = false;
        return;
      }
    }
    if (overCopy_) LeaveCopy();
    if (noteGlyphs_) under_.touchedKnown = false;  // anywhere in its box
    SDL_SetTextureAlphaMod(tt->texture, Byte(a));
    queued_ = true;
    if (std::fabs(item.rotation) > 0.01f)
      SDL_RenderCopyEx(renderer_, tt->texture, nullptr, &d, -item.rotation, nullptr, SDL_FLIP_NONE);
    else
      SDL_RenderCopy(renderer_, tt->texture, nullptr, &d);
  }
}

namespace {
// A 64-bit running fingerprint. Each word is mixed in fully so that a change in any one field
// (a particle a pixel further on, an alpha a step lower) changes the result.
struct FrameHash {
  uint64_t h = 0x243F6A8885A308D3ull;
  void U(uint64_t v) {
    h = (h ^ v) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 31;
  }
  void I(int v) { U(static_cast<uint64_t>(static_cast<uint32_t>(v))); }
  void F(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    U(b);
  }
  void V2(Vector2 v) { F(v.x), F(v.y); }
  void V3(Vector3 v) { F(v.x), F(v.y), F(v.z); }
  void C(Color c) { F(c.r), F(c.g), F(c.b), F(c.a); }
  void S(const std::string& s) { U(std::hash<std::string>{}(s)), U(s.size()); }
  void Art(const Sprite* s) {
    if (!s) return U(0);
    S(s->name), F(s->width), F(s->height), V2(s->pivot);
  }
};
}  // namespace

uint64_t SceneDrawer::Prepare(const Scene& scene, SDL_Rect viewport) {
  viewport_ = viewport;
  clip_ = viewport;
  if (framesDrawn_ > 0) {  // the first frame waits for nothing but its own art
    AskAhead(scene, viewport);
    if (aheadSliceSeconds > 0) WorkAhead(aheadSliceSeconds);
  }
  scene.BuildWorldDrawList(world_);
  scene.BuildUIDrawList(ui_);
  // A menu's backdrop hides the world and every screen under it: those are neither drawn nor
  // looked at (the world keeps moving behind the home screen; nobody sees it).
  firstUI_ = 0;
  drawWorld_ = true;
  cover_.w = 0;
  if (viewport.w > 0 && viewport.h > 0)
    for (size_t i = ui_.size(); i-- > 0;)
      if (Covers(ui_[i])) {
        firstUI_ = i;
        drawWorld_ = false;
        break;
      }
  if (cover_.w == 0) cover_.name.clear();
  if (!(cover_ == lastCover_)) {
    if (cover_.w == 0 && lastCover_.w > 0)
      sprites_.LetGo(lastCover_.surface ? SvgCache::Kind::Surface : SvgCache::Kind::Texture, lastCover_.name,
                     lastCover_.w, lastCover_.h);
    lastCover_ = cover_;
  }
  // Everything below is what the Draw* functions read; what they don't read can't change a pixel.
  FrameHash f;
  f.I(viewport.x), f.I(viewport.y), f.I(viewport.w), f.I(viewport.h);
  f.U(firstUI_), f.I(drawWorld_);
  if (drawWorld_) f.F(scene.camera.orthographicSize), f.F(scene.LeftEdge()), f.F(scene.TopEdge());
  if (drawWorld_) f.V2(scene.camera.shake);
  f.U(drawWorld_ ? world_.size() : 0);
  worldDrawn_.clear();
  for (const WorldDrawItem& it : world_) {
    if (!drawWorld_) break;
    // Each item on its own as well, so that the next frame can tell which of them changed.
    const uint64_t frameSoFar = f.h;
    f.h = 0x13198A2E03707344ull;
    if (const ParticleSystem* ps = it.particles) {
      f.U(1), f.Art(ps->sprite);
      f.F(ps->startSize), f.F(ps->endSize), f.C(ps->startColor), f.C(ps->endColor);
      const auto& parts = ps->particles();
      const int n = std::min<int>(ps->aliveCount(), static_cast<int>(parts.size()));
      f.I(n);
      for (int i = 0; i < n; ++i) {
        const ParticleSystem::Particle& q = parts[i];
        f.F(q.position.x), f.F(q.position.y), f.F(q.age), f.F(q.lifetime), f.F(q.rotation);
      }
    } else if (const auto* s = dynamic_cast<const SpriteRenderer*>(it.renderer)) {
      const Transform& tr = s->gameObject->transform;
      f.U(2), f.Art(s->sprite), f.C(s->color), f.I(s->flipX), f.I(s->flipY), f.V2(s->WorldSize());
      f.I(static_cast<int>(s->blend));
      f.V3(tr.position()), f.F(tr.rotation()), f.V3(tr.lossyScale());
    } else if (const auto* m = dynamic_cast<const MeshRenderer*>(it.renderer)) {
      const Transform& tr = m->gameObject->transform;
      const Material& mat = m->material;
      f.U(3), f.Art(mat.mainTexture), f.V2(mat.mainTextureOffset), f.V2(mat.mainTextureScale), f.C(mat.color);
      f.V2(m->size), f.V3(tr.position()), f.V3(tr.lossyScale());
    } else {
      f.U(4);
    }
    const uint64_t look = f.h;
    f.h = frameSoFar;
    f.U(look);
    worldDrawn_.push_back(
        {it.particles ? reinterpret_cast<uintptr_t>(it.particles) : reinterpret_cast<uintptr_t>(it.renderer),
         look,
         {}});
  }
  f.U(ui_.size());
  uiDrawn_.clear();
  items_.clear();
  for (size_t i = firstUI_; i < ui_.size(); ++i) {
    const UIDrawItem& it = ui_[i];
    const GameObject* o = it.object;
    // Where and what (geometry) apart from how it looks (colour and alpha): an element that only
    // fades or blinks can be drawn again over its own place alone.
    FrameHash g, l;
    g.U(o->id()), g.F(it.canvas ? it.canvas->referenceHeight : 0);
    g.F(it.rect.x), g.F(it.rect.y), g.F(it.rect.w), g.F(it.rect.h);
    g.V2(it.scale), g.F(it.rotation);
    l.F(it.alpha);
    if (const Image* img = o->GetComponent<Image>())
      g.U(5), g.Art(img->sprite), l.C(img->color), g.I(img->preserveAspect);
    if (const Button* b = o->GetComponent<Button>()) g.U(6), g.I(b->pressed);
    if (const Text* t = o->GetComponent<Text>()) {
      g.U(7), g.S(t->text), g.F(t->fontSize), g.I(t->font), l.C(t->color), g.I(t->shadow);
      g.I(static_cast<int>(t->alignment));
    }
    items_.push_back({o->id(), g.h, l.h, {}});
    f.U(g.h), f.U(l.h);
    FrameHash both;
    both.U(g.h), both.U(l.h);
    uiDrawn_.push_back({o->id(), both.h, {}});
  }
  // Only some elements changed their looks over a still backdrop: draw again only where they are.
  partial_ = false;
  dirty_ = {};
  firstChanged_ = items_.size();
  if (!drawWorld_ && Direct() && shownValid_ && shownViewport_.x == viewport.x && shownViewport_.y == viewport.y &&
      shownViewport_.w == viewport.w && shownViewport_.h == viewport.h && shownFirstUI_ == firstUI_ &&
      shown_.size() == items_.size()) {
    bool same = true;
    for (size_t k = 0; k < items_.size() && same; ++k) {
      same = items_[k].id == shown_[k].id && items_[k].geometry == shown_[k].geometry;
      if (!same || items_[k].look == shown_[k].look) continue;
      firstChanged_ = std::min(firstChanged_, k);
      if (SDL_RectEmpty(&shown_[k].drawn))
        same = false;  // never seen: nobody knows where it goes
      else if (SDL_RectEmpty(&dirty_))
        dirty_ = shown_[k].drawn;
      else
        SDL_UnionRect(&dirty_, &shown_[k].drawn, &dirty_);
    }
    partial_ = same && !SDL_RectEmpty(&dirty_);
  }
  return f.h;
}

// What this frame drew, by element, for the next frame to compare with. An element whose place
// is the same keeps the union of where it drew, so one that has faded out still knows its place.
void SceneDrawer::KeepShown() {
  const bool comparable = shownValid_ && shown_.size() == items_.size() && shownFirstUI_ == firstUI_;
  for (size_t k = 0; k < items_.size(); ++k)
    if (comparable && shown_[k].id == items_[k].id && shown_[k].geometry == items_[k].geometry &&
        !SDL_RectEmpty(&shown_[k].drawn)) {
      if (SDL_RectEmpty(&items_[k].drawn))
        items_[k].drawn = shown_[k].drawn;
      else
        SDL_UnionRect(&items_[k].drawn, &shown_[k].drawn, &items_[k].drawn);
    }
  shown_.swap(items_);
  shownViewport_ = viewport_;
  shownFirstUI_ = firstUI_;
  shownValid_ = !drawWorld_ && Direct();
}

// What every drawn frame ends with, whole or only its changed part: what was drawn where is kept
// for the next frame's comparison, the clips are lifted, and the caches count the frame.
void SceneDrawer::FinishFrame() {
  noting_ = nullptr;
  ++framesDrawn_;
  ForgetTurned(false);
  KeepShown();
  SDL_RenderSetClipRect(renderer_, nullptr);
  if (target_) SDL_SetClipRect(target_, nullptr);
  target_ = nullptr;
  sprites_.EndFrame();
  if (texts_) texts_->EndFrame();
}

// The menus over a still backdrop, drawn again inside dirty_ only: every element that reaches
// into it, in order, clipped to it; those before the first that changed come from the copy kept
// of what they drew there, once they have drawn it.
void SceneDrawer::DrawChanged(const Scene& scene) {
  clip_ = dirty_;
  SDL_RenderSetClipRect(renderer_, &clip_);
  const size_t first = firstUI_ + firstChanged_;
  const uint64_t key = UnderKey(firstChanged_);
  const bool kept = UnderKept(key);
  // A text alone, with nothing drawn over it here, changes no pixel but those of its glyphs:
  // over the copy it is faded straight from it (FadeOverCopy), else it is put back first.
  bool last = true;
  for (size_t i = first + 1; i < ui_.size() && last; ++i)
    last = !SDL_HasIntersection(&shown_[i - firstUI_].drawn, &dirty_);
  const GameObject* changed = ui_[first].object;
  const bool glyphs = last && changed->GetComponent<Text>() && !changed->GetComponent<Image>();
  overCopy_ = kept && glyphs;
  if (kept && !glyphs) RestoreUnder();
  for (size_t i = firstUI_; i < ui_.size(); ++i) {
    Item& it = items_[i - firstUI_];
    it.drawn = shown_[i - firstUI_].drawn;  // the same place: it may not draw at all this time
    if (i < first && kept) continue;
    if (i == first && !kept) KeepUnder(key);
    if (!SDL_HasIntersection(&it.drawn, &dirty_)) continue;
    noting_ = &it.drawn;
    if (i == first && !overCopy_) {
      under_.touched.clear();
      under_.touchedKnown = noteGlyphs_ = glyphs;
    }
    DrawUI(scene, ui_[i]);
    noteGlyphs_ = false;
    if (i == first && overCopy_) {  // it drew nothing (faded out): its place is the copy again
      RestoreUnder();
      under_.touched.clear();
      under_.touchedKnown = true;
      overCopy_ = false;
    }
  }
  overCopy_ = false;
  FinishFrame();
}

// Everything the pixels under the first changed element depend on in dirty_: the target, the
// place, and every element drawn before it with its looks.
uint64_t SceneDrawer::UnderKey(size_t first) const {
  FrameHash h;
  h.U(reinterpret_cast<uintptr_t>(target_)), h.I(target_->w), h.I(target_->h), h.I(target_->pitch);
  h.U(target_->format->format);
  h.I(viewport_.x), h.I(viewport_.y), h.I(viewport_.w), h.I(viewport_.h);
  h.I(dirty_.x), h.I(dirty_.y), h.I(dirty_.w), h.I(dirty_.h);
  h.U(firstUI_), h.U(first);
  for (size_t k = 0; k <= first && k < items_.size(); ++k) {
    h.U(items_[k].id), h.U(items_[k].geometry);
    if (k < first) h.U(items_[k].look);
  }
  return h.h;
}

bool SceneDrawer::UnderKept(uint64_t key) const {
  return !under_.pixels.empty() && under_.key == key && SDL_RectEquals(&under_.rect, &dirty_);
}

void SceneDrawer::KeepUnder(uint64_t key) {
  under_.key = 0;
  under_.touched.clear();
  under_.touchedKnown = false;
  // A copy pays for a small element changing over and over (a fading label); one of most of the
  // screen (a screen fading out as a mission begins) would be a second screenful of memory for
  // a frame or two.
  const size_t area = static_cast<size_t>(std::max(viewport_.w, 0)) * static_cast<size_t>(std::max(viewport_.h, 0));
  if (target_->format->BytesPerPixel != 4 || SDL_MUSTLOCK(target_) || SDL_RectEmpty(&dirty_) ||
      static_cast<size_t>(dirty_.w) * static_cast<size_t>(dirty_.h) > area / MAX_KEPT_SHARE) {
    std::vector<Uint32>().swap(under_.pixels);
    return;
  }
  if (queued_) SDL_RenderFlush(renderer_), queued_ = false;  // what the elements before drew
  const SDL_Rect& r = dirty_;
  under_.pixels.resize(static_cast<size_t>(r.w) * static_cast<size_t>(r.h));
  for (int y = 0; y < r.h; ++y)
    std::memcpy(&under_.pixels[static_cast<size_t>(y) * static_cast<size_t>(r.w)],
                static_cast<const Uint32*>(target_->pixels) +
                    static_cast<size_t>(r.y + y) * static_cast<size_t>(target_->pitch / 4) + r.x,
                static_cast<size_t>(r.w) * 4);
  under_.rect = r;
  under_.key = key;
}

// The target as it was before the changed element drew last time: where it touched, or all of
// the rectangle when nobody knows where.
void SceneDrawer::RestoreUnder() {
  if (queued_) SDL_RenderFlush(renderer_), queued_ = false;
  const SDL_Rect& r = under_.rect;
  auto put = [&](int y, int x, int n) {
    std::memcpy(
        static_cast<Uint32*>(target_->pixels) + static_cast<size_t>(y) * static_cast<size_t>(target_->pitch / 4) + x,
        &under_.pixels[static_cast<size_t>(y - r.y) * static_cast<size_t>(r.w) + static_cast<size_t>(x - r.x)],
        static_cast<size_t>(n) * 4);
  };
  if (under_.touchedKnown) {
    for (const Under::Span& s : under_.touched) put(s.y, s.x, s.n);
  } else {
    for (int y = r.y; y < r.y + r.h; ++y) put(y, r.x, r.w);
  }
}

// The spans BlendTinted blends, each row's runs of the art cut to the clip, as one stretch a
// row from the first to the last: putting back more of the copy than was touched costs nothing
// in pixels (the rest still is the copy), and one copy a row is cheaper than one a run. `runsKey`
// tells the very runs apart, which the stretches alone do not. False when the runs are not the
// art's (it is blended over its whole box then).
bool SceneDrawer::GlyphRows(const SDL_Surface* src, const PixelRuns& runs, const SDL_Rect& at,
                            std::vector<Under::Span>& rows, uint64_t& runsKey) const {
  rows.clear();
  uint64_t sum = 0;  // of every run's ends, each row weighed apart: cheap, and a hash of the sum below
  if (runs.rowStart.size() != static_cast<size_t>(src->h) + 1) return false;
  SDL_Rect area;
  if (SDL_IntersectRect(&at, &clip_, &area)) {
    const int x0 = area.x - at.x, x1 = x0 + area.w;
    for (int y = area.y; y < area.y + area.h; ++y) {
      const size_t row = static_cast<size_t>(y - at.y);
      int from = x1, to = x0;
      for (uint32_t k = runs.rowStart[row]; k < runs.rowStart[row + 1]; ++k) {
        const PixelSpan& sp = runs.spans[k];
        const int a = std::max<int>(sp.x, x0), e = std::min<int>(sp.x + sp.n, x1);
        if (a >= e) continue;
        from = std::min(from, a), to = std::max(to, e);
        sum += (static_cast<uint64_t>(a) * 0x9E3779B1u + static_cast<uint64_t>(e)) * (row + 1);
      }
      if (from < to) rows.push_back({y, at.x + from, to - from});
    }
  }
  FrameHash key;
  key.U(sum), key.U(reinterpret_cast<uintptr_t>(runs.spans.data())), key.U(runs.spans.size());
  key.I(at.x), key.I(at.y);
  runsKey = key.h;
  return true;
}

// The changed text cannot be faded over the copy after all: the copy is put back whole, and the
// text drawn as it would be anywhere, who knows where exactly.
void SceneDrawer::LeaveCopy() {
  RestoreUnder();
  under_.touchedKnown = overCopy_ = false;
}

// The changed text over the kept copy: unless it is the very runs it drew last time, all it
// touched then is put back first (nothing is, the same text in the same place); then its glyphs
// are faded over the copy straight onto the target. False, having done nothing, when it cannot be
// drawn so.
bool SceneDrawer::FadeOverCopy(const SDL_Surface* src, const PixelRuns& runs, const SDL_Rect& at, Uint8 alpha) {
  bool redFirst = false;
  uint64_t runsKey = 0;
  if (src->format->format != SDL_PIXELFORMAT_ARGB8888 || !HandTarget(target_->format->format, redFirst) ||
      !GlyphRows(src, runs, at, glyphRows_, runsKey))
    return false;
  if (!under_.touchedKnown || runsKey != under_.runsKey || under_.touched != glyphRows_) RestoreUnder();
  FadeOver(src, runs, at, clip_, alpha, target_, under_.pixels.data(), under_.rect);
  under_.touched.swap(glyphRows_);
  under_.runsKey = runsKey;
  under_.touchedKnown = true;
  overCopy_ = false;
  return true;
}

void SceneDrawer::Draw(const Scene& scene, SDL_Rect viewport) {
  Prepare(scene, viewport);
  DrawPrepared(scene);
}

void SceneDrawer::DrawPrepared(const Scene& scene) {
  const SDL_Rect viewport = viewport_;
  // Whatever this frame draws, the target holds the frame before only until it starts.
  const bool repaintable = repaintable_;
  repaintable_ = false;
  repaint_.clear();
  target_ = targetOf_ ? targetOf_() : nullptr;
  queued_ = true;
  if (partial_ && target_) {
    DrawChanged(scene);
    return;
  }
  partial_ = false;
  // A whole frame leaves the changed element drawn who knows where over the copy; in a mission
  // the menus' copy is let go.
  under_.touchedKnown = false;
  if (drawWorld_) under_ = Under();
  SDL_RenderSetClipRect(renderer_, nullptr);
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  View v = ViewOf(scene, viewport);
  // A shake moves the picture of the world, never the edges play goes by, nor the display.
  v.left += scene.camera.shake.x;
  v.top += scene.camera.shake.y;
  v.shakeY = scene.camera.shake.y;
  // An opaque sky under everything fills the viewport as a menu's backdrop does: clearing it
  // first would be a whole frame of writes nobody sees.
  const bool covered = software_ && (!drawWorld_ || WorldStartsOpaque(v));
  const bool drawable = viewport.w > 0 && viewport.h > 0;
  clip_ = viewport;
  if (drawable) FindHiddenRows(v);
  const bool repaint = drawable && PlanRepaint(scene, v, covered, repaintable);
  // The measuring above may have left the renderer any colour.
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  if (repaint) {
    // The frame before is still there: nothing is cleared, the bars are black already.
  } else if (!covered) {
    SDL_RenderClear(renderer_);  // the letterbox bars, and a clean slate (GL wants one each frame)
  } else {
    // The backdrop fills the viewport: only the bars around it need black.
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    const SDL_Rect bars[4] = {{0, 0, ow, viewport.y},
                              {0, viewport.y + viewport.h, ow, oh - viewport.y - viewport.h},
                              {0, viewport.y, viewport.x, viewport.h},
                              {viewport.x + viewport.w, viewport.y, ow - viewport.x - viewport.w, viewport.h}};
    for (const SDL_Rect& b : bars)
      if (b.w > 0 && b.h > 0) SDL_RenderFillRect(renderer_, &b);
  }
  if (!drawable) return;
  SDL_RenderSetClipRect(renderer_, &clip_);
  if (repaint) {
    for (const SDL_Rect& area : repaint_) {
      if (!covered) {  // what the whole frame's clear would have left there
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderSetClipRect(renderer_, &area);
        SDL_RenderFillRect(renderer_, &area);
        queued_ = true;
      }
      DrawArea(scene, v, area, false);
    }
    clip_ = viewport;
  } else {
    DrawArea(scene, v, viewport, true);
  }
  FinishFrame();
}

void SceneDrawer::DrawArea(const Scene& scene, const View& v, const SDL_Rect& area, bool whole) {
  const auto meets = [&](const SDL_Rect& box) { return whole || SDL_HasIntersection(&box, &area); };
  if (!whole) SDL_RenderSetClipRect(renderer_, &area);  // for what goes through the renderer
  for (size_t i = 0; i < world_.size() && drawWorld_; ++i) {
    if (!meets(worldDrawn_[i].box)) continue;
    const WorldDrawItem& it = world_[i];
    clip_ = area;
    if (it.particles) {
      DrawParticles(*it.particles, v);
      continue;
    }
    const auto draw = [&] {
      if (const auto* s = dynamic_cast<const SpriteRenderer*>(it.renderer))
        DrawSprite(*s, v);
      else if (const auto* m = dynamic_cast<const MeshRenderer*>(it.renderer))
        DrawStrip(*m, v);
    };
    if (rowsOf_[i] == NOT_WIDE) {
      draw();
      continue;
    }
    for (uint32_t k = rowsOf_[i]; k < bandEnd_[i]; ++k) {
      const SDL_Rect band{viewport_.x, bands_[k].first, viewport_.w, bands_[k].second - bands_[k].first};
      if (SDL_IntersectRect(&band, &area, &clip_)) draw();
    }
  }
  clip_ = area;
  for (size_t i = firstUI_; i < ui_.size(); ++i) {
    if (!meets(uiDrawn_[i - firstUI_].box)) continue;
    noting_ = whole ? &items_[i - firstUI_].drawn : nullptr;
    DrawUI(scene, ui_[i]);
  }
  noting_ = nullptr;
  clip_ = viewport_;
  if (!whole) SDL_RenderSetClipRect(renderer_, &clip_);
}

// A frame of the world, on a target that still holds the frame before it, need only be drawn
// again where something changed: where an item or UI element that changed, came or went was and
// is now. Everywhere else every item that touches a
// pixel is the same as the frame before and in the same order, so the pixel is too. Where
// things did change, everything that reaches there is drawn again, clipped to it.
bool SceneDrawer::PlanRepaint(const Scene& scene, const View& v, bool covered, bool repaintable) {
  repaint_.clear();
  if (!drawWorld_ || !target_ || SDL_MUSTLOCK(target_)) return false;
  // Where each item and element would draw, by drawing nothing: the Draw* functions' own notes.
  measuring_ = true;
  const SDL_Rect viewport = viewport_;
  for (size_t i = 0; i < world_.size() && drawWorld_; ++i) {
    const WorldDrawItem& it = world_[i];
    SDL_Rect& box = worldDrawn_[i].box;
    box = {};
    noting_ = &box;
    clip_ = viewport;
    if (it.particles)
      DrawParticles(*it.particles, v);
    else if (const auto* s = dynamic_cast<const SpriteRenderer*>(it.renderer))
      DrawSprite(*s, v);
    else if (const auto* m = dynamic_cast<const MeshRenderer*>(it.renderer))
      DrawStrip(*m, v);
  }
  for (size_t i = firstUI_; i < ui_.size(); ++i) {
    SDL_Rect& box = uiDrawn_[i - firstUI_].box;
    box = {};
    noting_ = &box;
    DrawUI(scene, ui_[i]);
    items_[i - firstUI_].drawn = box;
  }
  noting_ = nullptr;
  measuring_ = false;
  clip_ = viewport;

  FrameHash key;
  key.I(viewport.x), key.I(viewport.y), key.I(viewport.w), key.I(viewport.h);
  key.F(v.left), key.F(v.top), key.F(v.k), key.U(firstUI_), key.I(covered);
  const bool canRepaint = repaintable && targetShown_ == target_ && key.h == viewShown_;
  viewKey_ = key.h;
  bool repaint = false;
  if (canRepaint) {
    tilesX_ = (viewport.w + TILE - 1) / TILE, tilesY_ = (viewport.h + TILE - 1) / TILE;
    tiles_.assign(static_cast<size_t>(tilesX_) * static_cast<size_t>(tilesY_), 0);
    // Both lists in order: an item is the same when its fingerprint is; one that came or went
    // between others leaves the rest matched.
    const auto compare = [&](const std::vector<Drawn>& now, const std::vector<Drawn>& before) {
      const size_t n = now.size(), m = before.size();
      for (size_t i = 0, j = 0; i < n || j < m;) {
        if (i < n && j < m && now[i].id == before[j].id) {
          if (now[i].look != before[j].look || !SDL_RectEquals(&now[i].box, &before[j].box))
            MarkTiles(now[i].box), MarkTiles(before[j].box);
          ++i, ++j;
        } else if (j < m && (i >= n || (j + 1 < m && now[i].id == before[j + 1].id))) {
          MarkTiles(before[j++].box);  // gone
        } else if (i < n && (j >= m || (i + 1 < n && now[i + 1].id == before[j].id))) {
          MarkTiles(now[i++].box);  // came
        } else {
          MarkTiles(now[i++].box), MarkTiles(before[j++].box);
        }
      }
    };
    compare(worldDrawn_, worldShown_);
    compare(uiDrawn_, uiShown_);
    // Runs of changed cells, row by row, a run carried down while the row under it has the same.
    size_t changed = 0;
    for (uint8_t t : tiles_) changed += t;
    repaint = changed * 16 < tiles_.size() * 15;  // nearly all changed: one whole frame is cheaper
    open_.clear();
    for (int ty = 0; ty < tilesY_ && repaint; ++ty) {
      const uint8_t* row = &tiles_[static_cast<size_t>(ty) * static_cast<size_t>(tilesX_)];
      size_t kept = 0;
      for (int tx = 0; tx < tilesX_;) {
        if (!row[tx]) {
          ++tx;
          continue;
        }
        int end = tx;
        while (end < tilesX_ && row[end]) ++end;
        const SDL_Rect run{viewport.x + tx * TILE, viewport.y + ty * TILE, (end - tx) * TILE, TILE};
        bool carried = false;
        for (size_t k = 0; k < open_.size() && !carried; ++k)
          if (open_[k].x == run.x && open_[k].w == run.w && open_[k].y + open_[k].h == run.y) {
            open_[k].h += TILE;
            std::swap(open_[k], open_[kept++]);
            carried = true;
          }
        if (!carried) {
          open_.push_back(run);
          std::swap(open_.back(), open_[kept++]);
        }
        tx = end;
      }
      // Runs that did not go on into this row are finished.
      for (size_t k = kept; k < open_.size(); ++k) repaint_.push_back(open_[k]);
      open_.resize(kept);
    }
    for (const SDL_Rect& r : open_) repaint_.push_back(r);
    for (SDL_Rect& r : repaint_) SDL_IntersectRect(&r, &viewport, &r);
  }
  if (!repaint) repaint_.clear();
  worldShown_.assign(worldDrawn_.begin(), worldDrawn_.end());
  uiShown_.assign(uiDrawn_.begin(), uiDrawn_.end());
  viewShown_ = viewKey_;
  targetShown_ = target_;
  repaintable_ = true;
  return repaint;
}

void SceneDrawer::MarkTiles(const SDL_Rect& box) {
  if (box.w <= 0 || box.h <= 0) return;
  const int x0 = std::max(0, (box.x - viewport_.x) / TILE), y0 = std::max(0, (box.y - viewport_.y) / TILE);
  const int x1 = std::min(tilesX_, (box.x + box.w - viewport_.x + TILE - 1) / TILE);
  const int y1 = std::min(tilesY_, (box.y + box.h - viewport_.y + TILE - 1) / TILE);
  for (int y = y0; y < y1; ++y)
    std::fill_n(&tiles_[static_cast<size_t>(y) * static_cast<size_t>(tilesX_) + static_cast<size_t>(x0)],
                std::max(0, x1 - x0), uint8_t{1});
}

// ---- art ahead: what the scene says may show next, laid out as the Draw* functions lay it out
// (same rectangles, same size buckets, same choice of raster), so that the frame that shows it
// finds its rasters made. A guess that misses costs a raster, never a different picture.

void SceneDrawer::AskAhead(const Scene& scene, SDL_Rect viewport) {
  if (!scene.artAhead || viewport.w <= 0 || viewport.h <= 0) return;
  aheadUI_.clear();
  aheadWorld_.clear();
  scene.artAhead(aheadUI_, aheadWorld_);
  FrameHash key;
  for (const GameObject* o : aheadUI_) key.U(reinterpret_cast<uintptr_t>(o));
  key.U(0);
  for (const GameObject* o : aheadWorld_) key.U(reinterpret_cast<uintptr_t>(o));
  key.I(viewport.w), key.I(viewport.h), key.F(scene.camera.orthographicSize);
  // The same as before: asked again now and then, so that what is still wanted is not forgotten
  // as undrawn, and laid out again once in a long while, for what has moved or been made since.
  if (key.h == aheadKey_ && ++aheadAge_ < 900) {
    if (aheadAge_ % 30 == 0) sprites_.AskAgain();
    return;
  }
  aheadKey_ = key.h;
  aheadAge_ = 0;
  // Laid out in the next slices of ahead work: the frame that changes screens has enough to do.
  aheadScene_ = &scene;
  aheadViewport_ = viewport;
  aheadLaid_ = 0;
}

// An element at a time, for as long as `more` says: a mission's whole world, its units and their
// every look take a slow phone a few frames' worth, and one of its parts (the scenery with its
// strips and set pieces, a screen whose title pulses) alone more than a frame can spare. Where a
// slice stops, the way down to the next element is kept as the place of each step among its
// siblings, and the next slice goes straight down that way. Should the scene change between two
// slices, an element may be laid out twice or missed, which costs a raster, never a picture.
void SceneDrawer::LayOutAhead(const std::function<bool()>& more) {
  const Scene& scene = *aheadScene_;
  if (aheadLaid_ == 0) {
    sprites_.ForgetAhead();
    aheadTexts_.clear();
    aheadTextNext_ = 0;
    aheadSeen_.clear();
    aheadPulseScales_.clear();
    aheadWalk_.resume.clear();
  }
  const SDL_Rect keep = viewport_;
  viewport_ = aheadViewport_;  // LayoutUI's
  aheadWalk_.more = &more;
  aheadWalk_.at.clear();
  aheadWalk_.resuming = !aheadWalk_.resume.empty();
  aheadWalk_.laidOne = aheadWalk_.stopped = false;
  uint32_t k = 0;
  for (const Canvas* c : scene.canvases) {
    const Rect full{0, 0, c->Width(), c->Height()};
    for (const GameObject* ch : c->gameObject->children())
      if (AheadStep(k++)) {
        AheadUI(ch, c, full, {1, 1}, 1, false, {});
        if (!AheadStepDone()) break;
      }
  }
  const View v = ViewOf(scene, aheadViewport_);
  for (const GameObject* o : aheadWorld_)
    if (!aheadWalk_.stopped && AheadStep(k++)) {
      AheadWorld(o, v);
      if (!AheadStepDone()) break;
    }
  viewport_ = keep;
  if (!aheadWalk_.stopped) aheadScene_ = nullptr, aheadLaid_ = 0, aheadWalk_.resume.clear();
}

bool SceneDrawer::AheadStep(uint32_t k) {
  AheadWalk& w = aheadWalk_;
  if (w.stopped) return false;
  if (w.resuming) {
    const size_t d = w.at.size();
    if (d < w.resume.size() && k < w.resume[d]) return false;         // done in an earlier slice
    if (d >= w.resume.size() || k > w.resume[d]) w.resuming = false;  // the way down is gone: on from here
  }
  w.at.push_back(k);
  return true;
}

bool SceneDrawer::AheadStepDone() {
  aheadWalk_.at.pop_back();
  return !aheadWalk_.stopped;
}

bool SceneDrawer::AheadTurn() {
  AheadWalk& w = aheadWalk_;
  if (w.resuming) {
    if (w.at.size() < w.resume.size()) return false;  // on the way down: laid out before
    w.resuming = false;                               // the element the last slice stopped at
  }
  if (w.laidOne && !(*w.more)()) {
    w.stopped = true;
    w.resume = w.at;
    return false;
  }
  w.laidOne = true;
  ++aheadLaid_;
  return true;
}

bool SceneDrawer::WorkAhead(double seconds) {
  const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
  const Uint64 start = SDL_GetPerformanceCounter();
  const auto spent = [&] { return static_cast<double>(SDL_GetPerformanceCounter() - start) / freq; };
  if (aheadScene_) {  // slices of their own: the rasters wait until all is laid out
    LayOutAhead([&] { return spent() < seconds; });
    return true;
  }
  // Texts first: a screen's words are few and each is quick, but together they are a hitch.
  const size_t textsBefore = aheadTextNext_;
  for (; texts_ && aheadTextNext_ < aheadTexts_.size() && (aheadTextNext_ == textsBefore || spent() < seconds);
       ++aheadTextNext_) {
    const AheadText& a = aheadTexts_[aheadTextNext_];
    if (const Text* t = a.object->GetComponent<Text>(); t && !t->text.empty())
      texts_->Get(a.object->id(), t->text, a.px, t->font, t->color, t->shadow, t->alignment);
  }
  if (texts_ && aheadTextNext_ < aheadTexts_.size()) return true;
  // A slice the texts used up leaves the rasters to the next; one they did not reach does a
  // step of them at least, however short it is.
  if (aheadTextNext_ > textsBefore && spent() >= seconds) return sprites_.AheadWaiting() > 0;
  return sprites_.WorkAhead(std::max(seconds - spent(), 1e-9));
}

void SceneDrawer::AheadBlit(const std::string& name, float w, float h, float angle, bool flipX, bool flipY,
                            Color color) {
  if (!(w >= 0.5f && h >= 0.5f) || color.a <= 0.002f) return;
  const bool rotated = std::fabs(angle) > 0.01f;
  const bool plain = (Byte(color.r) & Byte(color.g) & Byte(color.b) & Byte(color.a)) == 255;
  if (Direct() && !rotated && plain)
    sprites_.Ahead(SvgCache::Kind::Surface, name, SizeBucket(w, false, MAX_SURFACE_SIZE),
                   SizeBucket(h, false, MAX_SURFACE_SIZE), flipX, flipY);
  else if (Direct() && rotated && w < 1024 && h < 1024)
    sprites_.Ahead(SvgCache::Kind::Turnable, name, SizeBucket(w, false), SizeBucket(h, false), flipX, flipY);
  else
    sprites_.Ahead(SvgCache::Kind::Texture, name, SizeBucket(w, !software_), SizeBucket(h, !software_),
                   software_ && flipX, software_ && flipY);
}

// As Scene::CollectUI walks the canvas, through what is hidden too: below a wanted screen, what
// it shows once it is switched on.
void SceneDrawer::AheadUI(const GameObject* o, const Canvas* canvas, Rect parent, Vector2 parentScale, float alpha,
                          bool wanted, Vector2 pulse) {
  const bool root = std::find(aheadUI_.begin(), aheadUI_.end(), o) != aheadUI_.end();
  if (wanted && !o->activeSelf() && !root) return;
  wanted = wanted || root;
  if (wanted && pulse.x == 0)
    if (const Animation* anim = o->GetComponent<Animation>()) {
      // A pulsing element: laid out at each scale its animations give it, a tick apart. The
      // scales are worked out once a round, as the slices after this one walk past it again.
      auto known =
          std::find_if(aheadPulseScales_.begin(), aheadPulseScales_.end(), [&](const auto& k) { return k.first == o; });
      if (known == aheadPulseScales_.end()) {
        std::vector<Vector2> seen{{1, 1}};
        for (const auto& clip : anim->clips) {
          if (!clip || (clip->scaleX.empty() && clip->scaleY.empty())) continue;
          const bool playing = anim->isPlaying() && anim->current() == clip.get();
          const float bx = clip->scaleX.empty() || !playing ? 1 : Sample(clip->scaleX, anim->time());
          const float by = clip->scaleY.empty() || !playing ? 1 : Sample(clip->scaleY, anim->time());
          const int steps = std::clamp(static_cast<int>(std::ceil(clip->length * 60)), 1, 600);
          for (int i = 0; i <= steps; ++i) {
            const float t = clip->length * static_cast<float>(i) / static_cast<float>(steps);
            const Vector2 f{clip->scaleX.empty() || bx == 0 ? 1 : Sample(clip->scaleX, t) / bx,
                            clip->scaleY.empty() || by == 0 ? 1 : Sample(clip->scaleY, t) / by};
            bool same = false;
            for (const Vector2& k : seen) same = same || (std::fabs(k.x - f.x) < 1e-3f && std::fabs(k.y - f.y) < 1e-3f);
            if (!same) seen.push_back(f);
          }
        }
        aheadPulseScales_.emplace_back(o, std::move(seen));
        known = std::prev(aheadPulseScales_.end());
      }
      const std::vector<Vector2> scales = known->second;  // the walks below may add to the list
      uint32_t k = 0;
      for (const Vector2& f : scales)
        if (AheadStep(k++)) {
          AheadUI(o, canvas, parent, parentScale, alpha, wanted, f);
          if (!AheadStepDone()) return;
        }
      return;
    }
  const bool mine = AheadTurn();
  if (aheadWalk_.stopped) return;
  if (pulse.x == 0) pulse = {1, 1};
  const Vector3 ls{o->transform.localScale.x * pulse.x, o->transform.localScale.y * pulse.y, 1};
  const Vector2 scale{parentScale.x * std::fabs(ls.x), parentScale.y * std::fabs(ls.y)};
  const Rect r = PlaceInParent(*o, parent, parentScale, ls);
  float a = alpha;
  if (auto* g = o->GetComponent<CanvasGroup>()) a *= g->alpha;
  if (wanted && mine)
    if (const Text* t = o->GetComponent<Text>(); t && !t->text.empty() && t->color.a * a > 0.002f) {
      const float upx = static_cast<float>(viewport_.h) / (canvas ? canvas->referenceHeight : 1080.0f);
      const int px = static_cast<int>(std::lround(t->fontSize * scale.y * upx));
      if (px >= 1) aheadTexts_.push_back({o, px});
    }
  if (wanted && mine)
    if (const Image* img = o->GetComponent<Image>(); img && img->sprite) {
      const UIDrawItem item{
          const_cast<GameObject*>(o), const_cast<Canvas*>(canvas), r, scale, o->transform.localRotation, a};
      const UIBox b = LayoutUI(item, img);
      AheadBlit(img->sprite->name, b.dw, b.dh, -item.rotation, false, false, b.c);
    }
  uint32_t k = 0;
  for (const GameObject* ch : o->children())
    if (AheadStep(k++)) {
      AheadUI(ch, canvas, r, scale, a, wanted, {});
      if (!AheadStepDone()) return;
    }
}

void SceneDrawer::AheadWorld(const GameObject* o, const View& v) {
  const bool mine = AheadTurn();
  if (aheadWalk_.stopped) return;
  if (const auto* r = mine ? o->GetComponent<SpriteRenderer>() : nullptr; r && r->sprite) {
    const SpriteDraw d = Place(*r, v);
    const auto ask = [&](float w, float h, float angle, float alpha) {
      Color c = r->color;
      c.a = alpha;
      if (r->blend != BlendMode::Additive)
        AheadBlit(r->sprite->name, w, h, angle, d.flipX, d.flipY, c);
      else if (!(w >= 0.5f && h >= 0.5f) || c.a <= 0.002f)
        return;
      else if (Direct() && w < 1024 && h < 1024)
        sprites_.Ahead(SvgCache::Kind::Upright, r->sprite->name, GlowBucket(w), GlowBucket(h));
      else
        sprites_.Ahead(SvgCache::Kind::Texture, r->sprite->name, GlowBucket(w), GlowBucket(h));
    };
    ask(d.w, d.h, d.angle, r->color.a);
    // Its animations swell, squeeze, turn and fade it: every look they give it, a frame apart.
    if (const Animation* anim = o->GetComponent<Animation>())
      for (const auto& clip : anim->clips) {
        if (!clip || (clip->scaleX.empty() && clip->scaleY.empty() && clip->rotation.empty() && clip->alpha.empty()))
          continue;
        // A pool of coins shines alike: each look is worked out once.
        FrameHash same;
        same.Art(r->sprite), same.F(d.w), same.F(d.h), same.F(d.angle), same.C(r->color), same.I(d.flipX);
        same.I(d.flipY), same.F(clip->length), same.I(clip->loop), same.I(anim->isPlaying()), same.F(anim->time());
        for (const auto* track : {&clip->scaleX, &clip->scaleY, &clip->rotation, &clip->alpha}) {
          same.U(track->size());
          for (const Keyframe& k : *track) same.F(k.time), same.F(k.value);
        }
        if (std::find(aheadSeen_.begin(), aheadSeen_.end(), same.h) != aheadSeen_.end()) continue;
        aheadSeen_.push_back(same.h);
        // From the pose it has now: the clip playing, at its time, or its rest pose.
        const bool playing = anim->isPlaying() && anim->current() == clip.get();
        const auto now = [&](const std::vector<Keyframe>& k, float rest) {
          return k.empty() ? rest : playing ? Sample(k, anim->time()) : rest;
        };
        const float sx = now(clip->scaleX, 1), sy = now(clip->scaleY, 1), rot = now(clip->rotation, 0);
        const float al = now(clip->alpha, 1);
        // The game's clock moves a clip on by whole ticks from where it is (or from its start):
        // a one-shot clip to its end, a looping one round as many times as it takes to meet the
        // phases it will meet.
        const float tick = 1.0f / 60.0f, from = playing ? anim->time() : 0;
        const int steps =
            clip->loop ? 240 : std::clamp(static_cast<int>(std::ceil((clip->length - from) / tick)), 0, 600);
        for (int i = 0; i <= steps; ++i) {
          float t = from + tick * static_cast<float>(i);
          t = clip->loop && clip->length > 0 ? std::fmod(t, clip->length) : std::min(t, clip->length);
          const auto at = [&](const std::vector<Keyframe>& k, float base) {
            return k.empty() || base == 0 ? 1.0f : Sample(k, t) / base;
          };
          const float angle = clip->rotation.empty() ? d.angle : d.angle - (Sample(clip->rotation, t) - rot);
          ask(d.w * std::fabs(at(clip->scaleX, sx)), d.h * std::fabs(at(clip->scaleY, sy)), angle,
              std::clamp(r->color.a * at(clip->alpha, al), 0.0f, 1.0f));
        }
      }
  }
  if (const auto* m = mine ? o->GetComponent<MeshRenderer>() : nullptr; m && m->material.mainTexture) {
    const Material& mat = m->material;
    const StripDraw q = PlaceStrip(*m, v);
    const int tw = q.tw, th = q.th;
    if (q.qw >= 1 && q.qh >= 1 && th > 0 && mat.color.a > 0.002f) {
      const bool plain = (Byte(mat.color.r) & Byte(mat.color.g) & Byte(mat.color.b) & Byte(mat.color.a)) == 255;
      if (Direct() && plain && tw <= MAX_SURFACE_SIZE && th <= MAX_SURFACE_SIZE)
        sprites_.Ahead(SvgCache::Kind::Surface, mat.mainTexture->name, tw, th);
      else
        sprites_.Ahead(SvgCache::Kind::Texture, mat.mainTexture->name, tw, th);
    }
  }
  if (const auto* ps = mine ? o->GetComponent<ParticleSystem>() : nullptr; ps && ps->sprite) {
    // Every size a particle goes through on its way from startSize to endSize, upright: its turns
    // are turned from that as they are drawn.
    const float aspect = ps->sprite->height > 0 ? ps->sprite->width / ps->sprite->height : 1;
    const float from = ps->startSize * v.k, to = ps->endSize * v.k;
    int lastW = -1, lastH = -1;
    const auto at = [&](float size) {
      const float w = size * aspect, h = size;
      if (!(w >= 0.5f && h >= 0.5f)) return;
      // Drawn through the renderer, a burst's sizes are too many rasters to keep ahead.
      if (!Direct() || w >= 1024 || h >= 1024) return;
      const int bw = ParticleBucket(w), bh = ParticleBucket(h);
      if (bw == lastW && bh == lastH) return;
      lastW = bw, lastH = bh;
      sprites_.Ahead(SvgCache::Kind::Turnable, ps->sprite->name, bw, bh);
    };
    if (from < to)
      for (float size = from; size < to; size = size * 1.01f + 0.01f) at(size);
    else
      for (float size = from; size > to; size = (size - 0.01f) / 1.01f) at(size);
    at(to);
  }
  // Hidden parts too: a set piece, a pooled unit or an effect is hidden until it shows.
  uint32_t k = 0;
  for (const GameObject* ch : o->children())
    if (AheadStep(k++)) {
      AheadWorld(ch, v);
      if (!AheadStepDone()) return;
    }
}

}  // namespace eng
