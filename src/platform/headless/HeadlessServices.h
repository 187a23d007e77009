#pragma once
#include <string>
#include <vector>

#include "engine/Scene.h"

namespace eng {

// No desktop: remembers the addresses it was asked to open and whether the game asked to quit.
class HeadlessServices : public Services {
 public:
  bool OpenURL(const std::string& url) override {
    opened.push_back(url);
    return true;
  }
  void Quit() override { quit = true; }
  std::vector<std::string> opened;
  bool quit = false;
};

}  // namespace eng
