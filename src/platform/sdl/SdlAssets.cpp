#include "platform/sdl/SdlAssets.h"

#include <SDL_image.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#ifndef __EMSCRIPTEN__
#include <thread>
#endif

namespace eng {

namespace {
// A raster per size is cheap to keep but not free: an object whose size keeps changing (a bar
// draining) would otherwise pile them up.
constexpr size_t MAX_VARIANTS_PER_ART = 40;
constexpr uint64_t FORGET_AFTER_FRAMES = 1800;
// A screen-sized raster (a menu's backdrop, 8 MB at 1080p) goes sooner: a mission should not
// carry the backdrops of the menus that led to it. Coming back costs one raster behind the fade.
constexpr uint64_t FORGET_BIG_AFTER_FRAMES = 120;
constexpr size_t BIG_RASTER_BYTES = 1 << 20;

std::string Attribute(const std::string& tag, const char* name) {
  const std::string key = std::string(name) + "=\"";
  for (size_t p = tag.find(key); p != std::string::npos; p = tag.find(key, p + 1)) {
    if (p == 0 || !std::isspace(static_cast<unsigned char>(tag[p - 1]))) continue;  // stroke-width
    const size_t start = p + key.size();
    const size_t end = tag.find('"', start);
    if (end == std::string::npos) return {};
    return tag.substr(start, end - start);
  }
  return {};
}

void DropAttribute(std::string& tag, const char* name) {
  const std::string key = std::string(name) + "=\"";
  for (size_t p = tag.find(key); p != std::string::npos; p = tag.find(key, p + 1)) {
    if (p == 0 || !std::isspace(static_cast<unsigned char>(tag[p - 1]))) continue;
    const size_t end = tag.find('"', p + key.size());
    if (end == std::string::npos) return;
    tag.erase(p - 1, end + 1 - (p - 1));
    return;
  }
}

double Number(const std::string& s) {
  return std::atof(s.c_str());
}  // "56" and "56px" alike
}  // namespace

int SizeBucket(float pixels, bool roundUp, int limit) {
  if (!(pixels > 1)) return 1;
  if (pixels >= static_cast<float>(limit)) return limit;
  if (pixels <= 32) return static_cast<int>(roundUp ? std::ceil(pixels - 0.01f) : std::lround(pixels));
  const int octave = static_cast<int>(std::floor(std::log2(pixels)));
  const float step = std::ldexp(1.0f, octave - 5);
  const float n = roundUp ? std::ceil(pixels / step - 0.001f) : std::round(pixels / step);
  return std::min(limit, static_cast<int>(n * step));
}

std::string SizedSvg(const std::string& svg, int w, int h, int fromRow, int toRow) {
  const size_t open = svg.find("<svg");
  if (open == std::string::npos) return svg;
  size_t close = svg.find('>', open);
  if (close == std::string::npos) return svg;
  if (close > open && svg[close - 1] == '/') --close;
  std::string tag = svg.substr(open, close - open);
  std::string viewBox = Attribute(tag, "viewBox");
  if (viewBox.empty()) {
    const double ow = Number(Attribute(tag, "width")), oh = Number(Attribute(tag, "height"));
    if (ow <= 0 || oh <= 0) return svg;  // nothing to scale from; let the loader complain
    std::ostringstream vb;
    vb << "0 0 " << ow << ' ' << oh;
    viewBox = vb.str();
  }
  int rows = h;
  if (fromRow > 0 || (toRow >= 0 && toRow < h)) {
    // Only rows [fromRow, toRow) of the w x h picture: the same view, cut to that band.
    double vx = 0, vy = 0, vw = 0, vh = 0;
    for (char& c : viewBox)
      if (c == ',') c = ' ';
    std::istringstream in(viewBox);
    if (!(in >> vx >> vy >> vw >> vh) || vh <= 0 || fromRow >= std::min(toRow < 0 ? h : toRow, h)) return {};
    toRow = toRow < 0 ? h : std::min(toRow, h);
    rows = toRow - fromRow;
    std::ostringstream vb;
    vb.precision(17);
    vb << vx << ' ' << vy + vh * fromRow / h << ' ' << vw << ' ' << vh * rows / h;
    viewBox = vb.str();
  }
  DropAttribute(tag, "width");
  DropAttribute(tag, "height");
  DropAttribute(tag, "viewBox");
  DropAttribute(tag, "preserveAspectRatio");
  std::ostringstream out;
  out << tag << " width=\"" << w << "\" height=\"" << rows << "\" viewBox=\"" << viewBox
      << "\" preserveAspectRatio=\"none\"";
  return svg.substr(0, open) + out.str() + svg.substr(close);
}

SvgCache::SvgCache(SDL_Renderer* renderer, std::string assetsDir, Uint32 opaqueFormat, bool nearestScaling)
    : renderer_(renderer), assetsDir_(std::move(assetsDir)), opaqueFormat_(opaqueFormat), nearest_(nearestScaling) {}

SvgCache::~SvgCache() {
  Clear();
}

void SvgCache::Free(SpriteSurface& s) {
  for (SpritePiece& p : s.pieces)
    if (p.surface) SDL_FreeSurface(p.surface);
  s.pieces.clear();
}

void SvgCache::Clear() {
  for (auto& [name, art] : arts_) {
    for (Variant& v : art.variants)
      if (v.tex.texture) SDL_DestroyTexture(v.tex.texture);
    art.variants.clear();
    for (SurfaceVariant& v : art.surfaces) Free(v.surf);
    art.surfaces.clear();
    for (TurnedVariant& v : art.turned) SDL_FreeSurface(v.surface);
    art.turned.clear();
  }
}

size_t SvgCache::TextureCount() const {
  size_t n = 0;
  for (const auto& [name, art] : arts_) n += art.variants.size() + art.surfaces.size() + art.turned.size();
  return n;
}

std::string SvgCache::PathOf(const std::string& name) const {
  return assetsDir_ + "/art/" + name + ".svg";
}

void SvgCache::Fail(Art& art, const std::string& message) {
  art.failed = true;
  errors.push_back(message);
  if (onError)
    onError(message);
  else
    std::fprintf(stderr, "%s\n", message.c_str());
}

SvgCache::Art& SvgCache::Load(const std::string& name) {
  Art& art = arts_[name];
  if (art.loaded) return art;
  art.loaded = true;
  const std::string path = PathOf(name);
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    Fail(art, "sprite art missing: " + path + " (drawn as a magenta box)");
    return art;
  }
  std::ostringstream text;
  text << in.rdbuf();
  art.svg = text.str();
  return art;
}

