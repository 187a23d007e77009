#pragma once
// An opaque picture kept as runs along its rows: a long run of one colour (a sky's gradient, a
// flat band of ground) is kept as that colour, the rest as the pixels themselves. A sky keeps a
// fraction of its bytes, and drawing it fills where a plain copy would read.
#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace eng {

class RunRows {
 public:
  // Runs of one colour at least this long are kept as the colour.
  static constexpr int MIN_FILL = 32;

  // Rows `w` pixels wide in `format` (4 bytes a pixel), at most `h` of them. Room for all their
  // pixels is asked for up front, so that adding rows never moves them; only what the rows use
  // is ever touched, and Finish gives the rest back.
  RunRows(int w, int h, Uint32 format);
  ~RunRows();
  RunRows(const RunRows&) = delete;
  RunRows& operator=(const RunRows&) = delete;

  // False when there was no memory for the room: nothing can be added.
  bool ok() const { return pixels_ != nullptr; }
  // The next row, `w` pixels.
  void Add(const uint32_t* row);
  void Finish();

  int w() const { return w_; }
  int h() const { return static_cast<int>(rowStart_.size()) - 1; }
  Uint32 format() const { return format_; }
  // What the picture costs, its runs and its pixels.
  size_t Bytes() const { return runs_.capacity() * sizeof(Run) + rowStart_.capacity() * 4 + used_ * 4; }

  // Pixels [x0, x1) of row y, as they are, from `out` on (those outside the picture untouched).
  void Read(int y, int x0, int x1, uint32_t* out) const;
  // The picture onto `target` with its top left at (x, y), only within `clip` (which must lie
  // within the target). A target in another format is converted row by row.
  void Draw(SDL_Surface* target, int x, int y, const SDL_Rect& clip) const;

 private:
  struct Run {
    uint16_t x = 0, n = 0;
    bool fill = false;
    uint32_t v = 0;  // a fill's colour, or where its pixels start
  };
  // Row y's pixels [x0, x1), which must lie within the row, written from `out` on.
  void Row(int y, int x0, int x1, uint32_t* out) const;

  int w_ = 0, most_ = 0;
  Uint32 format_ = SDL_PIXELFORMAT_UNKNOWN;
  std::vector<Run> runs_;
  std::vector<uint32_t> rowStart_{0};  // row y's runs: [rowStart_[y], rowStart_[y + 1])
  uint32_t* pixels_ = nullptr;
  size_t used_ = 0;
};

}  // namespace eng
