#include "platform/sdl/SdlText.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <vector>

#ifndef __EMSCRIPTEN__
#include <fontconfig/fontconfig.h>
#endif

namespace eng {

namespace {
// `pattern` is the question put to fontconfig; the other fields are what its answer must satisfy
// to be accepted.
struct FaceChoice {
  const char* pattern;
  const char* family;
  bool bold, condensed;
};
// Titles and numbers read best in a narrow heavy face; the list goes from the nicest we may
// find on a Debian desktop down to what fonts-dejavu-core always gives.
constexpr FaceChoice DISPLAY_FACES[] = {
    {"Liberation Sans Narrow:bold", "Liberation Sans Narrow", true, false},
    {"DejaVu Sans Condensed:bold", "DejaVu Sans Condensed", true, false},
    {"Noto Sans:bold:width=75", "Noto Sans", true, true},
    {"Noto Sans:bold", "Noto Sans", true, false},
    {"DejaVu Sans:bold", "DejaVu Sans", true, false},
    {"Liberation Sans:bold", "Liberation Sans", true, false},
};
constexpr FaceChoice BODY_FACES[] = {
    {"Noto Sans", "Noto Sans", false, false},
    {"DejaVu Sans", "DejaVu Sans", false, false},
    {"Liberation Sans", "Liberation Sans", false, false},
};
#ifdef __EMSCRIPTEN__
// The browser build has no fontconfig: the page preloads these two files.
constexpr const char* WEB_FACES[2] = {"/fonts/body.ttf", "/fonts/display.ttf"};
#endif

// Compares ASCII names without regard to case; the unsigned char casts matter because tolower is
// undefined for negative values.
bool SameName(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  // Equal only if both strings ended together: "Noto Sans" against "Noto Sans Mono" stops at the
  // terminator and a space, so it fails.
  return *a == *b;
}
// An empty path has no dot and is refused, which is how FindFontFile's rejected matches come out
// empty.
bool Loadable(const std::string& path) {
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string ext = path.substr(dot);
  return SameName(ext.c_str(), ".ttf") || SameName(ext.c_str(), ".otf") || SameName(ext.c_str(), ".ttc");
}
}  // namespace

std::string FindFontFile(const std::string& pattern, const std::string& family, bool bold, bool condensed) {
#ifndef __EMSCRIPTEN__
  if (!FcInit()) return {};
  FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(pattern.c_str()));
  if (!pat) return {};
  // Both substitutions must run before the match, since fontconfig expects a completed pattern.
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pat, &result);
  FcPatternDestroy(pat);
  if (!match) return {};
  std::string path;
  bool familyOk = false;
  FcChar8* value = nullptr;
  // A font can carry several family names, so a hit on any one of them is enough.
  for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &value) == FcResultMatch; ++i)
    if (SameName(reinterpret_cast<const char*>(value), family.c_str())) familyOk = true;
  // These defaults hold when the match lacks the property: weight 0 fails a bold request and width
  // 100 fails a condensed one.
  int weight = 0, width = 100;
  FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
  FcPatternGetInteger(match, FC_WIDTH, 0, &width);
  const bool styleOk = (!bold || weight >= FC_WEIGHT_DEMIBOLD) && (!condensed || width <= FC_WIDTH_SEMICONDENSED);
  // `value` points into `match`, so the path is copied out before the pattern is destroyed.
  if (familyOk && styleOk && FcPatternGetString(match, FC_FILE, 0, &value) == FcResultMatch)
    path = reinterpret_cast<const char*>(value);
  FcPatternDestroy(match);
  return Loadable(path) ? path : std::string();
#else
  (void)pattern, (void)family, (void)bold, (void)condensed;
  return {};
#endif
}

// Fonts are closed before TTF_Quit, which must not come first; it runs only if this object's
// TTF_Init succeeded.
FontSet::~FontSet() {
  for (TTF_Font*& f : faces_)
    if (f) TTF_CloseFont(f), f = nullptr;
  if (ttfInit_) TTF_Quit();
}

// Any index but 1 means the body face. An empty slot borrows the other face, so null comes back
// only when both are empty.
TTF_Font* FontSet::Face(int index) const {
  TTF_Font* f = faces_[index == 1 ? 1 : 0];
  return f ? f : faces_[index == 1 ? 0 : 1];
}

// Touches no member and needs no SDL_ttf, so it can run before Open; a face not found stays an
// empty string.
std::array<std::string, 2> FontSet::FindFaces() {
  std::array<std::string, 2> found;
#ifndef __EMSCRIPTEN__
  for (const FaceChoice& c : BODY_FACES)
    if (found[0].empty()) found[0] = FindFontFile(c.pattern, c.family, c.bold, c.condensed);
  for (const FaceChoice& c : DISPLAY_FACES)
    if (found[1].empty()) found[1] = FindFontFile(c.pattern, c.family, c.bold, c.condensed);
#endif
  return found;
}