SpriteTexture SvgCache::Upload(SDL_Surface* argb, bool opaque) {
  SpriteTexture t;
  SDL_Surface* src = argb;
  SDL_Surface* converted = nullptr;
  Uint32 format = SDL_PIXELFORMAT_ARGB8888;
  if (opaque && opaqueFormat_ != SDL_PIXELFORMAT_ARGB8888 && opaqueFormat_ != SDL_PIXELFORMAT_UNKNOWN) {
    converted = SDL_ConvertSurfaceFormat(argb, opaqueFormat_, 0);
    if (converted) {
      src = converted;
      format = opaqueFormat_;
    }
  }
  t.texture = SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_STATIC, src->w, src->h);
  if (t.texture) {
    SDL_UpdateTexture(t.texture, nullptr, src->pixels, src->pitch);
  } else {
    t.texture = SDL_CreateTextureFromSurface(renderer_, src);
  }
  if (converted) SDL_FreeSurface(converted);
  if (!t.texture) return t;
  t.w = argb->w;
  t.h = argb->h;
  t.opaque = opaque;
  SDL_SetTextureBlendMode(t.texture, opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  if (nearest_) SDL_SetTextureScaleMode(t.texture, SDL_ScaleModeNearest);
  return t;
}

namespace {
// Rows [from, to) of the w x h picture as the loader gives them, or null (with its reason).
SDL_Surface* LoadRows(const std::string& svg, int w, int h, int from, int to, std::string& problem) {
  const std::string sized = SizedSvg(svg, w, h, from, to);
  SDL_RWops* rw = SDL_RWFromConstMem(sized.data(), static_cast<int>(sized.size()));
  SDL_Surface* raw = rw ? IMG_LoadSizedSVG_RW(rw, w, to - from) : nullptr;
  if (rw) SDL_RWclose(rw);
  if (!raw) problem = IMG_GetError();
  return raw;
}

// Rows [from, to) of the w x h picture as ARGB8888, or null (with the loader's reason).
SDL_Surface* RasteriseRows(const std::string& svg, int w, int h, int from, int to, std::string& problem) {
  const int rows = to - from;
  SDL_Surface* raw = LoadRows(svg, w, h, from, to, problem);
  if (!raw) return nullptr;
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(raw);
  if (argb && (argb->w != w || argb->h != rows)) {  // the loader kept an aspect after all
    SDL_Surface* exact = SDL_CreateRGBSurfaceWithFormat(0, w, rows, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_SetSurfaceBlendMode(argb, SDL_BLENDMODE_NONE);
    SDL_BlitScaled(argb, nullptr, exact, nullptr);
    SDL_FreeSurface(argb);
    argb = exact;
  }
  return argb;
}

// Rows [from, to) of the w x h picture straight into those rows of `whole` (ARGB8888): a band
// needs no picture of its own in between, which would double what a backdrop holds while it is
// rastered.
bool RasteriseRowsInto(const std::string& svg, int w, int h, int from, int to, SDL_Surface* whole,
                       std::string& problem) {
  const int rows = to - from;
  SDL_Surface* raw = LoadRows(svg, w, h, from, to, problem);
  if (!raw) return false;
  char* at = static_cast<char*>(whole->pixels) + static_cast<size_t>(from) * static_cast<size_t>(whole->pitch);
  bool ok = raw->w == w && raw->h == rows &&
            SDL_ConvertPixels(w, rows, raw->format->format, raw->pixels, raw->pitch, SDL_PIXELFORMAT_ARGB8888, at,
                              whole->pitch) == 0;
  if (!ok) {  // the loader kept an aspect after all, or an unusual format: the general way
    SDL_FreeSurface(raw);
    raw = RasteriseRows(svg, w, h, from, to, problem);
    if (!raw) return false;
    for (int y = 0; y < rows; ++y)
      std::memcpy(at + static_cast<size_t>(y) * static_cast<size_t>(whole->pitch),
                  static_cast<char*>(raw->pixels) + static_cast<size_t>(y) * static_cast<size_t>(raw->pitch),
                  static_cast<size_t>(w) * 4);
    ok = true;
  }
  SDL_FreeSurface(raw);
  return ok;
}

// Big pictures (a screen's backdrop) in bands, one per core, each band the same view cut to its
// rows: a full-screen backdrop takes a good part of the wait for the first frame otherwise.
// The browser build has no threads: one band there.
constexpr int BAND_FROM_PIXELS = 256 * 1024;
constexpr int MIN_BAND_ROWS = 64;
constexpr unsigned MAX_BANDS = 8;
}  // namespace

SDL_Surface* SvgCache::RasteriseBands(const std::string& svg, int w, int h, std::string& problem) {
  unsigned bands = 1;
#ifndef __EMSCRIPTEN__
  if (w * h >= BAND_FROM_PIXELS && !SizedSvg(svg, w, h, 0, 1).empty())
    bands = std::clamp(std::min(std::thread::hardware_concurrency(), static_cast<unsigned>(h / MIN_BAND_ROWS)), 1u,
                       MAX_BANDS);
#endif
  if (bands == 1) return RasteriseRows(svg, w, h, 0, h, problem);
  SDL_Surface* whole = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!whole) return RasteriseRows(svg, w, h, 0, h, problem);
  std::vector<std::string> problems(bands);
  std::vector<char> ok(bands, 0);
  auto band = [&](unsigned i) {
    const int from = static_cast<int>(static_cast<long>(h) * i / bands);
    const int to = static_cast<int>(static_cast<long>(h) * (i + 1) / bands);
    if (RasteriseRowsInto(svg, w, h, from, to, whole, problems[i])) ok[i] = 1;
  };
#ifndef __EMSCRIPTEN__
  std::vector<std::thread> workers;
  for (unsigned i = 1; i < bands; ++i) workers.emplace_back(band, i);
  band(0);
  for (std::thread& t : workers) t.join();
#endif
  for (unsigned i = 0; i < bands; ++i)
    if (!ok[i]) {
      problem = problems[i];
      SDL_FreeSurface(whole);
      return nullptr;
    }
  return whole;
}

