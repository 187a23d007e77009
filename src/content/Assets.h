#pragma once
#include <deque>
#include <map>
#include <string>

#include "engine/Engine.h"

// Sprites by art name. The pixel size of each sprite is read from its SVG's width and height,
// so the scene sizes things the way the artists drew them. `pixelsPerUnit` sets world size.
class SpriteBank {
 public:
  explicit SpriteBank(std::string assetsDir);
  const eng::Sprite* Get(const std::string& name, float pixelsPerUnit = 100, eng::Vector2 pivot = {0.5f, 0.5f});
  const std::string& assetsDir() const { return dir_; }
  // Names of sprites whose SVG was missing or unreadable (they get a 100x100 stand-in).
  const std::vector<std::string>& missing() const { return missing_; }

 private:
  std::string dir_;
  std::deque<eng::Sprite> sprites_;
  std::map<std::string, const eng::Sprite*> byKey_;
  std::vector<std::string> missing_;
};

// The sound bank's clips with their nominal lengths (the mixer plays the real samples).
class ClipBank {
 public:
  const eng::AudioClip* Get(const std::string& name, float length);

 private:
  std::deque<eng::AudioClip> clips_;
};

// Reads width/height attributes of an SVG file; false if it can't.
bool ReadSvgSize(const std::string& path, float& width, float& height);
