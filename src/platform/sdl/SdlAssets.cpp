#include "platform/sdl/SdlAssets.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#ifndef __EMSCRIPTEN__
#include <condition_variable>
#include <mutex>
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

namespace {
// Rows [from, to) of the prepared picture as an ARGB8888 surface of their own, or null.
SDL_Surface* RasteriseRows(const svg::Raster& raster, int from, int to) {
  SDL_Surface* argb = SDL_CreateRGBSurfaceWithFormat(0, raster.Width(), to - from, 32, SDL_PIXELFORMAT_ARGB8888);
  if (argb) raster.Rows(from, to, static_cast<uint32_t*>(argb->pixels), static_cast<size_t>(argb->pitch));
  return argb;
}

// Rows [from, to) straight into those rows of `whole` (ARGB8888): a band needs no picture of its
// own in between, which would double what a backdrop holds while it is rastered.
void RasteriseRowsInto(const svg::Raster& raster, int from, int to, SDL_Surface* whole) {
  raster.Rows(from, to,
              reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(whole->pixels) +
                                          static_cast<size_t>(from) * static_cast<size_t>(whole->pitch)),
              static_cast<size_t>(whole->pitch));
}

// Big pictures (a screen's backdrop) in bands of rows, done on as many cores as there are (a
// full-screen backdrop takes a good part of the wait for the first frame otherwise) or, ahead of
// need, a few bands between two frames. The picture is read once and prepared once for its size;
// a band then costs what its rows hold, and the bands join into exactly the whole picture.
// On the desktop a band is a share of a picture made on several cores, or on the worker beside
// the main thread; in the browser it is what one frame can spare for art wanted soon.
#ifndef __EMSCRIPTEN__
constexpr int BAND_PIXELS = 32 * 1024;
#else
// A band is the one piece of ahead work a frame cannot split, and since it costs only what its
// rows hold, smaller bands cost nothing more in all: 8k pixels (9 rows of a phone's 944) fit the
// least slice a frame gives ahead work (3 ms) on a slow phone even for the busiest backdrop.
constexpr int BAND_PIXELS = 8 * 1024;
#endif
// Rows of a band of a picture w wide: about BAND_PIXELS each.
int BandRows(int w) {
  return std::max(8, (BAND_PIXELS + w - 1) / std::max(w, 1));
}
int BandCount(int w, int h) {
  const int rows = BandRows(w);
  return (h + rows - 1) / rows;
}
#ifndef __EMSCRIPTEN__
constexpr unsigned MAX_THREADS = 8;
#endif
// Threads to raster `bands` bands on: one a core, no more than there are bands, nor than
// MAX_THREADS, nor than `most` (0: no limit of the caller's); one where there are no threads.
unsigned BandThreads(unsigned bands, unsigned most) {
#ifndef __EMSCRIPTEN__
  unsigned threads = std::clamp(std::min(std::thread::hardware_concurrency(), bands), 1u, MAX_THREADS);
  return most > 0 ? std::min(threads, most) : threads;
#else
  (void)bands, (void)most;
  return 1;
#endif
}

bool InBands(int w, int h) {
  return h > BandRows(w) * 3 / 2;
}

constexpr const char* NO_MEMORY = "out of memory";
}  // namespace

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

// Rows are sorted as they come, column by column: empty ones are skipped, blended ones gathered
// into pieces of at most MAX_BLENDED_BAND rows, opaque ones converted to the target's format and
// added to their piece's runs as they come. Opaque rows too few to stand apart are kept aside
// until the rows after them tell which they are. What is held meanwhile is a blended piece and a
// few rows per column, never the picture.
struct SvgCache::Cutter {
  Cutter(int width, int height, Uint32 opaqueFormat) : w(width), h(height) {
    // By its bytes: a window's RGB888 has 24 bits per pixel in 4 bytes, and opaque rows kept in
    // ARGB8888 for it were masked pixel by pixel onto it on every frame instead of copied.
    solidFormat = opaqueFormat != SDL_PIXELFORMAT_UNKNOWN && SDL_BYTESPERPIXEL(opaqueFormat) == 4
                      ? opaqueFormat
                      : static_cast<Uint32>(SDL_PIXELFORMAT_ARGB8888);
    const int n = (w + MAX_TEXTURE_SIZE - 1) / MAX_TEXTURE_SIZE;
    columns.resize(static_cast<size_t>(n));
    for (int c = 0; c < n; ++c)
      columns[static_cast<size_t>(c)].x0 = w * c / n, columns[static_cast<size_t>(c)].x1 = w * (c + 1) / n;
    opaqueColumns.assign(static_cast<size_t>(h), 0);
  }
  ~Cutter() {
    for (SpritePiece& p : out.pieces) FreePiece(p);
  }
  Cutter(const Cutter&) = delete;
  Cutter& operator=(const Cutter&) = delete;

