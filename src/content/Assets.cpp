/*
 * Sprites and clips are made on first request and kept in deques, which never move their elements
 * when they grow at the end, so the pointers handed out stay valid as long as the bank.
 */
#include "content/Assets.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

SpriteBank::SpriteBank(std::string assetsDir) : dir_(std::move(assetsDir)) {}

namespace {
// The space before the name keeps "stroke-width" from matching "width"; strtof stops at a unit, so
// "64px" gives 64.
bool Attr(const std::string& tag, const char* name, float& out) {
  const std::string key = std::string(" ") + name + "=\"";
  const size_t p = tag.find(key);
  if (p == std::string::npos) return false;
  out = std::strtof(tag.c_str() + p + key.size(), nullptr);
  return out > 0;
}
}  // namespace

bool ReadSvgSize(const std::string& path, float& width, float& height) {
  std::ifstream in(path);
  if (!in) return false;
  std::string head(4096, '\0');
  in.read(&head[0], static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(in.gcount()));
  const size_t s = head.find("<svg");
  if (s == std::string::npos) return false;
  const size_t e = head.find('>', s);
  const std::string tag = head.substr(s, e == std::string::npos ? std::string::npos : e - s);
  return Attr(tag, "width", width) && Attr(tag, "height", height);
}

const eng::Sprite* SpriteBank::Get(const std::string& name, float ppu, eng::Vector2 pivot) {
  // The same art at another scale or pivot is a separate sprite.
  std::ostringstream k;
  k << name << '|' << ppu << '|' << pivot.x << '|' << pivot.y;
  auto it = byKey_.find(k.str());
  if (it != byKey_.end()) return it->second;
  eng::Sprite s;
  s.name = name;
  s.pixelsPerUnit = ppu;
  s.pivot = pivot;
  if (!ReadSvgSize(dir_ + "/art/" + name + ".svg", s.width, s.height)) {
    s.width = s.height = 100;
    missing_.push_back(name);
  }
  sprites_.push_back(s);
  return byKey_[k.str()] = &sprites_.back();
}

const eng::AudioClip* ClipBank::Get(const std::string& name, float length) {
  // The first caller's length stands; later ones are ignored.
  for (auto& c : clips_)
    if (c.name == name) return &c;
  clips_.push_back({name, length});
  return &clips_.back();
}
