#include "app/AssetsDir.h"

#include <SDL.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

bool HoldsAssets(const fs::path& dir) {
  std::error_code ec;
  return fs::is_directory(dir / "art", ec) && fs::is_directory(dir / "sound", ec);
}

}  // namespace

std::string FindAssetsDir(std::string& error) {
  // SDL follows /proc/self/exe, so a symlink to the game (say in ~/bin) still finds its data.
  char* base = SDL_GetBasePath();
  if (!base) {
    error = std::string("cannot tell where the game is installed: ") + SDL_GetError();
    return {};
  }
  const fs::path exeDir = base;
  SDL_free(base);
  const fs::path installed = (exeDir / RS_DATA_FROM_BIN).lexically_normal();
  if (HoldsAssets(installed)) return installed.string();
  // Only a game still in its build folder may use the source tree: an installed one that lost
  // its data should say so rather than quietly play from a checkout that happens to be there.
  std::error_code ec;
  if (fs::equivalent(exeDir, RS_BUILD_DIR, ec) && HoldsAssets(RS_ASSETS_DIR)) return RS_ASSETS_DIR;
  error = "the game's art and sound recipes are not in " + installed.string() + " (name their folder with --assets)";
  return {};
}