  // The next `n` rows of the picture, ARGB8888, `pitch` bytes apart.
  void Rows(const void* pixels, int pitch, int n) {
    n = std::min(n, h - row);
    for (int r = 0; r < n && (fromLeft > 0 || fromRight > 0); ++r) {
      const auto* line =
          reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(pixels) + static_cast<ptrdiff_t>(r) * pitch);
      int left = 0, right = 0;
      while (left < fromLeft && line[left] >> 24 == 0xFF) ++left;
      if (left == w) right = w;  // the whole row is opaque: no need to look from the right
      while (right < fromRight && line[w - 1 - right] >> 24 == 0xFF) ++right;
      fromLeft = left, fromRight = right;
    }
    for (Column& c : columns) {
      const int cw = c.x1 - c.x0;
      auto at = [&](int r) {
        return reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(pixels) +
                                                 static_cast<ptrdiff_t>(r) * pitch) +
               c.x0;
      };
      for (int r = 0; r < n;) {
        const RowKind k = KindOf(at(r), cw);
        int e = r + 1;
        while (e < n && KindOf(at(e), cw) == k) ++e;
        if (k != RowKind::Opaque) c.allOpaque = false;
        Take(c, k, row + r, e - r, at(r), pitch / 4);
        r = e;
      }
    }
    row += n;
  }

  SpriteSurface Finish() {
    bool before = true;  // every column so far wholly opaque
    for (Column& c : columns) {
      if (c.thinRows > 0) {
        // The last opaque rows of a column stand apart only when they are the whole picture.
        const bool whole = before && c.thinFrom == 0 && c.thinRows == h;
        Put(c, whole ? RowKind::Opaque : RowKind::Mixed, c.thinFrom, c.thinRows, c.thin.data(), c.x1 - c.x0);
        c.thinRows = 0;
      }
      Close(c);
      before = before && c.allOpaque;
    }
    out.w = w, out.h = h;
    out.opaque = before && !columns.empty();
    out.opaqueColumns =
        fromLeft >= fromRight ? std::pair<int, int>{0, fromLeft} : std::pair<int, int>{w - fromRight, w};
    std::sort(out.pieces.begin(), out.pieces.end(),
              [](const SpritePiece& a, const SpritePiece& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
    const int n = static_cast<int>(columns.size());
    for (int y = 0; y < h;) {
      if (opaqueColumns[static_cast<size_t>(y)] != n) {
        ++y;
        continue;
      }
      int e = y;
      while (e < h && opaqueColumns[static_cast<size_t>(e)] == n) ++e;
      out.opaqueRows.emplace_back(y, e);
      y = e;
    }
    SpriteSurface done = std::move(out);
    out = {};
    return done;
  }

  static void FreePiece(SpritePiece& p) {
    SDL_FreeSurface(p.surface);
    delete p.rows;
    p.surface = nullptr, p.rows = nullptr;
  }

  const int w, h;
  int row = 0;  // rows taken so far
  // From each side, the columns before the first pixel that is not opaque in any row so far.
  int fromLeft = w, fromRight = w;

 private:
  struct Column {
    int x0 = 0, x1 = 0;
    bool allOpaque = true;
    // Opaque rows not yet known to be enough to stand apart, and their pixels.
    int thinFrom = 0, thinRows = 0;
    std::vector<uint32_t> thin;
    // The piece under way.
    RowKind kind = RowKind::Empty;
    int from = 0, rows = 0;
    std::vector<uint32_t> mixed;     // a blended piece's rows
    std::unique_ptr<RunRows> solid;  // an opaque piece's rows, in the target's format
    std::vector<uint32_t> row;       // one of them, converted
  };

  static RowKind KindOf(const uint32_t* px, int n) {
    bool any = false, all = true;
    for (int x = 0; x < n; ++x) {
      const uint32_t a = px[x] >> 24;
      any = any || a != 0;
      all = all && a == 0xFF;
    }
    return all ? RowKind::Opaque : any ? RowKind::Mixed : RowKind::Empty;
  }

  // Rows of one kind in a column: opaque ones wait until there are enough of them.
  void Take(Column& c, RowKind k, int y, int n, const uint32_t* src, int stride) {
    const int cw = c.x1 - c.x0;
    if (k == RowKind::Opaque && c.kind != RowKind::Opaque) {
      if (c.thinRows == 0) c.thinFrom = y;
      if (c.thinRows + n < MIN_OPAQUE_BAND) {
        c.thin.resize(static_cast<size_t>(MIN_OPAQUE_BAND) * static_cast<size_t>(cw));
        for (int r = 0; r < n; ++r)
          std::memcpy(&c.thin[static_cast<size_t>(c.thinRows + r) * static_cast<size_t>(cw)],
                      src + static_cast<ptrdiff_t>(r) * stride, static_cast<size_t>(cw) * 4);
        c.thinRows += n;
        return;
      }
      Put(c, RowKind::Opaque, c.thinFrom, c.thinRows, c.thin.data(), cw);
      c.thinRows = 0;
    } else if (k != RowKind::Opaque && c.thinRows > 0) {
      Put(c, RowKind::Mixed, c.thinFrom, c.thinRows, c.thin.data(), cw);  // too few: blended
      c.thinRows = 0;
    }
    Put(c, k, y, n, src, stride);
  }

  void Put(Column& c, RowKind k, int y, int n, const uint32_t* src, int stride) {
    const int cw = c.x1 - c.x0;
    while (n > 0) {
      if (k != c.kind || (k == RowKind::Mixed && c.rows == MAX_BLENDED_BAND)) {
        Close(c);
        c.kind = k, c.from = y, c.rows = 0;
        if (k == RowKind::Opaque) {
          c.solid = std::make_unique<RunRows>(cw, h - y, solidFormat);
          if (!c.solid->ok()) c.solid.reset();
          c.row.resize(static_cast<size_t>(cw));
        } else if (k == RowKind::Mixed) {
          c.mixed.resize(static_cast<size_t>(MAX_BLENDED_BAND) * static_cast<size_t>(cw));
        }
      }
      const int m = k == RowKind::Mixed ? std::min(n, MAX_BLENDED_BAND - c.rows) : n;
      if (k == RowKind::Mixed) {
        for (int r = 0; r < m; ++r)
          std::memcpy(&c.mixed[static_cast<size_t>(c.rows + r) * static_cast<size_t>(cw)],
                      src + static_cast<ptrdiff_t>(r) * stride, static_cast<size_t>(cw) * 4);
      } else if (k == RowKind::Opaque && c.solid) {
        for (int r = 0; r < m; ++r) {
          SDL_ConvertPixels(cw, 1, SDL_PIXELFORMAT_ARGB8888, src + static_cast<ptrdiff_t>(r) * stride, stride * 4,
                            solidFormat, c.row.data(), cw * 4);
          c.solid->Add(c.row.data());
        }
      }
      c.rows += m, y += m, n -= m;
      src += static_cast<ptrdiff_t>(m) * stride;
    }
  }

  void Close(Column& c) {
    const int cw = c.x1 - c.x0;
    if (c.kind == RowKind::Mixed && c.rows > 0) {
      if (SDL_Surface* p = SDL_CreateRGBSurfaceWithFormat(0, cw, c.rows, 32, SDL_PIXELFORMAT_ARGB8888)) {
        for (int r = 0; r < c.rows; ++r)
          std::memcpy(static_cast<uint8_t*>(p->pixels) + static_cast<ptrdiff_t>(r) * p->pitch,
                      &c.mixed[static_cast<size_t>(r) * static_cast<size_t>(cw)], static_cast<size_t>(cw) * 4);
        SDL_SetSurfaceBlendMode(p, SDL_BLENDMODE_BLEND);
        SDL_SetSurfaceRLE(p, 1);
        out.pieces.push_back({p, nullptr, c.x0, c.from, cw, c.rows, false});
      }
    } else if (c.kind == RowKind::Opaque && c.solid) {
      c.solid->Finish();
      out.pieces.push_back({nullptr, c.solid.release(), c.x0, c.from, cw, c.rows, true});
      for (int r = c.from; r < c.from + c.rows; ++r) ++opaqueColumns[static_cast<size_t>(r)];
      std::vector<uint32_t>().swap(c.row);
    }
    c.kind = RowKind::Empty;
    c.rows = 0;
  }

  Uint32 solidFormat;
  std::vector<Column> columns;
  std::vector<int> opaqueColumns;  // per row, the columns whose piece there is opaque
  SpriteSurface out;
};

SvgCache::SvgCache(SDL_Renderer* renderer, std::string assetsDir, Uint32 opaqueFormat, bool nearestScaling)
    : renderer_(renderer), assetsDir_(std::move(assetsDir)), opaqueFormat_(opaqueFormat), nearest_(nearestScaling) {}

#ifndef __EMSCRIPTEN__
struct SvgCache::Worker {
  std::mutex m;
  std::condition_variable cv;
  bool stop = false, asked = false, done = false;
  const svg::Picture* picture = nullptr;  // an Art's, which never changes once read
  int w = 0, h = 0;
  uint8_t flips = 0;
  Cutter* cut = nullptr;  // a surface's pieces are cut as its bands come; else the whole picture
  SDL_Surface* out = nullptr;
  bool ok = false;
  std::string problem;
  std::thread thread;  // last: started once the rest is in place
  void Run() {
    std::unique_lock<std::mutex> lock(m);
    for (;;) {
      cv.wait(lock, [&] { return stop || (asked && !done); });
      if (stop) return;
      const svg::Picture* s = picture;
      const int ww = w, hh = h;
      const uint8_t ff = flips;
      Cutter* into = cut;
      lock.unlock();
      std::string why;
      // Two cores: the main thread keeps drawing on the others.
      SDL_Surface* made = nullptr;
      bool fine = false;
      {
        const svg::Raster raster(*s, ww, hh);
        if (into)
          fine = CutBands(raster, ff, *into, 0, -1, why, 2);
        else
          fine = (made = RasteriseBands(raster, why, 2)) != nullptr;
      }
      lock.lock();
      out = made;
      ok = fine;
      problem = std::move(why);
      done = true;
      cv.notify_all();
    }
  }
};
#else
struct SvgCache::Worker {};
#endif

bool SvgCache::ToWorker(Art& art, int w, int h, bool surface, uint8_t flips) {
#ifndef __EMSCRIPTEN__
  if (!aheadOnWorker) return false;
  if (!worker_) {
    auto worker = std::make_unique<Worker>();
    try {
      worker->thread = std::thread([p = worker.get()] { p->Run(); });
    } catch (const std::exception&) {
      return false;  // no thread: slices on the main thread do it
    }
    worker_ = std::move(worker);
  }
  {
    std::lock_guard<std::mutex> lock(worker_->m);
    worker_->picture = &art.picture;
    worker_->w = w, worker_->h = h;
    worker_->flips = flips;
    if (surface) band_.cut = std::make_unique<Cutter>(w, h, opaqueFormat_);
    worker_->cut = band_.cut.get();
    worker_->asked = true, worker_->done = false;
    worker_->out = nullptr;
  }
  worker_->cv.notify_all();
  band_.art = &art;
  band_.w = w, band_.h = h, band_.row = 0;
  band_.flips = flips;
  band_.failed = false;
  band_.problem.clear();
  band_.onWorker = true;
  return true;
#else
  (void)art, (void)w, (void)h, (void)surface, (void)flips;
  return false;
#endif
}

bool SvgCache::FromWorker(bool wait) {
#ifndef __EMSCRIPTEN__
  if (!band_.onWorker || !worker_) return true;
  std::unique_lock<std::mutex> lock(worker_->m);
  if (!worker_->done) {
    if (!wait) return false;
    worker_->cv.wait(lock, [&] { return worker_->done; });
  }
  worker_->asked = false;
  worker_->cut = nullptr;
  band_.onWorker = false;
  if (band_.cut) {
    if (worker_->ok) {
      band_.row = BandCount(band_.w, band_.h);
    } else {
      band_.failed = true;
      band_.problem = worker_->problem;
    }
    return true;
  }
  band_.whole = worker_->out;
  worker_->out = nullptr;
  if (band_.whole) {
    band_.row = band_.h;
  } else {
    band_.failed = true;
    band_.problem = worker_->problem;
    // A surface to stand for it, so that the picture under way is still known as this one.
    band_.whole = SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, SDL_PIXELFORMAT_ARGB8888);
  }
  return true;
#else
  (void)wait;
  return true;
#endif
}