bool FontSet::Open(std::string& error, const std::array<std::string, 2>* found) {
  if (!ttfInit_) {
    if (TTF_Init() != 0) {
      error = std::string("SDL_ttf failed to start: ") + TTF_GetError();
      return false;
    }
    ttfInit_ = true;
  }
  auto open = [&](int slot, const std::string& path) {
    if (path.empty() || faces_[slot]) return;
    if (TTF_Font* f = TTF_OpenFont(path.c_str(), 32)) {
      faces_[slot] = f;
      paths_[slot] = path;
    }
  };
#ifndef __EMSCRIPTEN__
  if (found) open(0, (*found)[0]), open(1, (*found)[1]);  // what an earlier look found; the rest if it won't open
  // Asked only for a face still missing: each question is a fontconfig match on this thread.
  for (const FaceChoice& c : DISPLAY_FACES)
    if (!faces_[1]) open(1, FindFontFile(c.pattern, c.family, c.bold, c.condensed));
  for (const FaceChoice& c : BODY_FACES)
    if (!faces_[0]) open(0, FindFontFile(c.pattern, c.family, c.bold, c.condensed));
  // The faces are open and nothing else asks fontconfig anything: its configuration and caches
  // (most of a megabyte) go. A later question starts it again.
  FcFini();
#else
  open(0, WEB_FACES[0]);
  open(1, WEB_FACES[1]);
#endif
  if (!faces_[0] && !faces_[1]) {
    error = "no usable font found (install fonts-dejavu-core, fonts-noto-core or fonts-liberation2)";
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- text textures
namespace {
// Rounds each channel to a byte, so 0.5 becomes 128, and colour changes too small to alter a byte
// don't cause a new render. Alpha is left out.
uint32_t PackRgb(Color c) {
  auto b = [](float v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
  return (b(c.r) << 16) | (b(c.g) << 8) | b(c.b);
}

// Horizontal then vertical running box blur of an alpha plane.
void BoxBlur(std::vector<float>& a, int w, int h, int r) {
  if (r <= 0) return;
  std::vector<float> tmp(a.size());
  // The window is 2r+1 samples wide and outside samples count as 0: with r = 1, a row 0 0 1 0 0
  // becomes 0 1/3 1/3 1/3 0.
  const float norm = 1.0f / static_cast<float>(2 * r + 1);
  for (int y = 0; y < h; ++y) {
    float sum = 0;
    for (int x = -r; x <= r; ++x) sum += (x >= 0 && x < w) ? a[y * w + x] : 0;
    for (int x = 0; x < w; ++x) {
      tmp[y * w + x] = sum * norm;
      // The sum slides one step after each write, gaining the sample on the right and losing the
      // one on the left, so the cost per pixel doesn't grow with r.
      const int add = x + r + 1, sub = x - r;
      if (add < w) sum += a[y * w + add];
      if (sub >= 0) sum -= a[y * w + sub];
    }
  }
  for (int x = 0; x < w; ++x) {
    float sum = 0;
    for (int y = -r; y <= r; ++y) sum += (y >= 0 && y < h) ? tmp[y * w + x] : 0;
    for (int y = 0; y < h; ++y) {
      a[y * w + x] = sum * norm;
      const int add = y + r + 1, sub = y - r;
      if (add < h) sum += tmp[add * w + x];
      if (sub >= 0) sum -= tmp[sub * w + x];
    }
  }
}
}  // namespace

void TextCache::Free(TextTexture& t) {
  if (t.texture) SDL_DestroyTexture(t.texture);
  if (t.surface) SDL_FreeSurface(t.surface);
  t = {};
}

bool TextCache::Render(Entry& e) {
  Free(e.tex);
  TTF_Font* font = fonts_.Face(e.font);
  if (!font || e.text.empty() || e.px < 1) return false;
  ++renders;
  lastRendered = e.text, lastRenderedPx = e.px;
  TTF_SetFontSize(font, e.px);
  const SDL_Color fg{static_cast<Uint8>(e.rgb >> 16), static_cast<Uint8>(e.rgb >> 8), static_cast<Uint8>(e.rgb), 255};
  SDL_Surface* glyphs = nullptr;
  if (e.text.find('\n') != std::string::npos) {
    TTF_SetFontWrappedAlign(font, e.align == TextAlign::Left    ? TTF_WRAPPED_ALIGN_LEFT
                                  : e.align == TextAlign::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                                : TTF_WRAPPED_ALIGN_CENTER);
    glyphs = TTF_RenderUTF8_Blended_Wrapped(font, e.text.c_str(), fg, 0);
  } else {
    glyphs = TTF_RenderUTF8_Blended(font, e.text.c_str(), fg);
  }
  if (!glyphs) return false;
  SDL_Surface* src = SDL_ConvertSurfaceFormat(glyphs, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(glyphs);
  if (!src) return false;

  // The shadow is composed into the same texture, so a shadowed label is still one copy a frame.
  const int blur = e.shadow ? std::max(1, e.px / 18) : 0;
  const int off = e.shadow ? std::max(1, e.px / 16) : 0;
  const int gw = src->w, gh = src->h;
  const int tw = gw + 2 * blur + off, th = gh + 2 * blur + off;
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, tw, th, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!out) {
    SDL_FreeSurface(src);
    return false;
  }
  const auto* sp = static_cast<const uint32_t*>(src->pixels);
  const int ss = src->pitch / 4;
  auto* op = static_cast<uint32_t*>(out->pixels);
  const int os = out->pitch / 4;
  std::vector<float> shadow;
  if (e.shadow) {
    shadow.assign(static_cast<size_t>(tw) * th, 0.0f);
    for (int y = 0; y < gh; ++y)
      for (int x = 0; x < gw; ++x)
        shadow[(y + blur + off) * tw + x + blur + off] = static_cast<float>(sp[y * ss + x] >> 24) / 255.0f;
    BoxBlur(shadow, tw, th, blur);
  }
  constexpr float SHADOW_STRENGTH = 0.55f;
  for (int y = 0; y < th; ++y)
    for (int x = 0; x < tw; ++x) {
      const int gx = x - blur, gy = y - blur;
      const float ta =
          (gx >= 0 && gy >= 0 && gx < gw && gy < gh) ? static_cast<float>(sp[gy * ss + gx] >> 24) / 255.0f : 0;
      const float sa = e.shadow ? shadow[y * tw + x] * SHADOW_STRENGTH : 0;
      const float oa = ta + sa * (1 - ta);  // text over a black shadow
      if (oa <= 0) {
        op[y * os + x] = 0;
        continue;
      }
      const float k = ta / oa;
      auto ch = [&](int shift) {
        return static_cast<uint32_t>(std::lround(static_cast<float>((e.rgb >> shift) & 0xFF) * k));
      };
      op[y * os + x] = (static_cast<uint32_t>(std::lround(oa * 255)) << 24) | (ch(16) << 16) | (ch(8) << 8) | ch(0);
    }
  SDL_FreeSurface(src);
  SDL_Texture* t = SDL_CreateTextureFromSurface(renderer_, out);
  if (!t) {
    SDL_FreeSurface(out);
    return false;
  }
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  if (!keepSurfaces_) SDL_FreeSurface(out), out = nullptr;
  PixelRuns runs = std::move(e.tex.runs);  // its buffers, kept for the next text
  e.tex = {t, out, tw, th, blur, blur, gw, gh, {}};
  e.tex.runs = std::move(runs);
  if (out) e.tex.runs.Build(out);
  return true;
}

// The pointer refers to the map's own entry, so it stays valid until that entry is evicted or
// cleared, and its contents change when the key renders again. Null means nothing to draw, as for
// empty text.
const TextTexture* TextCache::Get(uint64_t key, const std::string& text, int pixelSize, int font, Color color,
                                  bool shadow, TextAlign align) {
  Entry& e = entries_[key];
  e.lastUse = frame_;
  const uint32_t rgb = PackRgb(color);
  // Alignment shows only between lines, so a change of it doesn't re-render single-line text.
  const bool multiLine = text.find('\n') != std::string::npos;
  if (e.tex.texture && e.text == text && e.px == pixelSize && e.font == font && e.rgb == rgb && e.shadow == shadow &&
      (!multiLine || e.align == align))
    return &e.tex;
  e.text = text;
  e.px = pixelSize;
  e.font = font;
  e.rgb = rgb;
  e.shadow = shadow;
  e.align = align;
  return Render(e) ? &e.tex : nullptr;
}

// Sweeps every 300 frames. An entry last used at frame 100 survives the sweep at 600 (gap 500) and
// goes at 900 (gap 800).
void TextCache::EndFrame() {
  ++frame_;
  if (frame_ % 300 != 0) return;
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (frame_ - it->second.lastUse > 600) {  // the object is gone or long hidden
      Free(it->second.tex);
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

// Textures and surfaces are raw pointers that Entry doesn't release itself, so they are freed
// before the map is emptied.
void TextCache::Clear() {
  for (auto& [k, e] : entries_) Free(e.tex);
  entries_.clear();
}

}  // namespace eng
