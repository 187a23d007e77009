#pragma once
// Sprite art: SVG files rasterised at the pixel size the screen needs, cached per size.
#include <SDL.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/sdl/RunRows.h"
#include "platform/svg/SvgRaster.h"

namespace eng {

struct SpriteTexture {
  SDL_Texture* texture = nullptr;
  int w = 0, h = 0;
  bool opaque = false;       // every pixel fully opaque: drawn without blending
  bool placeholder = false;  // the art could not be read: flat magenta
};

// The art as plain pieces, for drawing straight onto the software renderer's own target: cut
// into columns of at most MAX_TEXTURE_SIZE, cropped to the rows that show anything, the fully
// opaque bands kept apart as runs in the target's format (filled or copied without blending) and
// the rest as surfaces SDL run-length encodes (transparent runs skipped, opaque runs copied, only
// the edges blended).
struct SpritePiece {
  SDL_Surface* surface = nullptr;  // a blended piece
  RunRows* rows = nullptr;         // an opaque one
  int x = 0, y = 0;                // where the piece sits in the whole picture
  int w = 0, h = 0;
  bool opaque = false;
};
struct SpriteSurface {
  std::vector<SpritePiece> pieces;
  int w = 0, h = 0;
  bool opaque = false;  // every pixel of the whole picture
  bool placeholder = false;
  // Rows [first, second) in which every pixel across the whole width is opaque: whatever is
  // drawn under them there is hidden.
  std::vector<std::pair<int, int>> opaqueRows;
  // Columns [first, second) opaque in every row: a picture rastered wider than it is drawn (a
  // sky) may have soft edges outside the view and still hide whatever is under the view.
  std::pair<int, int> opaqueColumns{0, 0};
};

// Where a raster shows anything, row by row: spans of non-transparent pixels, each either fully
// opaque (copied as it is when drawn untinted) or blended. Drawing by hand visits only these.
struct PixelSpan {
  uint16_t x = 0, n = 0;
  bool opaque = false;
};
struct PixelRuns {
  std::vector<PixelSpan> spans;
  std::vector<uint32_t> rowStart;  // spans of row y: [rowStart[y], rowStart[y + 1])
  void Build(const SDL_Surface* argb);
};

// Rasterisation size for a wanted on-screen size: exact below 32 px, then steps of 1/32 of an
// octave (about 3 %), so an object whose size animates makes a bounded number of rasters.
// `roundUp` for renderers that scale smoothly (a bigger raster scales down crisply); the
// software renderer takes the nearest step and draws it unscaled.
int SizeBucket(float pixels, bool roundUp, int limit = 2048);
inline constexpr int MAX_TEXTURE_SIZE = 2048;
inline constexpr int MAX_SURFACE_SIZE = 8192;  // a whole 4K screen and then some

// Rewrites the root element of an SVG so that SDL_image rasterises it to exactly w x h pixels,
// stretching if the art's own aspect differs (strips and bars are stretched on purpose), as the
// game's own rasteriser (platform/svg) does; with a row range, to only rows [fromRow, toRow) of
// that picture (toRow -1: to the bottom), or empty when the SVG has no view to cut. For
// comparing the two, and for tools.
std::string SizedSvg(const std::string& svg, int w, int h, int fromRow = 0, int toRow = -1);

// An upright ARGB8888 raster made ready to be turned as it is drawn: each colour multiplied by its
// pixel's alpha (what bilinear sampling mixes), with a transparent pixel all round, so that the
// four pixels around any point of the picture can be read without a test for its edges.
// (w + 2) x (h + 2); null when there is no memory.
SDL_Surface* Turnable(const SDL_Surface* argb);
// How far from the picture's centre, in its pixels, the farthest pixel that shows anything lies
// (its own far corner): what a turn of it can cover is within that circle.
float TurnedReach(const SDL_Surface* turnable);

class SvgCache {
 public:
  // `opaqueFormat`: the target's own pixel format, used for art without transparency so that
  // copying it needs no conversion. `nearestScaling`: see SceneDrawer.
  SvgCache(SDL_Renderer* renderer, std::string assetsDir, Uint32 opaqueFormat, bool nearestScaling);
  ~SvgCache();
  SvgCache(const SvgCache&) = delete;
  SvgCache& operator=(const SvgCache&) = delete;