SvgCache::~SvgCache() {
  Clear();
  DropBanded();
#ifndef __EMSCRIPTEN__
  if (worker_) {
    {
      std::lock_guard<std::mutex> lock(worker_->m);
      worker_->stop = true;
    }
    worker_->cv.notify_all();
    worker_->thread.join();
  }
#endif
}

void SvgCache::Free(SpriteSurface& s) {
  for (SpritePiece& p : s.pieces) Cutter::FreePiece(p);
  s.pieces.clear();
}

void SvgCache::Clear() {
  for (auto& [name, art] : arts_) {
    for (Variant& v : art.variants)
      if (v.tex.texture) SDL_DestroyTexture(v.tex.texture);
    art.variants.clear();
    for (SurfaceVariant& v : art.surfaces) Free(v.surf);
    art.surfaces.clear();
    for (UprightVariant& v : art.uprights) SDL_FreeSurface(v.surface);
    art.uprights.clear();
  }
}

size_t SvgCache::TextureCount() const {
  size_t n = 0;
  for (const auto& [name, art] : arts_) n += art.variants.size() + art.surfaces.size() + art.uprights.size();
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
  // Read once: every size and every band of it is rastered from this.
  std::string problem;
  if (!svg::Parse(text.str(), art.picture, problem))
    Fail(art, "sprite art unreadable: " + path + ": " + problem + " (drawn as a magenta box)");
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

SDL_Surface* SvgCache::RasteriseBands(const svg::Raster& raster, std::string& problem, unsigned most) {
  const int w = raster.Width(), h = raster.Height();
  SDL_Surface* whole = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!whole) {
    problem = NO_MEMORY;
    return nullptr;
  }
  if (!InBands(w, h)) {
    RasteriseRowsInto(raster, 0, h, whole);
    return whole;
  }
  const int rows = BandRows(w);
  const unsigned bands = static_cast<unsigned>((h + rows - 1) / rows);
  const unsigned threads = BandThreads(bands, most);
  auto work = [&](unsigned t) {  // every threads-th band from the t-th
    for (unsigned i = t; i < bands; i += threads) {
      const int from = static_cast<int>(i) * rows;
      RasteriseRowsInto(raster, from, std::min(h, from + rows), whole);
    }
  };
#ifndef __EMSCRIPTEN__
  std::vector<std::thread> workers;
  for (unsigned t = 1; t < threads; ++t) workers.emplace_back(work, t);
  work(0);
  for (std::thread& t : workers) t.join();
#else
  work(0);
#endif
  return whole;
}