SDL_Surface* SvgCache::RasteriseArgb(Art& art, const std::string& name, int w, int h, uint8_t flips,
                                     bool& placeholder) {
  ++rasterisations;
  SDL_Surface* argb = nullptr;
  if (!art.failed) {
    std::string problem;
    argb = RasteriseBands(art.svg, w, h, problem);
    if (!argb) Fail(art, "sprite art unreadable: " + PathOf(name) + ": " + problem + " (drawn as a magenta box)");
  }
  placeholder = argb == nullptr;
  if (placeholder) {
    argb = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!argb) return nullptr;
    SDL_FillRect(argb, nullptr, 0xFFFF00FFu);
  }
  // Flips are baked into their own raster: the software renderer mirrors through a slow
  // rotate-and-copy path on every draw otherwise.
  auto* px = static_cast<uint32_t*>(argb->pixels);
  const int stride = argb->pitch / 4;
  if (flips & 1)
    for (int y = 0; y < h; ++y) std::reverse(px + ptrdiff_t{y} * stride, px + ptrdiff_t{y} * stride + w);
  if (flips & 2)
    for (int y = 0; y < h / 2; ++y)
      std::swap_ranges(px + ptrdiff_t{y} * stride, px + ptrdiff_t{y} * stride + w, px + ptrdiff_t{h - 1 - y} * stride);
  return argb;
}