  // The art `name` rasterised at exactly w x h pixels (clamped to 1..MAX_TEXTURE_SIZE), with
  // flips baked in when asked. Never fails: broken art gives a magenta placeholder.
  const SpriteTexture& Get(const std::string& name, int w, int h, bool flipX = false, bool flipY = false);
  // The same art as surfaces (clamped to 1..MAX_SURFACE_SIZE), cut as SpriteSurface says.
  const SpriteSurface& GetSurface(const std::string& name, int w, int h, bool flipX = false, bool flipY = false);
  // The art at w x h (each at most 1024) upright, as one plain ARGB8888 surface: for what is drawn
  // by hand (glows added as light). `runs`, when given, receives where the raster shows anything.
  const SDL_Surface* GetUpright(const std::string& name, int w, int h, bool flipX = false, bool flipY = false,
                                const PixelRuns** runs = nullptr);
  // The same as Turnable makes it: what particles and tilted sprites are turned from as they are
  // drawn (BlendTurned).
  const SDL_Surface* GetTurnable(const std::string& name, int w, int h, bool flipX = false, bool flipY = false,
                                 float* reach = nullptr);
  std::string PathOf(const std::string& name) const;
  void EndFrame();  // forgets rasters nobody drew for a long while

  // Art wanted soon, rasterised ahead of the frame that needs it (the next screens, a mission's
  // scenery, the sizes a burst's particles go through). `Ahead` only asks: the work
  // happens in WorkAhead, in slices of time between frames, a big picture a band of rows at a
  // time. Art already kept is marked as drawn, so that what is wanted soon is not forgotten
  // meanwhile. A frame that needs art still waiting rasterises it at once, as it always did
  // (the rows of a picture under way are kept), so pictures never depend on what was ahead.
  enum class Kind : uint8_t { Texture, Surface, Upright, Turnable };  // as Get, GetSurface, GetUpright, GetTurnable
  void Ahead(Kind kind, const std::string& name, int w, int h, bool flipX = false, bool flipY = false);
  void ForgetAhead();  // what was asked and not begun is no longer wanted
  // The unflipped w x h texture or surface of `name` is no longer shown: it goes now, unless this
  // frame drew it already or it is wanted ahead.
  void LetGo(Kind kind, const std::string& name, int w, int h);
  // What was asked is still wanted: the big pictures among it, made or not, are kept from being
  // forgotten as undrawn, and whatever was dropped meanwhile is made again.
  void AskAgain();
  // Works through what was asked for about `seconds` (a slice may overrun by one step: a small
  // raster, a band or the finish of a big picture); true while more is waiting.
  bool WorkAhead(double seconds);
  size_t AheadWaiting() const { return ahead_.size() - aheadNext_; }
  int aheadRasterisations = 0;  // of `rasterisations`, those done ahead
  // Big pictures ahead on the worker thread where there are threads; off, a band per slice on
  // this one, as in the browser.
  bool aheadOnWorker = true;
  void Clear();  // drops every texture (the renderer lost them)

  std::function<void(const std::string&)> onError;  // once per broken file; stderr when unset
  std::vector<std::string> errors;
  size_t TextureCount() const;
  int rasterisations = 0;
  int trims = 0;  // times freed scratch went back to the system
  // The last art rasterised when a frame needed it (not ahead), for telling late frames.
  std::string lastNeeded;
  int lastNeededW = 0, lastNeededH = 0;

