#pragma once
#include <string>
#include <vector>

#include "engine/Scene.h"

namespace eng {

// No desktop: remembers the addresses it was asked to open, whether the game asked to quit and
// how often it asked the controllers to rumble.
class HeadlessServices : public Services {
 public:
  bool OpenURL(const std::string& url) override {
    opened.push_back(url);
    return true;
  }
  void Quit() override { quit = true; }
  void Rumble(float, int) override { ++rumbles; }
  std::vector<std::string> opened;
  bool quit = false;
  int rumbles = 0;
};

}  // namespace eng
