// What a window's start leaves behind in the process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/sdl/SdlPlatform.h"

namespace {

// The environment as the game found it, whatever a case changes.
class SavedVariable {
 public:
  explicit SavedVariable(const char* name) : name_(name) {
    if (const char* v = std::getenv(name)) value_ = v;
  }
  ~SavedVariable() {
    if (value_)
      setenv(name_, value_->c_str(), 1);
    else
      unsetenv(name_);
  }
  SavedVariable(const SavedVariable&) = delete;
  SavedVariable& operator=(const SavedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> value_;
};

// The display opens without X's compose table, but whatever the game starts afterwards (a browser
// for a link) gets the player's own setting back: none, or the file the player named.
TEST(StartupTest, AWindowLeavesThePlayersComposeTableAsItWas) {
  SavedVariable compose("XCOMPOSEFILE"), video("SDL_VIDEODRIVER"), sound("SDL_AUDIODRIVER");
  setenv("SDL_VIDEODRIVER", "dummy", 1);  // a window with no display, asked for by name
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");  // no GL to ask about
  for (const char* players : {static_cast<const char*>(nullptr), "/home/player/.XCompose"}) {
    if (players)
      setenv("XCOMPOSEFILE", players, 1);
    else
      unsetenv("XCOMPOSEFILE");
    eng::SdlPlatform platform;
    eng::PlatformOptions o;
    o.audio = false;
    o.width = 320, o.height = 180;
    std::string error;
    ASSERT_TRUE(platform.Init(o, error)) << error;
    const char* after = std::getenv("XCOMPOSEFILE");
    if (players)
      EXPECT_STREQ(after, players);
    else
      EXPECT_EQ(after, nullptr) << after;
  }
  SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
}

}  // namespace
