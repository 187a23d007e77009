#include "platform/sdl/RunRows.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace eng {

namespace {
// A row of one colour. The C library's wide-character fill is its memset for 4-byte values, with
// the same fast string stores for long runs that a plain copy gets: a loop of stores first reads
// every line it writes, and made filling the sky slower than copying it.
void Fill(uint32_t* out, size_t n, uint32_t v) {
  if constexpr (sizeof(wchar_t) == sizeof(uint32_t)) {
    wchar_t w;
    std::memcpy(&w, &v, sizeof w);
    std::wmemset(reinterpret_cast<wchar_t*>(out), w, n);
  } else {
    std::fill(out, out + n, v);
  }
}
}  // namespace

RunRows::RunRows(int w, int h, Uint32 format) : w_(std::max(w, 0)), most_(std::max(h, 0)), format_(format) {
  // Untouched, the room costs nothing: malloc hands a big block out as fresh pages.
  pixels_ = static_cast<uint32_t*>(std::malloc(std::max<size_t>(static_cast<size_t>(w_) * most_, 1) * 4));
  rowStart_.reserve(static_cast<size_t>(most_) + 1);
}

RunRows::~RunRows() {
  std::free(pixels_);
}

void RunRows::Add(const uint32_t* row) {
  if (!pixels_ || h() >= most_) return;
  auto literal = [&](int from, int to) {
    if (to <= from) return;
    std::memcpy(pixels_ + used_, row + from, static_cast<size_t>(to - from) * 4);
    runs_.push_back(
        {static_cast<uint16_t>(from), static_cast<uint16_t>(to - from), false, static_cast<uint32_t>(used_)});
    used_ += static_cast<size_t>(to - from);
  };
  int plain = 0;  // where the pixels not yet in a run begin
  for (int x = 0; x < w_;) {
    int e = x + 1;
    while (e < w_ && row[e] == row[x]) ++e;
    if (e - x >= MIN_FILL) {
      literal(plain, x);
      runs_.push_back({static_cast<uint16_t>(x), static_cast<uint16_t>(e - x), true, row[x]});
      plain = e;
    }
    x = e;
  }
  literal(plain, w_);
  rowStart_.push_back(static_cast<uint32_t>(runs_.size()));
}

void RunRows::Finish() {
  if (pixels_ && used_ < static_cast<size_t>(w_) * most_) {
    // Shrinking in place: the block's untouched tail goes back to the system.
    if (void* p = std::realloc(pixels_, std::max<size_t>(used_, 1) * 4)) pixels_ = static_cast<uint32_t*>(p);
  }
  runs_.shrink_to_fit();
  rowStart_.shrink_to_fit();
}

void RunRows::Row(int y, int x0, int x1, uint32_t* out) const {
  const Run* r = runs_.data() + rowStart_[static_cast<size_t>(y)];
  const Run* end = runs_.data() + rowStart_[static_cast<size_t>(y) + 1];
  while (r != end && r->x + r->n <= x0) ++r;
  for (; r != end && r->x < x1; ++r) {
    const int a = std::max<int>(r->x, x0), b = std::min<int>(r->x + r->n, x1);
    if (r->fill)
      Fill(out + (a - x0), static_cast<size_t>(b - a), r->v);
    else
      std::memcpy(out + (a - x0), pixels_ + r->v + (a - r->x), static_cast<size_t>(b - a) * 4);
  }
}

void RunRows::Read(int y, int x0, int x1, uint32_t* out) const {
  if (y < 0 || y >= h()) return;
  const int from = std::max(x0, 0), to = std::min(x1, w_);
  if (to > from) Row(y, from, to, out + (from - x0));
}

void RunRows::Draw(SDL_Surface* target, int x, int y, const SDL_Rect& clip) const {
  const SDL_Rect picture{x, y, w_, h()};
  SDL_Rect a;
  if (!target || !SDL_IntersectRect(&picture, &clip, &a)) return;
  const bool locked = SDL_MUSTLOCK(target);
  if (locked && SDL_LockSurface(target) != 0) return;
  const int from = a.x - x, to = a.x + a.w - x;
  auto* base = static_cast<uint8_t*>(target->pixels);
  if (target->format->format == format_) {
    for (int ty = a.y; ty < a.y + a.h; ++ty)
      Row(ty - y, from, to, reinterpret_cast<uint32_t*>(base + static_cast<ptrdiff_t>(ty) * target->pitch) + a.x);
  } else {
    std::vector<uint32_t> scratch(static_cast<size_t>(a.w));
    for (int ty = a.y; ty < a.y + a.h; ++ty) {
      Row(ty - y, from, to, scratch.data());
      SDL_ConvertPixels(a.w, 1, format_, scratch.data(), a.w * 4, target->format->format,
                        base + static_cast<ptrdiff_t>(ty) * target->pitch +
                            static_cast<ptrdiff_t>(a.x) * target->format->BytesPerPixel,
                        target->pitch);
    }
  }
  if (locked) SDL_UnlockSurface(target);
}

}  // namespace eng