SpriteTexture SvgCache::Rasterise(Art& art, const std::string& name, int w, int h, uint8_t flips) {
  bool placeholder = false;
  SDL_Surface* argb = RasteriseArgb(art, name, w, h, flips, placeholder);
  if (!argb) return {};
  const auto* px = static_cast<const uint32_t*>(argb->pixels);
  const int stride = argb->pitch / 4;
  bool opaque = true;
  for (int y = 0; y < h && opaque; ++y)
    for (int x = 0; x < w; ++x)
      if ((px[y * stride + x] >> 24) != 0xFF) {
        opaque = false;
        break;
      }
  SpriteTexture t = Upload(argb, opaque);
  SDL_FreeSurface(argb);
  t.placeholder = placeholder;
  return t;
}

namespace {
enum class RowKind : uint8_t { Empty, Opaque, Mixed };
// Bands of opaque rows thinner than this go with their blended neighbours: a piece per few
// rows would cost more in bookkeeping than blending them does.
constexpr int MIN_OPAQUE_BAND = 8;
// Blended pieces are cut into bands no taller than this: SDL's run-length encoder first asks for
// room for the worst case, several times the piece's own pixels, so one screen-sized piece made
// the game's peak memory jump by ~18 MB for an instant. Bands draw the same pixels.
constexpr int MAX_BLENDED_BAND = 64;
}  // namespace

SpriteSurface SvgCache::Cut(SDL_Surface* argb) {
  SpriteSurface out;
  out.w = argb->w;
  out.h = argb->h;
  out.opaque = true;
  const auto* px = static_cast<const uint32_t*>(argb->pixels);
  const int stride = argb->pitch / 4;
  const int columns = (argb->w + MAX_TEXTURE_SIZE - 1) / MAX_TEXTURE_SIZE;
  std::vector<RowKind> kind(static_cast<size_t>(argb->h));
  std::vector<int> opaqueColumns(static_cast<size_t>(argb->h), 0);
  for (int c = 0; c < columns; ++c) {
    const int x0 = argb->w * c / columns, x1 = argb->w * (c + 1) / columns;
    for (int y = 0; y < argb->h; ++y) {
      bool any = false, all = true;
      for (int x = x0; x < x1; ++x) {
        const uint32_t a = px[y * stride + x] >> 24;
        any = any || a != 0;
        all = all && a == 0xFF;
      }
      kind[static_cast<size_t>(y)] = all ? RowKind::Opaque : any ? RowKind::Mixed : RowKind::Empty;
      out.opaque = out.opaque && all;
    }
    // Thin opaque bands become blended ones.
    for (int y = 0; y < argb->h;) {
      int e = y;
      while (e < argb->h && kind[static_cast<size_t>(e)] == kind[static_cast<size_t>(y)]) ++e;
      if (kind[static_cast<size_t>(y)] == RowKind::Opaque && e - y < MIN_OPAQUE_BAND && !out.opaque)
        for (int k = y; k < e; ++k) kind[static_cast<size_t>(k)] = RowKind::Mixed;
      y = e;
    }
    for (int y = 0; y < argb->h;) {
      const RowKind k = kind[static_cast<size_t>(y)];
      int e = y;
      while (e < argb->h && kind[static_cast<size_t>(e)] == k && (k != RowKind::Mixed || e - y < MAX_BLENDED_BAND)) ++e;
      if (k != RowKind::Empty) {
        SDL_Rect src{x0, y, x1 - x0, e - y};
        // Opaque rows go straight into the target's own format (copied, not blended, later):
        // one copy of a screen-sized sky at a time, not two.
        const Uint32 format = k == RowKind::Opaque && opaqueFormat_ != SDL_PIXELFORMAT_UNKNOWN
                                  ? opaqueFormat_
                                  : static_cast<Uint32>(SDL_PIXELFORMAT_ARGB8888);
        SDL_Surface* piece = SDL_CreateRGBSurfaceWithFormat(0, src.w, src.h, 32, format);
        if (!piece && format != SDL_PIXELFORMAT_ARGB8888)
          piece = SDL_CreateRGBSurfaceWithFormat(0, src.w, src.h, 32, SDL_PIXELFORMAT_ARGB8888);
        if (piece) {
          SDL_SetSurfaceBlendMode(argb, SDL_BLENDMODE_NONE);
          SDL_BlitSurface(argb, &src, piece, nullptr);
          if (k == RowKind::Opaque) {
            SDL_SetSurfaceBlendMode(piece, SDL_BLENDMODE_NONE);
          } else {
            SDL_SetSurfaceBlendMode(piece, SDL_BLENDMODE_BLEND);
            SDL_SetSurfaceRLE(piece, 1);
          }
          out.pieces.push_back({piece, x0, y, k == RowKind::Opaque});
          if (k == RowKind::Opaque)
            for (int r = y; r < e; ++r) ++opaqueColumns[static_cast<size_t>(r)];
        }
      }
      y = e;
    }
  }
  for (int y = 0; y < argb->h;) {
    if (opaqueColumns[static_cast<size_t>(y)] != columns) {
      ++y;
      continue;
    }
    int e = y;
    while (e < argb->h && opaqueColumns[static_cast<size_t>(e)] == columns) ++e;
    out.opaqueRows.emplace_back(y, e);
    y = e;
  }
  return out;
}

