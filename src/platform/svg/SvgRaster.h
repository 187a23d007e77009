#pragma once
// A picture prepared for one pixel size, w x h (the view stretched to it, as the game sizes its
// art): every outline flattened to edges in pixel space, strokes widened into outlines of their
// own, edges sorted by their top row, gradients turned into colour ramps. Read-only once made,
// so several threads may rasterise bands of it at once; a band touches only the shapes and
// edges that reach its rows, and bands join into exactly the whole picture.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/svg/SvgPicture.h"

namespace eng::svg {

class Raster {
 public:
  Raster() = default;
  Raster(const Picture& picture, int w, int h);

  int Width() const { return w_; }
  int Height() const { return h_; }
  // Rows [from, to) of the picture into `rows` (row `from` first, `pitch` bytes apart), as
  // ARGB8888 with straight (not premultiplied) alpha. Transparent pixels take the colour of the
  // drawn pixels beside them, so that a raster scaled smoothly shows no dark fringe.
  void Rows(int from, int to, uint32_t* rows, size_t pitch) const;
  size_t Bytes() const;  // what it holds

  // How finely the rasteriser samples: rows of samples per pixel row (each across exactly).
  static constexpr int SAMPLES = 5;

 private:
  struct Edge {
    float top, bottom;  // rows of pixel space, top < bottom
    float x, slope;     // x at `top`, and its change per row
    int winding;        // +1 going down, -1 going up
  };
  struct Layer {
    uint32_t first = 0, count = 0;  // its edges, sorted by top
    int rowFrom = 0, rowTo = 0;     // the rows it reaches
    FillRule rule = FillRule::NonZero;
    int ramp = -1;        // a gradient's ramp, or -1 for the plain colour
    uint32_t colour = 0;  // premultiplied ARGB
    uint32_t live = 0;    // its part of live_
  };
  struct Ramp {
    bool radial = false;
    double inverse[6];      // pixel to the gradient's own space
    uint32_t colours[256];  // premultiplied ARGB along it
  };
  // Draws into premultiplied rows.
  void Premultiplied(int from, int to, uint32_t* rows, size_t pitch) const;
  void AddLayer(const std::vector<std::vector<float>>& polygons, FillRule rule, int ramp, uint32_t colour);

  int w_ = 0, h_ = 0;
  std::vector<Edge> edges_;
  std::vector<Layer> layers_;
  std::vector<Ramp> ramps_;
  // Per layer, per LIVE_ROWS rows from its first: the first of its edges that has not ended
  // above them, where a band that begins there starts looking.
  std::vector<uint32_t> live_;
  static constexpr int LIVE_ROWS = 16;
};

}  // namespace eng::svg