void SvgCache::CountRaster(const std::string& name, int w, int h) {
  ++rasterisations;
  if (doingAhead_)
    ++aheadRasterisations;
  else
    lastNeeded = name, lastNeededW = w, lastNeededH = h;
}

SDL_Surface* SvgCache::RasteriseArgb(Art& art, const std::string& name, int w, int h, uint8_t flips,
                                     bool& placeholder) {
  CountRaster(name, w, h);
  SDL_Surface* argb = nullptr;
  if (!art.failed) {
    std::string problem;
    argb = TakeBanded(art, w, h, problem);
    if (!argb && problem.empty()) argb = RasteriseBands(svg::Raster(art.picture, w, h), problem);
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
  if (!doingAhead_ && static_cast<size_t>(w) * static_cast<size_t>(h) * 4 >= BIG_RASTER_BYTES) madeBig_ = true;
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

SvgCache::Banded::Banded() = default;
SvgCache::Banded::~Banded() = default;

SpriteSurface SvgCache::Cut(SDL_Surface* argb) {
  Cutter cut(argb->w, argb->h, opaqueFormat_);
  cut.Rows(argb->pixels, argb->pitch, argb->h);
  return cut.Finish();
}

namespace {
// Band k of a picture in the order it is cut: top to bottom, or bottom up when it is flipped
// upside down. Either way the same bands as a picture made whole.
void BandOf(int k, int bands, int rows, int h, uint8_t flips, int& from, int& to) {
  const int i = (flips & 2) ? bands - 1 - k : k;
  from = i * rows;
  to = std::min(h, from + rows);
}

void Flip(SDL_Surface* argb, uint8_t flips) {
  auto* px = static_cast<uint32_t*>(argb->pixels);
  const int stride = argb->pitch / 4, w = argb->w, h = argb->h;
  if (flips & 1)
    for (int y = 0; y < h; ++y) std::reverse(px + ptrdiff_t{y} * stride, px + ptrdiff_t{y} * stride + w);
  if (flips & 2)
    for (int y = 0; y < h / 2; ++y)
      std::swap_ranges(px + ptrdiff_t{y} * stride, px + ptrdiff_t{y} * stride + w, px + ptrdiff_t{h - 1 - y} * stride);
}
}  // namespace

bool SvgCache::CutBands(const svg::Raster& raster, uint8_t flips, Cutter& cut, int first, int last,
                        std::string& problem, unsigned most) {
  const int w = raster.Width(), h = raster.Height();
  const int rows = BandRows(w);
  const int all = BandCount(w, h);
  const int bands = last < 0 ? all : std::min(last, all);
  auto make = [&](int k, std::string& why) {
    int from = 0, to = 0;
    BandOf(k, all, rows, h, flips, from, to);
    SDL_Surface* band = RasteriseRows(raster, from, to);
    if (band)
      Flip(band, flips);
    else
      why = NO_MEMORY;
    return band;
  };
  const unsigned threads = BandThreads(static_cast<unsigned>(std::max(bands - first, 1)), most);
  if (threads <= 1) {
    for (int k = first; k < bands; ++k) {
      SDL_Surface* band = make(k, problem);
      if (!band) return false;
      cut.Rows(band->pixels, band->pitch, band->h);
      SDL_FreeSurface(band);
    }
    return true;
  }
#ifndef __EMSCRIPTEN__
  // Every thread takes the next band; this one also cuts them in order as they are done. At most
  // a band or two per thread wait to be cut, which bounds what the bands hold.
  std::mutex m;
  std::condition_variable cv;
  std::vector<SDL_Surface*> made(static_cast<size_t>(bands), nullptr);
  int next = first, fed = first;
  bool failed = false;
  const int window = static_cast<int>(threads) * 2;
  auto takeOne = [&](std::unique_lock<std::mutex>& lock) {
    if (failed || next >= bands || next >= fed + window) return false;
    const int k = next++;
    lock.unlock();
    std::string why;
    SDL_Surface* band = make(k, why);
    lock.lock();
    if (band) {
      made[static_cast<size_t>(k)] = band;
    } else if (!failed) {
      failed = true;
      problem = why;
    }
    cv.notify_all();
    return true;
  };
  auto work = [&] {
    std::unique_lock<std::mutex> lock(m);
    while (!failed && next < bands)
      if (!takeOne(lock)) cv.wait(lock);
  };
  std::vector<std::thread> workers;
  for (unsigned t = 1; t < threads; ++t) workers.emplace_back(work);
  {
    std::unique_lock<std::mutex> lock(m);
    while (!failed && fed < bands) {
      if (SDL_Surface* band = made[static_cast<size_t>(fed)]) {
        made[static_cast<size_t>(fed)] = nullptr;
        lock.unlock();
        cut.Rows(band->pixels, band->pitch, band->h);
        SDL_FreeSurface(band);
        lock.lock();
        ++fed;
        cv.notify_all();
      } else if (!takeOne(lock)) {
        cv.wait(lock);
      }
    }
  }
  cv.notify_all();
  for (std::thread& t : workers) t.join();
  for (SDL_Surface* band : made)
    if (band) SDL_FreeSurface(band);
  return !failed;
#else
  return false;
#endif
}

SpriteSurface SvgCache::RasteriseSurface(Art& art, const std::string& name, int w, int h, uint8_t flips) {
  if (!doingAhead_ && static_cast<size_t>(w) * static_cast<size_t>(h) * 4 >= BIG_RASTER_BYTES) madeBig_ = true;
  SpriteSurface surf;
  if (art.failed || !InBands(w, h)) {
    bool placeholder = false;
    if (SDL_Surface* argb = RasteriseArgb(art, name, w, h, flips, placeholder)) {
      surf = Cut(argb);
      SDL_FreeSurface(argb);
    }
    surf.placeholder = placeholder;
    return surf;
  }
  CountRaster(name, w, h);
  std::string problem;
  std::unique_ptr<Cutter> cut = TakeCut(art, w, h, flips, problem);
  if (!cut && problem.empty()) {
    cut = std::make_unique<Cutter>(w, h, opaqueFormat_);
    if (!CutBands(svg::Raster(art.picture, w, h), flips, *cut, 0, -1, problem)) cut.reset();
  }
  if (cut) return cut->Finish();
  Fail(art, "sprite art unreadable: " + PathOf(name) + ": " + problem + " (drawn as a magenta box)");
  if (SDL_Surface* argb = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888)) {
    SDL_FillRect(argb, nullptr, 0xFFFF00FFu);
    surf = Cut(argb);
    SDL_FreeSurface(argb);
  }
  surf.placeholder = true;
  return surf;
}

namespace {
// The sizes a burst's particles or a glow go through must fit, or frames raster them again: a
// particle's fifteen or so sizes are well under a megabyte at 4K, but a big glow can be 4 MB alone.
constexpr size_t MAX_UPRIGHT_BYTES_PER_ART = 6 << 20;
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

SDL_Surface* Turnable(const SDL_Surface* argb) {
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, argb->w + 2, argb->h + 2, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!out) return nullptr;
  std::memset(out->pixels, 0, static_cast<size_t>(out->pitch) * static_cast<size_t>(out->h));
  for (int y = 0; y < argb->h; ++y) {
    const auto* s = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(argb->pixels) +
                                                      static_cast<size_t>(y) * static_cast<size_t>(argb->pitch));
    auto* d = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(out->pixels) +
                                          static_cast<size_t>(y + 1) * static_cast<size_t>(out->pitch)) +
              1;
    for (int x = 0; x < argb->w; ++x) {
      const uint32_t p = s[x], a = p >> 24;
      const auto by = [&](int shift) { return ((((p >> shift) & 255) * a + 127) / 255) << shift; };
      d[x] = a == 0 ? 0 : (a << 24) | by(16) | by(8) | by(0);
    }
  }
  return out;
}

