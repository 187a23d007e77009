// Where the game's art and sound recipes are when no --assets names them.
#pragma once

#include <string>

// Beside the executable for an installed game (RS_DATA_FROM_BIN from its folder, so a moved
// install still works), or the source tree's assets for a game run from its build folder.
// Empty, with `error` saying where it looked, when neither holds them.
std::string FindAssetsDir(std::string& error);
