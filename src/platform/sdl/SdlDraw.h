#pragma once
// Draws a scene (world, then UI) into any SDL_Renderer: the window's, or a software one on a
// surface for screenshots and tests.
#include <SDL.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/Scene.h"
#include "platform/sdl/SdlAssets.h"
#include "platform/sdl/SdlText.h"

namespace eng {

// Where the logical screen lands in the output: scaled to fit, centred, black bars around.
SDL_Rect Letterbox(int outputW, int outputH, int logicalW, int logicalH);

// Drawn by hand onto a 32-bit target whose red, green and blue sit where ARGB8888's do; false
// when the formats are not such (the caller draws through the renderer then).
// Art (ARGB8888) tinted by (r, g, b) and faded by `alpha`, each of 255 = as it is; with `runs`,
// only where the art shows, its opaque stretches copied when it is untinted and unfaded.
bool BlendTinted(const SDL_Surface* src, SDL_Surface* dst, SDL_Rect at, const SDL_Rect& clip, Uint8 r, Uint8 g, Uint8 b,
                 Uint8 alpha, const PixelRuns* runs = nullptr);
// Untinted art (a text) faded by `alpha` where its runs show, over `under`, a copy of the
// target's rectangle `ur` (which holds the clip), written to the target: the very pixels
// BlendTinted gives over those of the copy, in one pass. Pixels where the art shows nothing are
// left alone. False, having done nothing, when the formats are not BlendTinted's or the runs
// not the art's.
bool FadeOver(const SDL_Surface* src, const PixelRuns& runs, SDL_Rect at, const SDL_Rect& clip, Uint8 alpha,
              SDL_Surface* dst, const Uint32* under, const SDL_Rect& ur);
// The size of the box a w x h picture turned by `degrees` fills, just big enough to hold it.
SDL_Point TurnedSize(int w, int h, int degrees);
// Art turned by `degrees` clockwise about the centre of `at` (its TurnedSize), then tinted and
// faded as BlendTinted does it: sampled bilinearly, in fixed point, straight from the upright
// raster as Turnable makes it (premultiplied, in a transparent border). `reach`, when above 0, is
// TurnedReach of the raster: only pixels that near the centre are looked at.
bool BlendTurned(const SDL_Surface* src, SDL_Surface* dst, SDL_Rect at, int degrees, const SDL_Rect& clip, Uint8 r,
                 Uint8 g, Uint8 b, Uint8 alpha, float reach = 0);
// What BlendTurned samples of a turned picture, kept for the frames that draw it again: each
// pixel of its box (premultiplied, in the target's order), and the columns [first, second) of
// each row that can show anything.
struct TurnedSamples {
  int w = 0, h = 0;
  std::vector<Uint32> pixels;  // w x h
  std::vector<std::pair<uint16_t, uint16_t>> rows;
};
// The samples of a Turnable raster turned by `degrees` into a box of `box` (its TurnedSize), for a
// target of `targetFormat`; false, having kept nothing, when BlendTurned would not draw there.
bool TurnSamples(const SDL_Surface* src, SDL_Point box, int degrees, float reach, Uint32 targetFormat,
                 TurnedSamples& out);
// Kept samples tinted, faded and blended at `at` (the box's place): the very pixels BlendTurned
// gives there, without sampling again.
bool BlendSamples(const TurnedSamples& s, SDL_Surface* dst, SDL_Rect at, const SDL_Rect& clip, Uint8 r, Uint8 g,
                  Uint8 b, Uint8 alpha);
// A rectangle of one colour faded by `a`, to exactly the values of SDL's own blended fill.
bool BlendFill(SDL_Surface* dst, SDL_Rect box, const SDL_Rect& clip, Uint8 r, Uint8 g, Uint8 b, Uint8 a);

class SceneDrawer {
 public:
  // `software`: the renderer is SDL's software one. Then every copy is kept unscaled where
  // possible (rasters are made at the size drawn) and any scaling is nearest-neighbour: its
  // smooth scaling allocates scratch surfaces on every draw.
  // `target`: the surface a software renderer draws into, if it has one; plain unrotated art is
  // then copied onto it directly (cropped, opaque bands unblended, the rest run-length encoded),
  // which the renderer's own copies can't do.
  SceneDrawer(SDL_Renderer* renderer, const std::string& assetsDir, bool software, Uint32 targetFormat,
              const FontSet* fonts, std::function<SDL_Surface*()> target = {});
  void Draw(const Scene& scene, SDL_Rect viewport);  // clears, draws, does not present
  // Draw in two halves. Prepare lists what the scene would show and returns a fingerprint of
  // it: equal fingerprints are equal pictures (same art, places, sizes, colours, texts), so a
  // window can keep the frame it has. DrawPrepared then draws those lists; nothing may change
  // in the scene between the two.
  uint64_t Prepare(const Scene& scene, SDL_Rect viewport);
  void DrawPrepared(const Scene& scene);
  void Forget();  // textures were lost with the device
  // The next frame is drawn whole: the output's pixels may be gone.
  void ForgetShown() { shownValid_ = repaintable_ = false; }
  // The frame DrawPrepared drew was only the changed part of the menus, inside this rectangle
  // of the output; anything else on screen is as it was.
  bool partial() const { return partial_; }
  SDL_Rect changed() const { return dirty_; }
  // The frame DrawPrepared drew over the world was only what changed since the frame before it,
  // inside these rectangles of the output (none: it drew the whole frame). The target keeps its
  // pixels from frame to frame (a window's surface does), so everything else is as it was.
  const std::vector<SDL_Rect>& repainted() const { return repaint_; }