 private:
  struct Variant {
    SpriteTexture tex;
    int w, h;
    uint8_t flips;
    uint64_t lastUse;
  };
  struct SurfaceVariant {
    SpriteSurface surf;
    int w, h;
    uint8_t flips;
    uint64_t lastUse;
  };
  struct UprightVariant {
    SDL_Surface* surface;
    PixelRuns runs;
    int w, h;
    uint8_t flips;
    bool turnable;
    uint64_t lastUse;
    float reach = 0;  // of a turnable one: TurnedReach
  };
  struct Art {
    bool loaded = false, failed = false;
    svg::Picture picture;  // read once; each size is prepared from it when it is rastered
    std::vector<Variant> variants;
    std::vector<SurfaceVariant> surfaces;
    std::vector<UprightVariant> uprights;
  };
  Art& Load(const std::string& name);
  UprightVariant* FindUpright(Art& art, int w, int h, uint8_t flips, bool turnable);
  const UprightVariant* MakeUpright(const std::string& name, int w, int h, uint8_t flips, bool turnable);
  // The art at exactly w x h as ARGB8888, flips baked in; a magenta box when it can't be read.
  // One more raster made: ahead, or for a frame (then the last one a frame needed).
  void CountRaster(const std::string& name, int w, int h);
  SDL_Surface* RasteriseArgb(Art& art, const std::string& name, int w, int h, uint8_t flips, bool& placeholder);
  SpriteTexture Rasterise(Art& art, const std::string& name, int w, int h, uint8_t flips);
  // The prepared picture whole, big ones band by band on several threads (`threads` 0: as many
  // as there are cores); null, with the reason, when there is no memory for it.
  static SDL_Surface* RasteriseBands(const svg::Raster& raster, std::string& problem, unsigned threads = 0);
  // A picture cut into its pieces as its rows come, top to bottom, so that a big one never
  // exists whole beside them.
  struct Cutter;
  // Bands [first, last) (-1: to the end) of the prepared picture, in the order a Cutter takes them
  // (bottom up when flipped upside down), each cut as soon as it and those before it are done;
  // false, with the reason, when a band finds no memory.
  static bool CutBands(const svg::Raster& raster, uint8_t flips, Cutter& cut, int first, int last, std::string& problem,
                       unsigned threads = 0);
  // The art as pieces, big pictures made and cut band by band.
  SpriteSurface RasteriseSurface(Art& art, const std::string& name, int w, int h, uint8_t flips);
  SpriteSurface Cut(SDL_Surface* argb);
  static void Free(SpriteSurface& s);
  SpriteTexture Upload(SDL_Surface* argb, bool opaque);
  void Fail(Art& art, const std::string& message);

  struct AheadJob {
    Art* art;
    const std::string* name;  // the key of `art` in arts_, which never moves
    Kind kind;
    int w, h;
    uint8_t flips;
  };
  bool Kept(AheadJob& job);  // marks it drawn when it is
  bool Crowded(const AheadJob& job) const;
  void Do(const AheadJob& job);
  // A big picture rasterised ahead a band of rows at a time: a texture's into its whole ARGB8888
  // surface, a surface's cut into its pieces band by band.
  struct Banded {
    Banded();
    ~Banded();
    Art* art = nullptr;
    int w = 0, h = 0;
    int row = 0;  // of `whole`; for `cut`, the bands done
    uint8_t flips = 0;
    SDL_Surface* whole = nullptr;
    std::unique_ptr<Cutter> cut;
    // The picture prepared for its size while its bands are made here; let go once it is whole.
    std::unique_ptr<svg::Raster> raster;
    bool onWorker = false;  // the whole picture is being made on the worker thread
    bool failed = false;
    std::string problem;
  };
  bool Busy() const { return band_.whole || band_.cut || band_.onWorker; }
  // The worker's picture into band_ when it is done (waiting for it when `wait`); false while
  // it is still at work.
  bool FromWorker(bool wait);
  bool ToWorker(Art& art, int w, int h, bool surface, uint8_t flips);
  struct Worker;  // where there are threads: a big picture made whole beside the main thread
  std::unique_ptr<Worker> worker_;
  size_t side_ = 0;  // meanwhile, the small asks after it are done from here
  // The rows of `band_` not done yet, then the picture: null when it is not (art, w, h).
  SDL_Surface* TakeBanded(Art& art, int w, int h, std::string& problem);
  // The same for a surface's pieces.
  std::unique_ptr<Cutter> TakeCut(Art& art, int w, int h, uint8_t flips, std::string& problem);
  void DropBanded();

  SDL_Renderer* renderer_;
  std::string assetsDir_;
  Uint32 opaqueFormat_;
  bool nearest_;
  uint64_t frame_ = 0;
  std::unordered_map<std::string, Art> arts_;
  std::vector<AheadJob> ahead_;
  std::vector<uint64_t> asked_;  // a table of what ahead_ holds (0: free), so each is asked once
  static uint64_t KeyOf(const AheadJob& job);
  size_t aheadNext_ = 0;
  Banded band_;
  bool doingAhead_ = false;
  double lastStepSeconds_ = 0;  // how long the last step of ahead work took
  int trimmedAt_ = 0;           // `aheadRasterisations` when the heap was last given back
  // A frame made a big raster of its own: a screen changed, and the big art it did not draw is
  // let go at its end rather than a couple of seconds later.
  bool madeBig_ = false;
  bool WantedAhead(const Art& art, Kind kind, int w, int h, uint8_t flips) const;
};

}  // namespace eng