namespace {
constexpr size_t MAX_TURNED_PER_ART = 320;  // sizes times turns of a particle's art, with room
// A burst's sizes times its turns must fit, or every frame turns rasters again: about 1.3 MB per
// particle art at 1440p and 5 MB at 4K.
constexpr size_t MAX_TURNED_BYTES_PER_ART = 6 << 20;
// Opaque runs shorter than this are blended with their neighbours: a span per pixel or two costs
// more than blending them does.
constexpr int MIN_OPAQUE_SPAN = 8;
}  // namespace

void PixelRuns::Build(const SDL_Surface* argb) {
  spans.clear();
  rowStart.assign(static_cast<size_t>(argb ? argb->h : 0) + 1, 0);
  if (!argb) return;
  const int w = std::min(argb->w, 0xFFFF);
  for (int y = 0; y < argb->h; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(argb->pixels) +
                                                        static_cast<size_t>(y) * argb->pitch);
    for (int x = 0; x < w;) {
      if ((row[x] >> 24) == 0) {
        ++x;
        continue;
      }
      int e = x;
      while (e < w && (row[e] >> 24) != 0) ++e;
      // [x, e) shows: opaque stretches long enough to copy stand apart from the blended rest.
      int from = x;
      for (int k = x; k < e;) {
        if ((row[k] >> 24) != 0xFF) {
          ++k;
          continue;
        }
        int o = k;
        while (o < e && (row[o] >> 24) == 0xFF) ++o;
        if (o - k >= MIN_OPAQUE_SPAN) {
          if (k > from) spans.push_back({static_cast<uint16_t>(from), static_cast<uint16_t>(k - from), false});
          spans.push_back({static_cast<uint16_t>(k), static_cast<uint16_t>(o - k), true});
          from = o;
        }
        k = o;
      }
      if (e > from) spans.push_back({static_cast<uint16_t>(from), static_cast<uint16_t>(e - from), false});
      x = e;
    }
    rowStart[static_cast<size_t>(y) + 1] = static_cast<uint32_t>(spans.size());
  }
}