  SvgCache& sprites() { return sprites_; }
  // Each Prepare asks for the art and the texts of what the scene says shows next
  // (Scene::artAhead) and then works on them for this long (WorkAhead); 0 leaves it to the caller.
  double aheadSliceSeconds = 0.003;
  // Renders the texts and rasterises the art asked for ahead, for about `seconds`; true while
  // more is waiting.
  bool WorkAhead(double seconds);
  TextCache* texts() { return texts_.get(); }
  bool software() const { return software_; }

 private:
  struct View {
    SDL_Rect vp;
    float left = 0, top = 0;  // world edges
    float k = 1;              // output pixels per world unit
    float shakeY = 0;         // of `top`, a camera shake's share
    float Px(float wx) const { return static_cast<float>(vp.x) + (wx - left) * k; }
    float Py(float wy) const { return static_cast<float>(vp.y) + (top - wy) * k; }
  };
  // One piece of art centred at (cx, cy) in output pixels, `angle` clockwise degrees as SDL has it.
  void Blit(const std::string& name, float cx, float cy, float w, float h, float angle, bool flipX, bool flipY,
            Color color);
  // The w x h upright raster of `name` turned by `degrees` clockwise, tinted and faded, centred at
  // (cx, cy) straight onto the target; false when the target is not one drawn on by hand.
  bool DrawTurned(const std::string& name, int w, int h, float cx, float cy, int degrees, bool flipX, bool flipY,
                  Uint8 r, Uint8 g, Uint8 b, Uint8 alpha);
  // Turned pictures drawn in this frame or the one before, kept as sampled: a shot flies at one
  // turn and a particle keeps its size and turn for a few frames, so most turned draws repeat one
  // just made. Whatever the last two frames did not draw goes, and no more than TURNED_KEPT_BYTES
  // is kept (beyond it, pictures are turned as they are drawn).
  struct KeptTurn {
    std::string name;
    int w, h, degrees;
    bool flipX, flipY;
    Uint32 format;   // the target's
    uint64_t drawn;  // the frame (framesDrawn_) that last drew it
    TurnedSamples samples;
  };
  static constexpr size_t TURNED_KEPT_BYTES = size_t{4} << 20;
  std::vector<KeptTurn> turned_;
  size_t turnedBytes_ = 0;
  // The kept samples of the raster `t` of `name` (w x h, flipped so) turned by `degrees` (0-359)
  // into `box`, made now when they are not kept; null beyond the budget.
  const TurnedSamples* KeptTurned(const SDL_Surface* t, const std::string& name, int w, int h, int degrees, bool flipX,
                                  bool flipY, SDL_Point box, float reach);
  void ForgetTurned(bool all);  // what the last two frames did not draw, or everything
  // The same, unturned and unflipped, added to what is under it as light.
  void BlitAdditive(const std::string& name, float cx, float cy, float w, float h, Color color);
  void FillRect(float x, float y, float w, float h, Color color);
  void Note(int x, int y, int w, int h);                  // a draw of the current element may touch this
  void NotePieces(const SpriteSurface& s, int x, int y);  // a DirectBlit at (x, y) touches these
  void KeepShown();
  void FinishFrame();
  void DrawChanged(const Scene& scene);
  // The under-layer of a partial frame (see under_): its fingerprint for the element `first`
  // changed first, whether the one kept is it, and keeping and bringing it back.
  uint64_t UnderKey(size_t first) const;
  bool UnderKept(uint64_t key) const;
  void KeepUnder(uint64_t key);
  void RestoreUnder();
  // Draws the world and the UI inside `area` alone (the whole viewport, or one of repaint_).
  void DrawArea(const Scene& scene, const View& v, const SDL_Rect& area, bool whole);
  // Works out what changed since the frame on screen and fills repaint_ with where; false when
  // the frame is to be drawn whole.
  bool PlanRepaint(const Scene& scene, const View& v, bool covered, bool repaintable);
  void MarkTiles(const SDL_Rect& box);
  // Straight onto the target surface (see the constructor); false when it has none.
  bool Direct() const { return static_cast<bool>(targetOf_); }
  void DirectBlit(const SpriteSurface& s, int x, int y, const SDL_Rect& clip);
  // Where a software copy lands: whole pixels, the raster's own size when it is close.
  static SDL_Rect SoftwareRect(int rasterW, int rasterH, float cx, float cy, float w, float h);
  // Where and how a sprite renderer's art lands: centre, size and turn in output pixels.
  struct SpriteDraw {
    float cx, cy, w, h, angle;
    bool flipX, flipY;
  };
  // The world as the camera shows it in `viewport`, before any shake.
  static View ViewOf(const Scene& scene, SDL_Rect viewport);
  static SpriteDraw Place(const SpriteRenderer& r, const View& v);
  // A strip (a scrolling scenery layer) in output pixels: its quad `qw` x `qh`, the whole
  // pixels it spans, and the tile that repeats along it, `tw` x `th`.
  struct StripDraw {
    float qw, qh;
    int left, right, top, bottom, tw, th;
  };
  static StripDraw PlaceStrip(const MeshRenderer& m, const View& v);
  void DrawSprite(const SpriteRenderer& r, const View& v);
  // Plain art drawn straight across the whole width of the viewport (the sky, scenery strips),
  // or across a good part of it (a tile of a parallax layer): its raster, the output rows
  // [top, bottom) and columns [left, right) it spans.
  struct Wide {
    const SpriteSurface* s = nullptr;
    int top = 0, bottom = 0, left = 0, right = 0;
    bool WholeWidth(const SDL_Rect& vp) const { return left <= vp.x && right >= vp.x + vp.w; }
  };
  bool WideAt(const WorldDrawItem& it, const View& v, Wide& out);
  // Marks the rows that the opaque rows of `w` and of the wide art drawn after it together
  // cover across the whole viewport.
  void CoverRows(const Wide& w);
  // True when the first thing the world draws is plain opaque art over the whole viewport.
  bool WorldStartsOpaque(const View& v);
  // The art asked for ahead, laid out and bucketed as the Draw* functions would draw it.
  void AskAhead(const Scene& scene, SDL_Rect viewport);
  void LayOutAhead(const std::function<bool()>& more);  // what AskAhead found changed
  void AheadBlit(const std::string& name, float w, float h, float angle, bool flipX, bool flipY, Color color);
  // `pulse`: its own scale times this ({0, 0}: each scale its animations give it).
  void AheadUI(const GameObject* o, const Canvas* canvas, Rect parent, Vector2 parentScale, float alpha, bool wanted,
               Vector2 pulse);
  void AheadWorld(const GameObject* o, const View& v);
  void FindHiddenRows(const View& v);
  void DrawStrip(const MeshRenderer& m, const View& v);
  void DrawParticles(const ParticleSystem& p, const View& v);
  void DrawUI(const Scene& scene, const UIDrawItem& item);
  // Where a UI element's image lands in output pixels (x, y, w, h: its box; dw, dh: the art's).
  struct UIBox {
    float x, y, w, h, dw, dh;
    Color c;
  };
  UIBox LayoutUI(const UIDrawItem& item, const Image* img) const;
  // True when the element's art is opaque and fills the whole viewport: nothing drawn before it
  // can show (a menu's backdrop over the world).
  bool Covers(const UIDrawItem& item);
  // The raster of the element that covered the frame (a screen's backdrop), and of the one before:
  // once the world shows (a mission began), the last one's goes at once rather than after the
  // while an undrawn raster is kept, so that it never stays beside the scenery made as the
  // mission shows. Between screens it stays that while: the way back may be a tap away.
  struct CoverArt {
    std::string name;
    int w = 0, h = 0;
    bool surface = false;
    bool operator==(const CoverArt& o) const { return name == o.name && w == o.w && h == o.h && surface == o.surface; }
  };
  CoverArt cover_, lastCover_;

