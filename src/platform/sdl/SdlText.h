#pragma once
// Text: two faces from the system's font packages, and rendered strings cached per UI object.
#include <SDL.h>
#include <SDL_ttf.h>

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "engine/Math.h"
#include "engine/UI.h"
#include "platform/sdl/SdlAssets.h"

namespace eng {

// Face 0 is the readable body face, face 1 the bold display face for titles and numbers.
class FontSet {
 public:
  FontSet() = default;
  ~FontSet();
  FontSet(const FontSet&) = delete;
  FontSet& operator=(const FontSet&) = delete;
  // False (with the reason) when no usable face was found; text is then not drawn. `found`: the
  // files FindFaces gave, tried first.
  bool Open(std::string& error, const std::array<std::string, 2>* found = nullptr);
  // The files of the two faces through fontconfig, which reads its caches the first time (slow
  // when they are cold): safe on a thread of its own, so the window need not wait for it.
  static std::array<std::string, 2> FindFaces();
  TTF_Font* Face(int index) const;
  const std::string& Path(int index) const { return paths_[index == 1 ? 1 : 0]; }

 private:
  TTF_Font* faces_[2] = {nullptr, nullptr};
  std::string paths_[2];
  bool ttfInit_ = false;
};

// Finds a font file through fontconfig; empty when no installed face matches `family`
// closely enough (fontconfig always answers something, often a different family).
std::string FindFontFile(const std::string& pattern, const std::string& family, bool bold, bool condensed);

struct TextTexture {
  SDL_Texture* texture = nullptr;
  SDL_Surface* surface = nullptr;  // the same pixels (ARGB8888), kept when asked for
  int w = 0, h = 0;                // the whole texture, shadow included
  int glyphX = 0, glyphY = 0;      // where the text's own box starts inside it
  int glyphW = 0, glyphH = 0;
  PixelRuns runs;  // where `surface` shows anything, when it is kept
};

class TextCache {
 public:
  // `keepSurfaces`: keep each text's pixels as a surface too, for drawing it straight.
  TextCache(SDL_Renderer* renderer, const FontSet& fonts, bool keepSurfaces = false)
      : renderer_(renderer), fonts_(fonts), keepSurfaces_(keepSurfaces) {}
  ~TextCache() { Clear(); }
  TextCache(const TextCache&) = delete;
  TextCache& operator=(const TextCache&) = delete;

  // The texture for one UI object's text; rendered again only when what it shows changes.
  // The colour's alpha is left to the draw (fades must not re-render).
  const TextTexture* Get(uint64_t key, const std::string& text, int pixelSize, int font, Color color, bool shadow,
                         TextAlign align);
  void EndFrame();
  void Clear();
  int renders = 0;
  std::string lastRendered;  // the text of the last render and its size, for telling late frames
  int lastRenderedPx = 0;

 private:
  struct Entry {
    std::string text;
    int px = 0, font = 0;
    uint32_t rgb = 0;
    bool shadow = false;
    TextAlign align = TextAlign::Center;
    TextTexture tex;
    uint64_t lastUse = 0;
  };
  bool Render(Entry& e);
  static void Free(TextTexture& t);
  SDL_Renderer* renderer_;
  const FontSet& fonts_;
  bool keepSurfaces_ = false;
  std::unordered_map<uint64_t, Entry> entries_;
  uint64_t frame_ = 0;
};

}  // namespace eng