// `src` (ARGB8888) turned by `degrees` clockwise about its centre onto a canvas of the turned
// box's size, sampled bilinearly with premultiplied alpha.
SDL_Surface* SvgCache::Turn(const SDL_Surface* src, int degrees) {
  const double r = degrees * 3.14159265358979323846 / 180, c = std::cos(r), s = std::sin(r);
  const int w = src->w, h = src->h;
  const int ow = std::max(1, static_cast<int>(std::ceil(w * std::fabs(c) + h * std::fabs(s) - 1e-6)));
  const int oh = std::max(1, static_cast<int>(std::ceil(w * std::fabs(s) + h * std::fabs(c) - 1e-6)));
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, ow, oh, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!out) return nullptr;
  const auto* sp = static_cast<const uint32_t*>(src->pixels);
  const int ss = src->pitch / 4;
  auto* op = static_cast<uint32_t*>(out->pixels);
  const int os = out->pitch / 4;
  const double scx = w * 0.5, scy = h * 0.5, ocx = ow * 0.5, ocy = oh * 0.5;
  auto at = [&](int x, int y, double* px) {  // premultiplied, transparent outside
    if (x < 0 || y < 0 || x >= w || y >= h) {
      px[0] = px[1] = px[2] = px[3] = 0;
      return;
    }
    const uint32_t p = sp[y * ss + x];
    const double a = (p >> 24) / 255.0;
    px[0] = a, px[1] = ((p >> 16) & 255) * a, px[2] = ((p >> 8) & 255) * a, px[3] = (p & 255) * a;
  };
  for (int y = 0; y < oh; ++y)
    for (int x = 0; x < ow; ++x) {
      // Back from the turned picture (clockwise on screen, y down) to the upright one.
      const double dx = x + 0.5 - ocx, dy = y + 0.5 - ocy;
      const double fx = dx * c + dy * s + scx - 0.5, fy = -dx * s + dy * c + scy - 0.5;
      const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
      const double tx = fx - x0, ty = fy - y0;
      double p00[4], p10[4], p01[4], p11[4], m[4];
      at(x0, y0, p00), at(x0 + 1, y0, p10), at(x0, y0 + 1, p01), at(x0 + 1, y0 + 1, p11);
      for (int k = 0; k < 4; ++k)
        m[k] = (p00[k] * (1 - tx) + p10[k] * tx) * (1 - ty) + (p01[k] * (1 - tx) + p11[k] * tx) * ty;
      if (m[0] <= 1e-6) {
        op[y * os + x] = 0;
        continue;
      }
      auto ch = [&](double v) { return static_cast<uint32_t>(std::clamp(std::lround(v / m[0]), 0L, 255L)); };
      op[y * os + x] =
          (static_cast<uint32_t>(std::lround(m[0] * 255)) << 24) | (ch(m[1]) << 16) | (ch(m[2]) << 8) | ch(m[3]);
    }
  return out;
}

const SDL_Surface* SvgCache::GetTurned(const std::string& name, int w, int h, int degrees, bool flipX, bool flipY,
                                       const PixelRuns** runs) {
  w = std::clamp(w, 1, 1024);
  h = std::clamp(h, 1, 1024);
  degrees = ((degrees % 360) + 360) % 360;
  const uint8_t flips = static_cast<uint8_t>((flipX ? 1 : 0) | (flipY ? 2 : 0));
  Art& art = Load(name);
  for (TurnedVariant& v : art.turned)
    if (v.w == w && v.h == h && v.degrees == degrees && v.flips == flips) {
      v.lastUse = frame_;
      if (runs) *runs = &v.runs;
      return v.surface;
    }
  // A bounded number of turns per art, and of bytes: a big sprite that keeps tilting must not
  // pile up a raster for every degree it has ever shown.
  size_t bytes = 0;
  for (const TurnedVariant& v : art.turned) bytes += static_cast<size_t>(v.surface->pitch) * v.surface->h;
  while (!art.turned.empty() && (art.turned.size() >= MAX_TURNED_PER_ART || bytes > MAX_TURNED_BYTES_PER_ART)) {
    auto oldest =
        std::min_element(art.turned.begin(), art.turned.end(), [](const TurnedVariant& a, const TurnedVariant& b) {
          return (a.degrees == 0) != (b.degrees == 0) ? b.degrees == 0 : a.lastUse < b.lastUse;  // uprights last
        });
    bytes -= static_cast<size_t>(oldest->surface->pitch) * oldest->surface->h;
    SDL_FreeSurface(oldest->surface);
    art.turned.erase(oldest);
  }
  SDL_Surface* argb = nullptr;
  if (degrees == 0) {
    bool placeholder = false;
    argb = RasteriseArgb(art, name, w, h, flips, placeholder);
  } else if (const SDL_Surface* upright = GetTurned(name, w, h, 0, flipX, flipY)) {
    // Turned from the upright raster, not rastered again: a burst's first frame meets dozens of
    // new sizes and turns at once, and rastering each would be a hitch.
    argb = Turn(upright, degrees);
  }
  art.turned.push_back({argb, {}, w, h, degrees, flips, frame_});
  art.turned.back().runs.Build(argb);
  if (runs) *runs = &art.turned.back().runs;
  return argb;
}