float TurnedReach(const SDL_Surface* turnable) {
  const int w = turnable->w - 2, h = turnable->h - 2;
  double farthest = 0;
  for (int y = 0; y < h; ++y) {
    const auto* row =
        reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(turnable->pixels) +
                                          static_cast<size_t>(y + 1) * static_cast<size_t>(turnable->pitch)) +
        1;
    const double dy = std::fabs(y + 0.5 - h * 0.5) + 0.5;
    for (int x = 0; x < w; ++x)
      if (row[x] >> 24) {
        const double dx = std::fabs(x + 0.5 - w * 0.5) + 0.5;
        farthest = std::max(farthest, dx * dx + dy * dy);
      }
  }
  return static_cast<float>(std::sqrt(farthest));
}

SvgCache::UprightVariant* SvgCache::FindUpright(Art& art, int w, int h, uint8_t flips, bool turnable) {
  for (UprightVariant& v : art.uprights)
    if (v.w == w && v.h == h && v.flips == flips && v.turnable == turnable) {
      v.lastUse = frame_;
      return &v;
    }
  return nullptr;
}

const SvgCache::UprightVariant* SvgCache::MakeUpright(const std::string& name, int w, int h, uint8_t flips,
                                                      bool turnable) {
  w = std::clamp(w, 1, 1024);
  h = std::clamp(h, 1, 1024);
  Art& art = Load(name);
  if (UprightVariant* v = FindUpright(art, w, h, flips, turnable)) return v;
  // A bounded number of sizes per art, and of bytes: a glow that keeps swelling must not pile up
  // a raster for every size it has ever shown.
  size_t bytes = static_cast<size_t>(w + 2) * static_cast<size_t>(h + 2) * 4;
  for (const UprightVariant& v : art.uprights) bytes += static_cast<size_t>(v.surface->pitch) * v.surface->h;
  while (!art.uprights.empty() && (art.uprights.size() >= MAX_VARIANTS_PER_ART || bytes > MAX_UPRIGHT_BYTES_PER_ART)) {
    auto oldest =
        std::min_element(art.uprights.begin(), art.uprights.end(),
                         [](const UprightVariant& a, const UprightVariant& b) { return a.lastUse < b.lastUse; });
    bytes -= static_cast<size_t>(oldest->surface->pitch) * oldest->surface->h;
    SDL_FreeSurface(oldest->surface);
    art.uprights.erase(oldest);
  }
  bool placeholder = false;
  SDL_Surface* argb = RasteriseArgb(art, name, w, h, flips, placeholder);
  if (argb && turnable) {
    SDL_Surface* ready = Turnable(argb);
    SDL_FreeSurface(argb);
    argb = ready;
  }
  if (!argb) return nullptr;
  art.uprights.push_back({argb, {}, w, h, flips, turnable, frame_});
  if (!turnable) art.uprights.back().runs.Build(argb);
  if (turnable) art.uprights.back().reach = TurnedReach(argb);
  return &art.uprights.back();
}