  SDL_Renderer* renderer_;
  bool software_;
  std::function<SDL_Surface*()> targetOf_;
  SDL_Surface* target_ = nullptr;  // of this frame
  bool queued_ = false;            // the renderer holds draws not yet carried out
  SvgCache sprites_;
  std::unique_ptr<TextCache> texts_;
  SDL_Rect clip_{};
  SDL_Rect viewport_{};
  std::vector<WorldDrawItem> world_;
  std::vector<UIDrawItem> ui_;
  // Per world item: its first band of rows still shown (into bands_) up to bandEnd_, or NOT_WIDE
  // when it is drawn whole.
  static constexpr uint32_t NOT_WIDE = 0xFFFFFFFFu;
  std::vector<uint8_t> hidden_;
  std::vector<uint32_t> rowsOf_, bandEnd_;
  std::vector<std::pair<int, int>> bands_;
  // Opaque rows of art drawn after the item in hand that spans part of the width only: rows
  // [top, bottom) of the output are opaque over columns [left, right).
  struct Cover {
    int top, bottom, left, right;
  };
  std::vector<Cover> covers_;
  size_t firstUI_ = 0;  // the UI from here on is drawn, and the world only when it is 0
  bool drawWorld_ = true;
  // Per UI element drawn: its fingerprints apart and where it drew, this frame and the last.
  struct Item {
    uint64_t id, geometry, look;
    SDL_Rect drawn;
  };
  std::vector<Item> items_, shown_;
  std::vector<const GameObject*> aheadUI_, aheadWorld_;
  const Scene* aheadScene_ = nullptr;  // to lay out again, from this viewport
  SDL_Rect aheadViewport_{};
  size_t aheadLaid_ = 0;  // of the canvases' elements and then the world's, in walking order, those laid out
  struct AheadWalk {      // a slice's walk
    const std::function<bool()>* more = nullptr;
    std::vector<uint32_t> at;      // the way down to where the walk is: each step's place among its siblings
    std::vector<uint32_t> resume;  // the way down to the element the last slice stopped at
    bool resuming = false, laidOne = false, stopped = false;
  };
  AheadWalk aheadWalk_;
  // A step down to the k-th child (or look) of where the walk is: false when it was done in an
  // earlier slice or the walk has stopped. A step taken is ended with AheadStepDone, false when
  // the walk stopped inside it.
  bool AheadStep(uint32_t k);
  bool AheadStepDone();
  // True when the element the walk has reached is this slice's to lay out.
  bool AheadTurn();
  struct AheadText {
    const GameObject* object;
    int px;
  };
  std::vector<AheadText> aheadTexts_;
  size_t aheadTextNext_ = 0;
  std::vector<uint64_t> aheadSeen_;  // animated looks already asked for in this round
  std::vector<std::pair<const GameObject*, std::vector<Vector2>>> aheadPulseScales_;  // this round's
  uint64_t aheadKey_ = 0;
  uint64_t framesDrawn_ = 0;
  unsigned aheadAge_ = 0;  // Prepares since the art ahead was last asked for
  SDL_Rect* noting_ = nullptr;
  // While true, the Draw* functions only say where they would draw (Note) and draw nothing.
  bool measuring_ = false;
  // Per world item and per UI element of the frame: who it is, a fingerprint of everything its
  // pixels depend on, and the output rectangle it may touch; the same for the frame on screen.
  struct Drawn {
    uint64_t id, look;
    SDL_Rect box;
  };
  std::vector<Drawn> worldDrawn_, uiDrawn_, worldShown_, uiShown_;
  uint64_t viewKey_ = 0, viewShown_ = 0;  // the camera and viewport the world was drawn with
  SDL_Surface* targetShown_ = nullptr;
  bool repaintable_ = false;       // the target holds a whole world frame drawn from *Shown_
  static constexpr int TILE = 32;  // output pixels a side of the cells changes are gathered in
  int tilesX_ = 0, tilesY_ = 0;
  std::vector<uint8_t> tiles_;
  std::vector<SDL_Rect> repaint_, open_;
  SDL_Rect shownViewport_{}, dirty_{};
  size_t shownFirstUI_ = 0;
  size_t firstChanged_ = 0;  // of items_, in a partial frame: the first element whose looks changed
  bool shownValid_ = false, partial_ = false;
  // What the elements before the first changed one make of dirty_, kept from the partial frame
  // that drew them: while none of them changes, a fading label is drawn again over a copy of its
  // backdrop instead of over the backdrop drawn again. When the label is the last thing there and
  // drew through BlendText, only the pixels its glyphs touched (`touched`, rows of the output)
  // differ from the copy, and only those are put back.
  struct Under {
    uint64_t key = 0;
    SDL_Rect rect{};
    std::vector<Uint32> pixels;  // rect.w x rect.h
    struct Span {
      int y, x, n;
      bool operator==(const Span&) const = default;
    };
    std::vector<Span> touched;
    uint64_t runsKey = 0;       // of the runs of the text that touched them
    bool touchedKnown = false;  // else the whole rectangle may differ from the copy
  };
  Under under_;
  static constexpr size_t MAX_KEPT_SHARE = 4;  // a copy is of at most a quarter of the view
  bool noteGlyphs_ = false;                    // the text being drawn says where its glyphs went (GlyphRows)
  bool overCopy_ = false;                      // the text being drawn is faded straight over the copy (FadeOverCopy)
  std::vector<Under::Span> glyphRows_;
  // Where a text drawn by BlendText touches the target, a stretch a row; false when unknown.
  bool GlyphRows(const SDL_Surface* src, const PixelRuns& runs, const SDL_Rect& at, std::vector<Under::Span>& rows,
                 uint64_t& runsKey) const;
  bool FadeOverCopy(const SDL_Surface* src, const PixelRuns& runs, const SDL_Rect& at, Uint8 alpha);
  void LeaveCopy();
};

}  // namespace eng