const SpriteSurface& SvgCache::GetSurface(const std::string& name, int w, int h, bool flipX, bool flipY) {
  w = std::clamp(w, 1, MAX_SURFACE_SIZE);
  h = std::clamp(h, 1, MAX_SURFACE_SIZE);
  const uint8_t flips = static_cast<uint8_t>((flipX ? 1 : 0) | (flipY ? 2 : 0));
  Art& art = Load(name);
  for (SurfaceVariant& v : art.surfaces)
    if (v.w == w && v.h == h && v.flips == flips) {
      v.lastUse = frame_;
      return v.surf;
    }
  if (art.surfaces.size() >= MAX_VARIANTS_PER_ART) {
    auto oldest =
        std::min_element(art.surfaces.begin(), art.surfaces.end(),
                         [](const SurfaceVariant& a, const SurfaceVariant& b) { return a.lastUse < b.lastUse; });
    Free(oldest->surf);
    art.surfaces.erase(oldest);
  }
  bool placeholder = false;
  SpriteSurface surf;
  if (SDL_Surface* argb = RasteriseArgb(art, name, w, h, flips, placeholder)) {
    surf = Cut(argb);
    SDL_FreeSurface(argb);
  }
  surf.placeholder = placeholder;
  art.surfaces.push_back({std::move(surf), w, h, flips, frame_});
  return art.surfaces.back().surf;
}

const SpriteTexture& SvgCache::Get(const std::string& name, int w, int h, bool flipX, bool flipY) {
  w = std::clamp(w, 1, MAX_TEXTURE_SIZE);
  h = std::clamp(h, 1, MAX_TEXTURE_SIZE);
  const uint8_t flips = static_cast<uint8_t>((flipX ? 1 : 0) | (flipY ? 2 : 0));
  Art& art = Load(name);
  for (Variant& v : art.variants)
    if (v.w == w && v.h == h && v.flips == flips) {
      v.lastUse = frame_;
      return v.tex;
    }
  if (art.variants.size() >= MAX_VARIANTS_PER_ART) {
    auto oldest = std::min_element(art.variants.begin(), art.variants.end(),
                                   [](const Variant& a, const Variant& b) { return a.lastUse < b.lastUse; });
    if (oldest->tex.texture) SDL_DestroyTexture(oldest->tex.texture);
    art.variants.erase(oldest);
  }
  art.variants.push_back({Rasterise(art, name, w, h, flips), w, h, flips, frame_});
  return art.variants.back().tex;
}

void SvgCache::EndFrame() {
  ++frame_;
  if (frame_ % 60 != 0) return;
  for (auto& [name, art] : arts_) {
    auto& v = art.variants;
    for (size_t i = v.size(); i-- > 0;) {
      const bool big = static_cast<size_t>(v[i].w) * static_cast<size_t>(v[i].h) * 4 >= BIG_RASTER_BYTES;
      if (frame_ - v[i].lastUse > (big ? FORGET_BIG_AFTER_FRAMES : FORGET_AFTER_FRAMES)) {
        if (v[i].tex.texture) SDL_DestroyTexture(v[i].tex.texture);
        v.erase(v.begin() + static_cast<long>(i));
      }
    }
    auto& sv = art.surfaces;
    for (size_t i = sv.size(); i-- > 0;) {
      const bool big = static_cast<size_t>(sv[i].w) * static_cast<size_t>(sv[i].h) * 4 >= BIG_RASTER_BYTES;
      if (frame_ - sv[i].lastUse > (big ? FORGET_BIG_AFTER_FRAMES : FORGET_AFTER_FRAMES)) {
        Free(sv[i].surf);
        sv.erase(sv.begin() + static_cast<long>(i));
      }
    }
    auto& tv = art.turned;
    for (size_t i = tv.size(); i-- > 0;)
      if (frame_ - tv[i].lastUse > FORGET_AFTER_FRAMES) {
        SDL_FreeSurface(tv[i].surface);
        tv.erase(tv.begin() + static_cast<long>(i));
      }
  }
}

}  // namespace eng