const SDL_Surface* SvgCache::GetUpright(const std::string& name, int w, int h, bool flipX, bool flipY,
                                        const PixelRuns** runs) {
  const UprightVariant* v = MakeUpright(name, w, h, static_cast<uint8_t>((flipX ? 1 : 0) | (flipY ? 2 : 0)), false);
  if (v && runs) *runs = &v->runs;
  return v ? v->surface : nullptr;
}

const SDL_Surface* SvgCache::GetTurnable(const std::string& name, int w, int h, bool flipX, bool flipY, float* reach) {
  const UprightVariant* v = MakeUpright(name, w, h, static_cast<uint8_t>((flipX ? 1 : 0) | (flipY ? 2 : 0)), true);
  if (v && reach) *reach = v->reach;
  return v ? v->surface : nullptr;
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
  art.surfaces.push_back({RasteriseSurface(art, name, w, h, flips), w, h, flips, frame_});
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

namespace {
constexpr size_t MAX_AHEAD = 4096;  // asks beyond this wait for the next round
}  // namespace

void SvgCache::Ahead(Kind kind, const std::string& name, int w, int h, bool flipX, bool flipY) {
  const int limit = kind == Kind::Texture ? MAX_TEXTURE_SIZE : kind == Kind::Surface ? MAX_SURFACE_SIZE : 1024;
  w = std::clamp(w, 1, limit);
  h = std::clamp(h, 1, limit);
  auto it = arts_.find(name);
  if (it == arts_.end()) {
    Load(name);
    it = arts_.find(name);
  }
  AheadJob job{&it->second, &it->first, kind, w, h, static_cast<uint8_t>((flipX ? 1 : 0) | (flipY ? 2 : 0))};
  if (job.art->failed || ahead_.size() >= MAX_AHEAD) return;
  // Asked once: a pool of coins, or an animation a tick at a time, asks the same many times over.
  if (asked_.empty()) asked_.assign(MAX_AHEAD * 2, 0);
  const uint64_t key = KeyOf(job);
  size_t slot = key % asked_.size();
  for (; asked_[slot] != 0; slot = (slot + 1) % asked_.size())
    if (asked_[slot] == key) return;
  if (Kept(job)) return;
  asked_[slot] = key;
  ahead_.push_back(job);
}

uint64_t SvgCache::KeyOf(const AheadJob& job) {
  uint64_t h = reinterpret_cast<uintptr_t>(job.art) * 0x9E3779B97F4A7C15ull;
  for (const uint64_t v : {static_cast<uint64_t>(job.kind), static_cast<uint64_t>(job.w), static_cast<uint64_t>(job.h),
                           static_cast<uint64_t>(job.flips)}) {
    h = (h ^ v) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
  }
  return h | 1;  // never 0, which marks a free slot
}

void SvgCache::AskAgain() {
  for (AheadJob& job : ahead_)
    if (static_cast<size_t>(job.w) * static_cast<size_t>(job.h) * 4 >= BIG_RASTER_BYTES) Kept(job);
  if (!Busy()) aheadNext_ = 0, side_ = 0;  // what is kept is passed over at once
}

bool SvgCache::Kept(AheadJob& job) {
  Art& art = *job.art;
  switch (job.kind) {
    case Kind::Texture:
      for (Variant& v : art.variants)
        if (v.w == job.w && v.h == job.h && v.flips == job.flips) return v.lastUse = frame_, true;
      return false;
    case Kind::Surface:
      for (SurfaceVariant& v : art.surfaces)
        if (v.w == job.w && v.h == job.h && v.flips == job.flips) return v.lastUse = frame_, true;
      return false;
    case Kind::Upright:
    case Kind::Turnable:
      return FindUpright(art, job.w, job.h, job.flips, job.kind == Kind::Turnable) != nullptr;
  }
  return false;
}

// What is asked ahead never crowds out what frames draw: an art's rasters are kept up to a
// bound, the least recently drawn going first, and asks fill at most three quarters of it.
bool SvgCache::Crowded(const AheadJob& job) const {
  const Art& art = *job.art;
  if (job.kind == Kind::Texture) return art.variants.size() * 4 >= MAX_VARIANTS_PER_ART * 3;
  if (job.kind == Kind::Surface) return art.surfaces.size() * 4 >= MAX_VARIANTS_PER_ART * 3;
  size_t bytes = static_cast<size_t>(job.w + 2) * static_cast<size_t>(job.h + 2) * 4;
  for (const UprightVariant& v : art.uprights)
    bytes += static_cast<size_t>(v.surface ? v.surface->pitch * v.surface->h : 0);
  return art.uprights.size() * 4 >= MAX_VARIANTS_PER_ART * 3 || bytes * 4 >= MAX_UPRIGHT_BYTES_PER_ART * 3;
}

void SvgCache::Do(const AheadJob& job) {
  doingAhead_ = true;
  const bool fx = job.flips & 1, fy = job.flips & 2;
  if (job.kind == Kind::Texture)
    Get(*job.name, job.w, job.h, fx, fy);
  else if (job.kind == Kind::Surface)
    GetSurface(*job.name, job.w, job.h, fx, fy);
  else if (job.kind == Kind::Upright)
    GetUpright(*job.name, job.w, job.h, fx, fy);
  else
    GetTurnable(*job.name, job.w, job.h, fx, fy);
  doingAhead_ = false;
}

void SvgCache::ForgetAhead() {
  // The picture under way is finished all the same: its rows so far are paid for.
  side_ = 0;
  std::fill(asked_.begin(), asked_.end(), 0);
  if (Busy() && aheadNext_ < ahead_.size()) {
    ahead_[0] = ahead_[aheadNext_];
    ahead_.resize(1);
    if (!asked_.empty()) asked_[KeyOf(ahead_[0]) % asked_.size()] = KeyOf(ahead_[0]);
  } else {
    ahead_.clear();
  }
  aheadNext_ = 0;
}

void SvgCache::DropBanded() {
  FromWorker(true);
  if (band_.whole) SDL_FreeSurface(band_.whole);
  band_.whole = nullptr;
  band_.cut.reset();
  band_.raster.reset();
  band_.art = nullptr;
}

std::unique_ptr<SvgCache::Cutter> SvgCache::TakeCut(Art& art, int w, int h, uint8_t flips, std::string& problem) {
  if (!band_.cut || band_.art != &art || band_.w != w || band_.h != h || band_.flips != flips) return nullptr;
  FromWorker(true);  // what is left of it takes less than all of it
  if (!band_.failed && band_.row < BandCount(w, h) &&
      !CutBands(*band_.raster, flips, *band_.cut, band_.row, -1, band_.problem))
    band_.failed = true;
  std::unique_ptr<Cutter> cut = std::move(band_.cut);
  band_.raster.reset();
  band_.art = nullptr;
  if (!band_.failed) return cut;
  problem = band_.problem.empty() ? std::string("cannot rasterise") : band_.problem;
  return nullptr;
}

SDL_Surface* SvgCache::TakeBanded(Art& art, int w, int h, std::string& problem) {
  if (!Busy() || band_.cut || band_.art != &art || band_.w != w || band_.h != h) return nullptr;
  FromWorker(true);  // what is left of it takes less than all of it
  for (const int rows = BandRows(w); !band_.failed && band_.row < h; band_.row += rows)
    RasteriseRowsInto(*band_.raster, band_.row, std::min(h, band_.row + rows), band_.whole);
  SDL_Surface* whole = band_.whole;
  band_.whole = nullptr;
  band_.raster.reset();
  band_.art = nullptr;
  if (!band_.failed) return whole;
  SDL_FreeSurface(whole);
  problem = band_.problem.empty() ? std::string("cannot rasterise") : band_.problem;
  return nullptr;
}

namespace {
constexpr double MIN_STEP_SECONDS = 0.001;
}

bool SvgCache::WorkAhead(double seconds) {
  const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
  const Uint64 start = SDL_GetPerformanceCounter();
  const auto left = [&] { return seconds - static_cast<double>(SDL_GetPerformanceCounter() - start) / freq; };
  // A step (a band, a small picture, the finish of a big one) cannot be cut short, and the next
  // one mostly costs what the last real one did: once this slice has done one, another that
  // would not fit waits for a slice of its own, so a slice overruns by one step at most.
  Uint64 stepStart = start;
  bool stepped = false;
  for (bool first = true; first || left() > 0; first = false) {  // a step at least, however short the slice
    const Uint64 now = SDL_GetPerformanceCounter();
    const double took = static_cast<double>(now - stepStart) / freq;
    if (took > MIN_STEP_SECONDS) lastStepSeconds_ = took, stepped = true;  // not a skip of something made
    if (stepped && lastStepSeconds_ > left()) return true;
    stepStart = now;
    if (band_.onWorker && !FromWorker(false)) {
      // Meanwhile the small asks after it.
      side_ = std::max(side_, aheadNext_ + 1);
      while (side_ < ahead_.size() && left() > 0) {
        AheadJob& job = ahead_[side_++];
        if (!job.art->failed && !Kept(job) && !Crowded(job) &&
            (job.kind == Kind::Upright || job.kind == Kind::Turnable || !InBands(job.w, job.h)))
          Do(job);
      }
      if (side_ >= ahead_.size()) break;
      continue;
    }
    if (Busy() && aheadNext_ < ahead_.size()) {
      if (band_.cut) {
        if (band_.row < BandCount(band_.w, band_.h) && !band_.failed) {
          if (CutBands(*band_.raster, band_.flips, *band_.cut, band_.row, band_.row + 1, band_.problem, 1))
            ++band_.row;
          else
            band_.failed = true;
          continue;
        }
      } else if (band_.row < band_.h && !band_.failed) {
        const int rows = std::min(BandRows(band_.w), band_.h - band_.row);  // the very bands RasteriseBands does
        RasteriseRowsInto(*band_.raster, band_.row, band_.row + rows, band_.whole);
        band_.row += rows;
        continue;
      }
      Do(ahead_[aheadNext_++]);  // takes the finished picture (or says why there is none)
      DropBanded();              // (nothing left unless the ask changed its mind)
      continue;
    }
    if (Busy()) DropBanded();  // no longer asked for
    if (aheadNext_ >= ahead_.size()) {
      ahead_.clear();
      aheadNext_ = 0;
#ifdef __GLIBC__
      // What was asked is made: the rasterisers' many small blocks of scratch, freed on this
      // thread and the band threads, go back to the system (glibc keeps them otherwise). Only
      // after art made ahead: a frame that made art of its own (a picture growing frame by
      // frame) trimmed in its wait each time, and gave back what the next frame took again.
      if (aheadRasterisations != trimmedAt_)
        malloc_trim(0), trimmedAt_ = aheadRasterisations, ++trims;  // well under a ms
#endif
      return false;
    }
    AheadJob& job = ahead_[aheadNext_];
    if (job.art->failed || Kept(job) || Crowded(job)) {
      ++aheadNext_;
      continue;
    }
    if (job.kind != Kind::Upright && job.kind != Kind::Turnable && InBands(job.w, job.h)) {
      const bool surface = job.kind == Kind::Surface;
      const uint8_t flips = surface ? job.flips : 0;  // a texture's are baked in once it is whole
      if (ToWorker(*job.art, job.w, job.h, surface, flips)) continue;
      if (surface) {
        band_.raster = std::make_unique<svg::Raster>(job.art->picture, job.w, job.h);
        band_.cut = std::make_unique<Cutter>(job.w, job.h, opaqueFormat_);
        band_.art = job.art;
        band_.w = job.w, band_.h = job.h, band_.row = 0;
        band_.flips = flips;
        band_.failed = false;
        band_.problem.clear();
        continue;
      }
      band_.whole = SDL_CreateRGBSurfaceWithFormat(0, job.w, job.h, 32, SDL_PIXELFORMAT_ARGB8888);
      if (band_.whole) {
        band_.raster = std::make_unique<svg::Raster>(job.art->picture, job.w, job.h);
        band_.art = job.art;
        band_.w = job.w, band_.h = job.h, band_.row = 0;
        band_.failed = false;
        band_.problem.clear();
        continue;
      }
    }
    Do(ahead_[aheadNext_++]);
  }
  return AheadWaiting() > 0;
}

bool SvgCache::WantedAhead(const Art& art, Kind kind, int w, int h, uint8_t flips) const {
  for (const AheadJob& job : ahead_)
    if (job.art == &art && job.kind == kind && job.w == w && job.h == h && job.flips == flips) return true;
  return false;
}

void SvgCache::LetGo(Kind kind, const std::string& name, int w, int h) {
  auto it = arts_.find(name);
  if (it == arts_.end() || WantedAhead(it->second, kind, w, h, 0)) return;
  Art& art = it->second;
  if (kind == Kind::Texture) {
    for (size_t i = art.variants.size(); i-- > 0;)
      if (Variant& v = art.variants[i]; v.w == w && v.h == h && v.flips == 0 && v.lastUse < frame_) {
        if (v.tex.texture) SDL_DestroyTexture(v.tex.texture);
        art.variants.erase(art.variants.begin() + static_cast<long>(i));
      }
  } else if (kind == Kind::Surface) {
    for (size_t i = art.surfaces.size(); i-- > 0;)
      if (SurfaceVariant& v = art.surfaces[i]; v.w == w && v.h == h && v.flips == 0 && v.lastUse < frame_) {
        Free(v.surf);
        art.surfaces.erase(art.surfaces.begin() + static_cast<long>(i));
      }
  }
}

void SvgCache::EndFrame() {
  if (madeBig_) {
    // The screen changed this frame: a big opaque raster it did not draw is the backdrop of the
    // screen before, and goes now rather than seconds later (unless it is wanted soon). Big
    // sprites (a boss at 4K) are left alone: they come and go within a screen.
    madeBig_ = false;
    auto big = [](int w, int h) { return static_cast<size_t>(w) * static_cast<size_t>(h) * 4 >= BIG_RASTER_BYTES; };
    for (auto& [name, art] : arts_) {
      auto& v = art.variants;
      for (size_t i = v.size(); i-- > 0;)
        if (v[i].tex.opaque && big(v[i].w, v[i].h) && v[i].lastUse < frame_ &&
            !WantedAhead(art, Kind::Texture, v[i].w, v[i].h, v[i].flips)) {
          if (v[i].tex.texture) SDL_DestroyTexture(v[i].tex.texture);
          v.erase(v.begin() + static_cast<long>(i));
        }
      auto& sv = art.surfaces;
      for (size_t i = sv.size(); i-- > 0;)
        if (sv[i].surf.opaque && big(sv[i].w, sv[i].h) && sv[i].lastUse < frame_ &&
            !WantedAhead(art, Kind::Surface, sv[i].w, sv[i].h, sv[i].flips)) {
          Free(sv[i].surf);
          sv.erase(sv.begin() + static_cast<long>(i));
        }
    }
  }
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
    auto& uv = art.uprights;
    for (size_t i = uv.size(); i-- > 0;)
      if (frame_ - uv[i].lastUse > FORGET_AFTER_FRAMES) {
        SDL_FreeSurface(uv[i].surface);
        uv.erase(uv.begin() + static_cast<long>(i));
      }
  }
}

}  // namespace eng
